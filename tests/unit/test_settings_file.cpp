// The settings record's bytes: its layout, short and damaged records, the place extension, and
// the start-up defaults and position check. The file itself is tested with the POSIX store
// (tests/posix).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "settings/settings_file.h"
#include "tests/support/settings_records.h"

// Records below name only the fields that matter to a case; the rest keep their zero defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace hv {
namespace {

using Bytes = std::vector<std::uint8_t>;

const SettingsRecord& kFull = test::kFullRecord;
const Bytes& kFullBytes = test::kFullRecordBytes;

}  // namespace

// GoogleTest prints records in failure messages through this.
void PrintTo(const SettingsRecord& r, std::ostream* os) {
    *os << "{init " << r.initialised << ", text \"" << r.reservedText << "\" (" << r.reservedText.size()
        << "), left " << r.left << ", top " << r.top << ", face " << int(r.face) << ", rsv "
        << int(r.reservedByte) << ", chime " << int(r.chime) << ", notTop " << int(r.notTopmost)
        << ", music " << int(r.music) << ", fx " << int(r.effects) << ", anim " << int(r.animation)
        << ", hide " << int(r.autoHide) << ", wide " << r.widePlace << " " << r.wideLeft << " " << r.wideTop << "}";
}

namespace {

TEST(SettingsBytes, FullRecordLayout) {
    EXPECT_EQ(SerializeSettings(kFull), kFullBytes);
    EXPECT_EQ(ParseSettings(kFullBytes), kFull);
}

TEST(SettingsBytes, FiveByteTextIsSavedAsTwentyOneBytes) {
    const Bytes file{0x01, 0x00, 0x05, 0x00, 'H', 0x00, 0xE9, 'l', 'o',  // text with NUL and high byte
                     0x10, 0x00, 0xF0, 0xFF, 0x01, 0x09, 0x02, 0x00, 0x01, 0x01, 0x00, 0x00};
    const SettingsRecord r = ParseSettings(file);
    EXPECT_EQ(r.reservedText, std::string("H\0\xE9lo", 5));
    EXPECT_EQ(r.left, 16);
    EXPECT_EQ(r.top, -16);
    EXPECT_EQ(r.reservedByte, 9);
    EXPECT_EQ(SerializeSettings(r), file);
}

// Where a short file ends decides which fields it still holds; everything after reads as zero,
// and an int16 cut after its first byte keeps that low byte.
struct ShortFileCase {
    const char* name;
    std::size_t size;
    SettingsRecord expected;
};

class SettingsShortFile : public ::testing::TestWithParam<ShortFileCase> {};

TEST_P(SettingsShortFile, MissingBytesReadAsZero) {
    const auto& c = GetParam();
    const Bytes prefix(kFullBytes.begin(), kFullBytes.begin() + static_cast<std::ptrdiff_t>(c.size));
    EXPECT_EQ(ParseSettings(prefix), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EndsInsideEachField, SettingsShortFile,
    ::testing::Values(
        ShortFileCase{"Empty", 0, {}},
        ShortFileCase{"InsideInitialised", 1, {.initialised = 0x34}},
        ShortFileCase{"InsideTextLength", 3, {.initialised = 0x1234}},
        ShortFileCase{"AfterEmptyText", 4, {.initialised = 0x1234}},
        ShortFileCase{"InsideLeft", 5, {.initialised = 0x1234, .left = 0x78}},
        ShortFileCase{"InsideTop", 7, {.initialised = 0x1234, .left = 0x5678, .top = 0x38}},
        ShortFileCase{"BeforeFace", 8, {.initialised = 0x1234, .left = 0x5678, .top = -200}},
        ShortFileCase{"BeforeChime", 10,
                      {.initialised = 0x1234, .left = 0x5678, .top = -200, .face = 2, .reservedByte = 0x55}},
        ShortFileCase{"InsideOptionsTurnsTheRestOff", 13,
                      {.initialised = 0x1234, .left = 0x5678, .top = -200, .face = 2, .reservedByte = 0x55,
                       .chime = 3, .notTopmost = 1, .music = 1}},
        ShortFileCase{"BeforeAutoHide", 15,
                      {.initialised = 0x1234, .left = 0x5678, .top = -200, .face = 2, .reservedByte = 0x55,
                       .chime = 3, .notTopmost = 1, .music = 1, .effects = 0, .animation = 1}},
        ShortFileCase{"Complete", 16, kFull}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsBytes, ALengthPastTheEndReadsTheMissingBytesAsZero) {
    // L says 10 but only 3 bytes follow: the text is those 3 and 7 zero bytes, L stays 10, the
    // fields after it are zero, and the next save writes the whole 26-byte record.
    const Bytes file{0x01, 0x00, 0x0a, 0x00, 0x61, 0x82, 0x63};
    const SettingsRecord r = ParseSettings(file);
    EXPECT_EQ(r, (SettingsRecord{.initialised = 1, .reservedText = std::string("a\x82" "c\0\0\0\0\0\0\0", 10)}));
    const Bytes out = SerializeSettings(r);
    Bytes want = file;
    want.resize(26, 0);
    EXPECT_EQ(out, want);
    EXPECT_EQ(ParseSettings(out), r);
}

TEST(SettingsBytes, ALengthFieldCutShortReadsItsMissingByteAsZero) {
    // Only the low byte of L is present: L = 200, all of its text beyond the end.
    const SettingsRecord r = ParseSettings(Bytes{0x01, 0x00, 200});
    EXPECT_EQ(r, (SettingsRecord{.initialised = 1, .reservedText = std::string(200, '\0')}));
}

TEST(SettingsBytes, TooLongTextIsCutToWhatTheLengthFieldHolds) {
    SettingsRecord r;
    r.reservedText.assign(70000, 'x');
    r.autoHide = 1;
    const Bytes out = SerializeSettings(r);
    ASSERT_EQ(out.size(), 16u + 65535u);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
    const SettingsRecord back = ParseSettings(out);
    EXPECT_EQ(back.reservedText.size(), 65535u);
    EXPECT_EQ(back.autoHide, 1);
}

TEST(SettingsBytes, RecordsSurviveARoundTrip) {
    const SettingsRecord records[] = {
        {},
        kFull,
        {.initialised = -1, .reservedText = std::string("\0\xFF\x80 x", 5), .left = -32768, .top = 32767,
         .face = 255, .reservedByte = 1, .chime = 200, .notTopmost = 2, .music = 3, .effects = 4,
         .animation = 5, .autoHide = 255},
    };
    for (const auto& r : records) EXPECT_EQ(ParseSettings(SerializeSettings(r)), r);
}

// ---- The place extension -------------------------------------------------------------------

// A clock left at x = 3574, y = 20 pixels on a 3840-pixel desktop at 15 twips per pixel.
SettingsRecord WideRecord() {
    SettingsRecord r = kFull;
    SetSettingsPlace(r, 3574 * 15, 20 * 15);
    return r;
}

TEST(SettingsPlace, APlaceBeyondTheFieldsIsKeptWide) {
    const struct {
        double left, top;
        std::int16_t left16, top16;
        bool wide;
        PointI place;
    } cases[] = {
        {13680, 0, 13680, 0, false, {13680, 0}},
        {32767, -32768, 32767, -32768, false, {32767, -32768}},
        {32768, 0, 32767, 0, true, {32768, 0}},
        {53610, 300, 32767, 300, true, {53610, 300}},
        {-40000, -33000, -32768, -32768, true, {-40000, -33000}},
        {100, 40000.4, 100, 32767, true, {100, 40000}},
        {1e12, std::nan(""), 32767, 0, true, {2147483647, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ", " << c.top);
        SettingsRecord r = kFull;
        SetSettingsPlace(r, c.left, c.top);
        EXPECT_EQ(r.left, c.left16);
        EXPECT_EQ(r.top, c.top16);
        EXPECT_EQ(r.widePlace, c.wide);
        EXPECT_EQ(SettingsPlace(r), c.place);
    }
}

TEST(SettingsPlace, TheRecordStaysWhatAnOlderProgramReads) {
    const SettingsRecord r = WideRecord();
    const Bytes head = SettingsFileHead(r, {});
    ASSERT_EQ(head.size(), 16u + 22u);
    // The first 16 bytes are today's record with the place saturated.
    const Bytes record(head.begin(), head.begin() + 16);
    EXPECT_EQ(record, SerializeSettings(r));
    EXPECT_EQ(ReadLe16(head.data() + 4), 32767);
    EXPECT_EQ(ReadLe16(head.data() + 6), 300);
    // Then the extension: its tag, body length, wide place, the copies and a CRC-32.
    EXPECT_EQ(std::string(head.begin() + 16, head.begin() + 20), "HVPX");
    EXPECT_EQ(ReadLe16(head.data() + 20), 12);
    EXPECT_EQ(ReadLe32(head.data() + 22), 53610u);
    EXPECT_EQ(ReadLe32(head.data() + 26), 300u);
    EXPECT_EQ(ReadLe16(head.data() + 30), 32767);
    EXPECT_EQ(ReadLe16(head.data() + 32), 300);
    // Read back, it is the same record with its wide place.
    EXPECT_EQ(ParseSettings(head), r);
    EXPECT_EQ(SettingsPlace(ParseSettings(head)), (PointI{53610, 300}));
    // A place the fields hold needs no extension: today's 16 bytes exactly.
    EXPECT_EQ(SettingsFileHead(kFull, {}), kFullBytes);
}

// Damaged or outdated extensions are ignored: the place is then the record's own fields.
TEST(SettingsPlace, AnExtensionIsUsedOnlyWhenWholeAndStillAgreeing) {
    const Bytes good = SettingsFileHead(WideRecord(), {});
    auto resign = [](Bytes b) {  // a correct CRC-32 over changed bytes
        const Bytes fresh = SettingsFileHead(WideRecord(), {});
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 16; i < 34; ++i) {
            crc ^= b[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        WriteLe32(b.data() + 34, ~crc);
        return b;
    };
    const struct {
        const char* name;
        Bytes file;
        bool used;
    } cases[] = {
        {"whole", good, true},
        {"an older program saved left = 1000 since",
         [&] { Bytes b = good; WriteLe16(b.data() + 4, 1000); return b; }(), false},
        {"an older program saved top = 0 since", [&] { Bytes b = good; WriteLe16(b.data() + 6, 0); return b; }(), false},
        {"cut short", Bytes(good.begin(), good.end() - 1), false},
        {"a flipped bit in the place", [&] { Bytes b = good; b[23] ^= 0x04; return b; }(), false},
        {"a flipped bit in the checksum", [&] { Bytes b = good; b[37] ^= 0x80; return b; }(), false},
        {"another tag", [&] { Bytes b = good; b[19] = 'Y'; return resign(b); }(), false},
        {"a body shorter than the place", [&] { Bytes b = good; WriteLe16(b.data() + 20, 11); return resign(b); }(),
         false},
        {"copies that agree with a place that does not saturate to them",
         [&] { Bytes b = good; WriteLe32(b.data() + 22, 1000); return resign(b); }(), false},
        {"followed by more bytes", [&] { Bytes b = good; b.push_back('x'); return b; }(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsRecord r = ParseSettings(c.file);
        EXPECT_EQ(r.widePlace, c.used);
        EXPECT_EQ(SettingsPlace(r), c.used ? (PointI{53610, 300}) : (PointI{r.left, r.top}));
        EXPECT_EQ(r.face, kFull.face);
    }
}

TEST(SettingsPlace, ASaveKeepsForeignBytesAndRewritesItsOwnExtension) {
    const SettingsRecord wide = WideRecord();
    const Bytes extension = SerializePlaceExtension(wide);
    // Other bytes after the record are never overwritten: the place then saturates as before.
    EXPECT_EQ(SettingsFileHead(wide, Bytes{'t', 'a', 'i', 'l'}), SerializeSettings(wide));
    // An extension already there is rewritten, also for a place the fields hold, so an old wide
    // place can never come back.
    SettingsRecord narrow = kFull;
    SetSettingsPlace(narrow, 32767, 300);
    const Bytes head = SettingsFileHead(narrow, extension);
    ASSERT_EQ(head.size(), 16u + extension.size());
    EXPECT_EQ(ParseSettings(head), narrow);
    EXPECT_EQ(SettingsPlace(ParseSettings(head)), (PointI{32767, 300}));
}

// ---- Rounding and the start-up step ----------------------------------------------------------

TEST(SettingsTwips, RoundsTiesToEvenAndSaturates) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        std::int16_t out;
    } cases[] = {
        {0.0, 0},          {0.5, 0},           {1.5, 2},          {2.5, 2},
        {-0.5, 0},         {-1.5, -2},         {-2.5, -2},        {13680.4, 13680},
        {13680.6, 13681},  {32766.5, 32766},   {32767.0, 32767},  {32767.5, 32767},
        {32768.0, 32767},  {58320.0, 32767},   {1e300, 32767},    {inf, 32767},
        {-32768.0, -32768}, {-32768.5, -32768}, {-32769.0, -32768}, {-inf, -32768},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ToTwips16(c.in), c.out) << "for " << c.in;
}

TEST(SettingsFirstRun, APanelAlongTheTopOrRightMovesTheFirstPlaceIntoTheWorkArea) {
    // At 15 twips per pixel; the clock and its shadow take 115 pixels across.
    const struct {
        const char* name;
        double screenW, areaLeft, areaTop, areaWidth;
        PointI place;
    } cases[] = {
        {"the whole screen", 15360, 0, 0, 15360, {13680, 0}},
        {"a panel along the bottom or the left", 15360, 600, 0, 15360 - 600, {13680, 0}},
        {"a panel along the top", 15360, 0, 30 * 15, 15360, {15360 - 115 * 15, 30 * 15}},
        {"a panel along the right", 15360, 0, 0, 15360 - 48 * 15, {15360 - 48 * 15 - 115 * 15, 0}},
        {"the right monitor of two, with a top panel", 30720, 15360, 24 * 15, 15360, {30720 - 115 * 15, 24 * 15}},
        {"a 3840-pixel desktop", 3840 * 15, 0, 0, 3840 * 15, {3840 * 15 - 112 * 15, 0}},
        {"a 3840-pixel desktop with a top panel", 3840 * 15, 0, 30 * 15, 3840 * 15, {3840 * 15 - 115 * 15, 30 * 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord r;
        ApplyStartupSettings(r, c.screenW, 11520, 15, 15);
        FitFirstRunPlace(r, c.areaLeft, c.areaTop, c.areaWidth, c.screenW, 15);
        EXPECT_EQ(SettingsPlace(r), c.place);
        // Read back from what a save writes, the place is the same.
        EXPECT_EQ(SettingsPlace(ParseSettings(SettingsFileHead(r, {}))), c.place);
    }
}

// The record first-run start-up leaves, for a given left.
SettingsRecord FirstRun(std::int16_t left) {
    return {.initialised = 1, .left = left, .top = 0, .face = FlybackA, .chime = ChimeHourly,
            .notTopmost = 1, .music = 1, .effects = 1, .animation = 1, .autoHide = 0};
}

struct StartupCase {
    const char* name;
    SettingsRecord before;
    double screenW, screenH;  // twips
    int tppX, tppY;
    SettingsRecord after;
};

class SettingsStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(SettingsStartup, Applies) {
    const auto& c = GetParam();
    SettingsRecord r = c.before;
    ApplyStartupSettings(r, c.screenW, c.screenH, c.tppX, c.tppY);
    EXPECT_EQ(r, c.after);
}

SettingsRecord With(SettingsRecord r, std::int16_t left, std::int16_t top) {
    r.left = left;
    r.top = top;
    return r;
}

SettingsRecord Placed(SettingsRecord r, double left, double top) {
    SetSettingsPlace(r, left, top);
    return r;
}

SettingsRecord Damaged() {
    return {.initialised = 1, .left = 100, .top = 100, .face = 7, .chime = 9, .notTopmost = 2,
            .music = 255, .effects = 3, .animation = 0, .autoHide = 5};
}

// 1024 x 768 at 15 twips per pixel is 15360 x 11520 twips; the furthest on-screen left is
// 15360 - 112 * 15 = 13680, the furthest top 11520 - 1680 = 9840.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsStartup,
    ::testing::Values(
        StartupCase{"FirstRunAtTopRight", {}, 15360, 11520, 15, 15, FirstRun(13680)},
        StartupCase{"FirstRunKeepsReservedFieldsAndOverridesOptions",
                    {.reservedText = "abc", .left = 500, .top = 700, .face = 3, .reservedByte = 42,
                     .chime = 0, .notTopmost = 0, .music = 7, .effects = 0, .animation = 0, .autoHide = 1},
                    15360, 11520, 15, 15,
                    [] { auto r = FirstRun(13680); r.reservedText = "abc"; r.reservedByte = 42; return r; }()},
        StartupCase{"FirstRunAt120Dpi", {}, 1280 * 12, 1024 * 12, 12, 12, FirstRun(15360 - 1344)},
        StartupCase{"FirstRunOnA3840PixelDesktopIsAtItsCorner", {}, 3840 * 15, 1080 * 15, 15, 15,
                    Placed(FirstRun(0), 3840 * 15 - 1680, 0)},
        StartupCase{"AWidePlaceOnTheWideDesktopStays", Placed(kFull, 3574 * 15, 300), 3840 * 15, 1080 * 15, 15, 15,
                    Placed(kFull, 3574 * 15, 300)},
        StartupCase{"AWidePlaceOnANarrowerDesktopComesBackToItsEdge", Placed(kFull, 3574 * 15, 300), 15360, 11520,
                    15, 15, With(kFull, 13680, 300)},
        StartupCase{"AWidePlaceFarLeftComesBack", Placed(kFull, -40000, 300), 15360, 11520, 15, 15,
                    With(kFull, 0, 300)},
        StartupCase{"FirstRunOnAScreenNarrowerThanTheClock", {}, 100 * 15, 768 * 15, 15, 15, FirstRun(-180)},
        StartupCase{"FirstRunRoundsAHalfTwipToEven", {}, 15360.5, 11520, 15, 15, FirstRun(13680)},
        StartupCase{"OffScreenLeftAndTopArePulledBack", With(kFull, 20000, 11000), 15360, 11520, 15, 15,
                    With(kFull, 13680, 9840)},
        StartupCase{"OnePastTheEdgeIsPulledBack", With(kFull, 13681, 9841), 15360, 11520, 15, 15,
                    With(kFull, 13680, 9840)},
        StartupCase{"ExactlyAtTheEdgeStays", With(kFull, 13680, 9840), 15360, 11520, 15, 15,
                    With(kFull, 13680, 9840)},
        StartupCase{"NegativePositionStays", With(kFull, -500, -200), 15360, 11520, 15, 15,
                    With(kFull, -500, -200)},
        // A clock with less than a quarter of it on the screen comes back whole.
        StartupCase{"FarAboveAndLeftComesBack", With(kFull, -3000, -3000), 15360, 11520, 15, 15, With(kFull, 0, 0)},
        StartupCase{"FarLeftComesBack", With(kFull, -1600, 4000), 15360, 11520, 15, 15, With(kFull, 0, 4000)},
        StartupCase{"FarAboveComesBack", With(kFull, 6000, -1600), 15360, 11520, 15, 15, With(kFull, 6000, 0)},
        StartupCase{"FarRightAndBelowComeBack", With(kFull, 32000, 32000), 15360, 11520, 15, 15,
                    With(kFull, 13680, 9840)},
        StartupCase{"AQuarterShowingStays", With(kFull, -1260, 0), 15360, 11520, 15, 15, With(kFull, -1260, 0)},
        StartupCase{"LessThanAQuarterComesBack", With(kFull, -1261, 0), 15360, 11520, 15, 15, With(kFull, 0, 0)},
        StartupCase{"HalfLeftAndHalfAboveComesBack", With(kFull, -840, -841), 15360, 11520, 15, 15,
                    With(kFull, 0, 0)},
        StartupCase{"FarLeftAt120Dpi", With(kFull, -2000, 100), 1280 * 12, 1024 * 12, 12, 12, With(kFull, 0, 100)},
        StartupCase{"ComparesWithTheUnroundedEdge", With(kFull, 13681, 0), 15360.5, 11520, 15, 15,
                    With(kFull, 13680, 0)},
        StartupCase{"WideScreenKeepsTheLargestLeft", With(kFull, 32767, 0), 4000 * 15, 768 * 15, 15, 15,
                    With(kFull, 32767, 0)},
        StartupCase{"AnyNonZeroInitialisedCounts", {.initialised = -1, .left = 30000, .top = -5}, 15360,
                    11520, 15, 15, {.initialised = -1, .left = 13680, .top = -5}},
        StartupCase{"DamagedFaceChimeAndOptionsAreKept", Damaged(), 15360, 11520, 15, 15, Damaged()}),
    [](const auto& p) { return std::string(p.param.name); });

// The desktop of several monitors: the rectangle they span together, whose origin is negative
// where a monitor lies left of or above the primary. All at 15 twips per pixel, the clock
// 1680 twips square; the primary is 1024 x 768 (15360 x 11520 twips).
TEST(SettingsStartupDesktop, APlaceOnAnyMonitorComesBackAndOneOutsideAllIsPulledIn) {
    const DesktopTwips leftOfPrimary{-1280 * 15, 0, (1280 + 1024) * 15, 11520};  // x from -19200 to 15360
    const DesktopTwips abovePrimary{0, -1080 * 15, 15360, (1080 + 768) * 15};     // y from -16200 to 11520
    const DesktopTwips wideLeft{-2560 * 15, -200 * 15, (2560 + 1024) * 15, 1440 * 15};  // x from -38400
    const DesktopTwips rightOfPrimary{0, 0, 2048 * 15, 11520};                    // x to 30720
    const struct {
        const char* name;
        DesktopTwips desktop;
        double left, top;          // saved
        double wantLeft, wantTop;  // after the check
    } cases[] = {
        {"on the monitor left of the primary", leftOfPrimary, -10000, 2000, -10000, 2000},
        {"at the left monitor's top left corner", leftOfPrimary, -19200, 0, -19200, 0},
        {"half off the left monitor's left edge", leftOfPrimary, -19200 - 56 * 15, 3000, -19200 - 56 * 15, 3000},
        {"a quarter showing at the far left", leftOfPrimary, -19200 - 84 * 15, 0, -19200 - 84 * 15, 0},
        {"wholly left of every monitor", leftOfPrimary, -19200 - 200 * 15, 4000, -19200, 4000},
        {"far above and left of every monitor", leftOfPrimary, -30000, -3000, -19200, 0},
        {"beyond the right edge of the desktop", leftOfPrimary, 20000, 500, 13680, 500},
        {"below the desktop", leftOfPrimary, -5000, 11000, -5000, 9840},
        {"on the monitor above the primary", abovePrimary, 3000, -9000, 3000, -9000},
        {"wholly above every monitor", abovePrimary, 3000, -16200 - 1700, 3000, -16200},
        {"far off a wide left monitor, kept wide", wideLeft, -38000, -2500, -38000, -2500},
        {"wholly left of a wide left monitor", wideLeft, -45000, 100, -38400, 100},
        {"on the monitor right of the primary", rightOfPrimary, 25000, 1000, 25000, 1000},
        {"beyond the right monitor's edge", rightOfPrimary, 40000, 1000, 30720 - 1680, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsRecord r = Placed(kFull, c.left, c.top);
        ApplyStartupSettings(r, c.desktop, 15360, 15, 15);
        EXPECT_EQ(SettingsPlace(r), (PointI{static_cast<int>(c.wantLeft), static_cast<int>(c.wantTop)}));
        // What a save writes reads back as the same place, wide or not.
        EXPECT_EQ(SettingsPlace(ParseSettings(SettingsFileHead(r, {}))), SettingsPlace(r));
        // Only a place that moved is rewritten: the face, chime and options stay.
        EXPECT_EQ(r.face, kFull.face);
        EXPECT_EQ(r.autoHide, kFull.autoHide);
    }
    // The first run is the primary's top right corner whatever lies beside it.
    for (const DesktopTwips& desktop : {leftOfPrimary, abovePrimary, wideLeft, rightOfPrimary}) {
        SettingsRecord r;
        ApplyStartupSettings(r, desktop, 15360, 15, 15);
        EXPECT_EQ(r, FirstRun(13680));
    }
    // A desktop from (0, 0) is the single screen: the same record as the screen-size form.
    for (const auto& c : cases) {
        SettingsRecord a = Placed(kFull, c.left, c.top), b = a;
        ApplyStartupSettings(a, DesktopTwips{0, 0, 15360, 11520}, 15360, 15, 15);
        ApplyStartupSettings(b, 15360, 11520, 15, 15);
        EXPECT_EQ(a, b) << c.name;
    }
}

}  // namespace
}  // namespace hv
