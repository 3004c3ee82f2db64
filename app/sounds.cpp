// Sound cues over the platform's single-sound player, and the background-music loop that tries
// once a second to start the piece without interrupting anything else.
#include "app/clock_app.h"

namespace hv {

void ClockApp::playCue(const char* file) {
    // A cue cuts off what played, so the player is silent unless the cue itself starts.
    soundPlaying_ = platform_.playSound(state_.appPath + file, SoundMode::Replace);
}

void ClockApp::onMusicPoll() {
    const int second = platform_.localTime().second;
    if (second == state_.lastMusicSecond) return;
    state_.lastMusicSecond = static_cast<std::uint8_t>(second);
    // A refusal means something plays: what the program believes of it stays as it was.
    if (platform_.playSound(state_.appPath + "bgm.wav", SoundMode::OnlyIfSilent)) soundPlaying_ = true;
}

void ClockApp::onSoundEnded() { soundPlaying_ = false; }

}  // namespace hv
