// The Windows arguments of the platform's neutral calls: the values the Windows program passes
// and the simulator records.
#include <gtest/gtest.h>

#include <cstring>

#include "base/bytes.h"
#include "platform/win32_args.h"

namespace hv::win32args {
namespace {

// The values are bit sums: 0x43 is 0x40 + 0x02 + 0x01, and the second variant of each pair adds
// 0x10. The stop flags leave out the asynchronous bit.
TEST(Win32Args, FlagsOfZOrderAndSound) {
    EXPECT_EQ(TopmostFlags(Activation::Activate), 0x43u);    // SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE
    EXPECT_EQ(TopmostFlags(Activation::NoActivate), 0x53u);  // ... | SWP_NOACTIVATE
    EXPECT_EQ(SoundFlags(SoundMode::Replace), 0x03u);        // SND_ASYNC | SND_NODEFAULT
    EXPECT_EQ(SoundFlags(SoundMode::OnlyIfSilent), 0x13u);   // ... | SND_NOSTOP
    EXPECT_EQ(kStopSoundFlags, 0x02u);
}

// The scale changes at 144 dpi, which is 150 % of 96, and stays at 2 even for 288. Without
// per-window awareness it is 1 at any dpi listed.
TEST(Win32Args, DeviceScaleFromTheMonitorsDpi) {
    const struct {
        int dpi;
        bool perWindow;
        int scale;
    } cases[] = {
        {96, true, 1},  {120, true, 1}, {143, true, 1}, {144, true, 2},
        {192, true, 2}, {288, true, 2}, {192, false, 1}, {144, false, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(win32args::DeviceScaleForDpi(c.dpi, c.perWindow), c.scale) << c.dpi;
}

// Only the left and right button-down messages count. Moves, releases, the double-click and the
// middle button give None, so one click is not reported again on release.
TEST(Win32Args, TrayButtonsFromTheCallbacksMouseMessage) {
    const struct {
        std::uint32_t message;
        MouseButton button;
    } rows[] = {{0x0201, MouseButton::Left},  {0x0204, MouseButton::Right}, {0x0200, MouseButton::None},
                {0x0202, MouseButton::None},  {0x0203, MouseButton::None},  {0x0205, MouseButton::None},
                {0x0207, MouseButton::None}};
    for (const auto& r : rows) EXPECT_EQ(TrayButtonOf(r.message), r.button) << r.message;
}

// The record is 88 bytes: 24 bytes of fields, then a 64-byte tip. The first two arguments land at
// offsets 4 and 20.
TEST(Win32Args, TrayRecordLayout) {
    const auto r = TrayRecord(0x00010010, 0x00020001, "Halvane");
    EXPECT_EQ(ReadLe32(r.data() + 0), 88u);
    EXPECT_EQ(ReadLe32(r.data() + 4), 0x00010010u);
    EXPECT_EQ(ReadLe32(r.data() + 8), 1u);     // icon id
    EXPECT_EQ(ReadLe32(r.data() + 12), 7u);    // message, icon and tip
    EXPECT_EQ(ReadLe32(r.data() + 16), 512u);  // WM_MOUSEMOVE
    EXPECT_EQ(ReadLe32(r.data() + 20), 0x00020001u);
    EXPECT_EQ(std::memcmp(r.data() + 24, "Halvane", 8), 0) << "the tip and its NUL";
    // Seven letters and the NUL end at byte 32; the rest of the tip is padded with spaces, not
    // zeros.
    for (std::size_t i = 32; i < 88; ++i) EXPECT_EQ(r[i], ' ') << i;

    // A tip longer than the field keeps its terminating NUL.
    const auto longTip = TrayRecord(1, 2, std::string(100, 'x'));
    // Of 100 characters 63 fit, at tip positions 0 to 62; the last byte stays NUL.
    EXPECT_EQ(longTip[24 + 62], 'x');
    EXPECT_EQ(longTip[24 + 63], 0);

    const auto empty = EmptyTrayRecord();
    EXPECT_EQ(ReadLe32(empty.data() + 4), 0u);
    EXPECT_EQ(ReadLe32(empty.data() + 20), 0u);
    // Unlike a filled record, the empty one has zeros throughout its tip.
    for (std::size_t i = 24; i < 88; ++i) EXPECT_EQ(empty[i], 0) << i;
}

}  // namespace
}  // namespace hv::win32args
