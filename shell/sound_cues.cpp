// Sound cues over the platform's single-sound player, and the background-music loop (tim03)
// that tries once a second to start the piece without interrupting anything else.
#include "shell/clock_app.h"

namespace hv {

namespace {

constexpr unsigned kCueFlags = kSndAsync | kSndNoDefault;

}  // namespace

void ClockApp::PlayCue(const char* file) { pf_.playSound((st_.appPath + file).c_str(), kCueFlags); }

void ClockApp::StopSound() { pf_.playSound(nullptr, kSndNoDefault); }

void ClockApp::tim03Timer() {
    const int second = pf_.localTime().second;
    if (second == st_.lastMusicSecond) return;
    st_.lastMusicSecond = static_cast<std::uint8_t>(second);
    pf_.playSound((st_.appPath + "bgm.wav").c_str(), kCueFlags | kSndNoStop);
}

}  // namespace hv
