// A clock program on the simulator for tests: a desktop, one program instance wired to it, a
// settings file written before start, and every presented frame kept for inspection.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/clock_app.h"
#include "settings/settings_file.h"
#include "tests/sim/app_probe.h"
#include "shell/sim/sim_platform.h"
#include "tests/support/scratch_dir.h"

namespace hv::test {

struct Presented {
    std::uint64_t t;
    WindowId window;
    Surface image;
};

// Keeps a copy of every frame shown, on top of the simulator's own record.
class CapturingPlatform : public sim::SimPlatform {
public:
    using sim::SimPlatform::SimPlatform;
    void present(WindowId w, const Surface& s) override {
        if (capture) frames.push_back({desktop().now, w, s});
        sim::SimPlatform::present(w, s);
    }
    std::size_t count(WindowId w, std::uint64_t from = 0) const {
        std::size_t n = 0;
        for (const auto& f : frames) n += (f.window == w && f.t >= from) ? 1 : 0;
        return n;
    }
    bool capture = true;
    std::vector<Presented> frames;
};

// Settings of a clock that has run before, placed at (100, 100) pixels on a 96 dpi screen.
inline SettingsRecord UsedSettings() {
    SettingsRecord r;
    r.initialised = 1;
    r.left = 1500;
    r.top = 1500;
    r.face = FlybackA;
    r.chime = ChimeOff;
    r.notTopmost = 1;
    r.music = 0;
    r.effects = 0;
    r.animation = 1;
    r.autoHide = 0;
    return r;
}

class ClockFixture : public ::testing::Test {
protected:
    ClockFixture() {
        desk.setProgramDirectory(dir_.path().string());
        desk.keepLog = true;
        pf = std::make_unique<CapturingPlatform>(desk);
        app = std::make_unique<ClockApp>(*pf);
    }
    ~ClockFixture() override {
        app.reset();
        pf.reset();
    }

    std::string path(const std::string& name) const { return dir_.file(name); }
    void writeSettings(const SettingsRecord& r) {
        const auto bytes = SerializeSettings(r);
        std::ofstream(path("halvane.ini"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Copies a shipped sound into the program folder.
    void installSound(const std::string& name) {
        std::filesystem::copy_file(std::string(HALVANE_SOURCE_DIR) + "/resources/" + name, path(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    void setTime(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        desk.setLocalTime(sim::CivilTime{y, mo, d, h, mi, s, ms});
    }
    // Starts with `r` as the settings file, at the given time, and runs the opening transition.
    void startWith(const SettingsRecord& r, int h, int mi, int s, int ms = 0) {
        writeSettings(r);
        setTime(2026, 3, 5, h, mi, s, ms);
        ASSERT_TRUE(app->start());
        run(2200);
    }
    void run(std::uint64_t ms) { desk.runFor(ms); }
    // Runs until the local clock shows the given time of day (same day).
    void runTo(int h, int mi, int s, int ms = 0) {
        const LocalTime now = desk.localTime();
        const long long cur = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.millisecond;
        const long long want = ((h * 60LL + mi) * 60 + s) * 1000 + ms;
        ASSERT_GE(want, cur);
        desk.runFor(static_cast<std::uint64_t>(want - cur));
    }
    ClockState& st() { return ClockAppProbe::state(*app); }
    const sim::SimWindow& win(WindowId w) const { return pf->window(w); }
    std::vector<std::string> soundsPlayed(std::size_t from = 0) const {
        std::vector<std::string> out;
        for (std::size_t i = from; i < desk.soundRequests.size(); ++i) out.push_back(desk.soundRequests[i].file);
        return out;
    }

    sim::SimDesktop desk;
    std::unique_ptr<CapturingPlatform> pf;
    std::unique_ptr<ClockApp> app;

private:
    ScratchDir dir_{"halvane-test"};  // the program folder, this test's alone
};

}  // namespace hv::test

namespace hv::test {

// A silent 8 kHz 8-bit mono WAV that plays for `ms` milliseconds.
inline void WriteWav(const std::string& path, std::uint32_t ms) {
    const std::uint32_t rate = 8000, bytes = rate * ms / 1000;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&f](std::uint32_t v) { for (int i = 0; i < 4; ++i) f.put(static_cast<char>(v >> (8 * i))); };
    auto u16 = [&f](std::uint16_t v) { f.put(static_cast<char>(v)); f.put(static_cast<char>(v >> 8)); };
    f.write("RIFF", 4); u32(36 + bytes); f.write("WAVEfmt ", 8); u32(16);
    u16(1); u16(1); u32(rate); u32(rate); u16(1); u16(8);
    f.write("data", 4); u32(bytes);
    for (std::uint32_t i = 0; i < bytes; ++i) f.put(static_cast<char>(0x80));
}

}  // namespace hv::test
