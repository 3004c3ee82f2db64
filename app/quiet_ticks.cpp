// Sleeping between changes: which timer firings can change nothing anyone sees or hears, and
// the effects of the firings a backend left out, replayed in constant time.
//
// With nothing but time passing, a tick changes the picture only at a new second, while the
// centre sprite animates, while the shadow has to catch up with the clock, and in the ticks
// whose frame differs from the one before (the tick after a sweep or after an order-M frame,
// whose second-hand shadow takes the pen width the frame before left). Each frame is composed
// from FrameInputs and the dial background: when they are what the last frame was composed
// from, every tick up to the next second composes that same picture again. Such ticks still
// measure the tick rate and turn the sprite, so the replay does that arithmetic, and a sweep
// after a quiet minute takes the same step as one after sixty-millisecond ticks.
//
// While the clock is hidden (auto-hide) its frames are not seen; the ticks between seconds are
// left out and the last one or two of them are composed when the backend reports them, so the
// picture the clock shows again is the one it would have had.
#include <algorithm>

#include "app/clock_app.h"
#include "engine/clock_rules.h"

namespace hv {

namespace {

std::int64_t MsToNextSecond(const LocalTime& now) {
    return 1000 - std::clamp(now.millisecond, 0, 999);
}

}  // namespace

std::int64_t ClockApp::quietMs(TimerId t) {
    if (shutDown_ || !started_ || inTick_ || platform_.ended()) return 0;
    const LocalTime now = platform_.localTime();
    switch (t) {
        case TimerId::Tick: {
            // A transition draws over the dial meanwhile.
            if (platform_.timerEnabled(TimerId::Dissolve)) return 0;
            if (now.second != state_.lastSecond) return 0;
            if (shadowDetached()) return 0;
            if (platform_.windowVisible(WindowId::Clock) && !(lastFrame_ && *lastFrame_ == frameInputs())) return 0;
            return MsToNextSecond(now);
        }
        case TimerId::Music:
            // A request while a sound plays is refused; the player tells when it is silent.
            if (soundPlaying_) return kQuietUntilWoken;
            // The music is asked for once a second.
            if (now.second == state_.lastMusicSecond) return MsToNextSecond(now);
            return 0;
        case TimerId::Dissolve: return 0;
    }
    return 0;
}

void ClockApp::advanceQuietTicks(std::uint32_t count, std::uint32_t lastStamp, int intervalMs) {
    if (count == 0) return;
    if (state_.settings.animation == 1) {
        state_.spriteFrame = static_cast<std::uint8_t>((state_.spriteFrame + count % kSpriteFrames) % kSpriteFrames);
    }
    if (FrameOrderAt(DialKindOf(state_.settings.face), state_.hour, state_.minute, state_.lastSecond) == FrameOrder::Regular) {
        // Each regular frame measures the gap since the one before; the last two of these
        // ticks lie one interval apart.
        if (count >= 2) {
            state_.sweepStep = SweepStepFromGap(static_cast<std::uint32_t>(intervalMs));
        } else if (state_.previousTick != 0) {
            state_.sweepStep = SweepStepFromGap(lastStamp - state_.previousTick);
        }
        state_.previousTick = state_.currentTick = lastStamp;
    }
}

void ClockApp::onTimerSkipped(TimerId t, const SkippedFirings& skipped) {
    if (shutDown_ || skipped.count == 0) return;
    switch (t) {
        case TimerId::Tick: {
            const auto interval = static_cast<std::uint32_t>(skipped.intervalMs);
            // A hidden clock's frames were not seen but what it shows again is its last one:
            // the last two ticks are composed (the first of them leaves the pen width the
            // second starts from).
            const std::uint32_t drawn = platform_.windowVisible(WindowId::Clock) ? 0 : std::min<std::uint32_t>(skipped.count, 2);
            advanceQuietTicks(skipped.count - drawn, skipped.lastTickCount - drawn * interval, skipped.intervalMs);
            for (std::uint32_t k = drawn; k-- > 0;) composeFrame(skipped.lastTickCount - k * interval);
            break;
        }
        case TimerId::Music:
            // Each poll left out would have noted its second (and been refused, or found the
            // music already asked for in that second).
            state_.lastMusicSecond = static_cast<std::uint8_t>(skipped.lastTime.second);
            break;
        case TimerId::Dissolve: break;
    }
}

}  // namespace hv
