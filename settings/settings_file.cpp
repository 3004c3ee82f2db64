// The bytes of the settings record ("halvane.ini") and its place extension, and the
// start-up step that supplies first-run defaults and keeps the clock's right and bottom edges on
// the screen.
#include "settings/settings_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "base/bytes.h"

namespace hv {
namespace {

// The fixed-size fields after the reserved text, in file order. One table drives parsing and
// writing so the two cannot drift apart.
struct FixedField {
    enum Kind { Int16, Byte } kind;
    std::int16_t SettingsRecord::*i16;
    std::uint8_t SettingsRecord::*u8;
};

constexpr FixedField kFieldsAfterText[] = {
    {FixedField::Int16, &SettingsRecord::left, nullptr},
    {FixedField::Int16, &SettingsRecord::top, nullptr},
    {FixedField::Byte, nullptr, &SettingsRecord::face},
    {FixedField::Byte, nullptr, &SettingsRecord::reservedByte},
    {FixedField::Byte, nullptr, &SettingsRecord::chime},
    {FixedField::Byte, nullptr, &SettingsRecord::notTopmost},
    {FixedField::Byte, nullptr, &SettingsRecord::music},
    {FixedField::Byte, nullptr, &SettingsRecord::effects},
    {FixedField::Byte, nullptr, &SettingsRecord::animation},
    {FixedField::Byte, nullptr, &SettingsRecord::autoHide},
};

// initialised + L before the text, 12 bytes of fixed fields after it.
constexpr std::size_t kHeadSize = 4;
constexpr std::size_t kMaxText = std::numeric_limits<std::uint16_t>::max();
constexpr std::size_t kMaxRecord = kHeadSize + kMaxText + 12;

// Reads past the end of the bytes give zero, as the file format asks.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t U8() {
        const std::uint8_t v = pos_ < bytes_.size() ? bytes_[pos_] : std::uint8_t{0};
        ++pos_;
        return v;
    }
    std::uint16_t U16() {
        const std::uint8_t lo = U8();
        const std::uint8_t hi = U8();
        return static_cast<std::uint16_t>(lo | (hi << 8));
    }
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }

    std::size_t Remaining() const { return pos_ < bytes_.size() ? bytes_.size() - pos_ : 0; }
    // n bytes, those beyond the end zero.
    std::string Text(std::size_t n) {
        std::string s(n, '\0');
        const std::size_t present = std::min(n, Remaining());
        if (present != 0) std::memcpy(s.data(), bytes_.data() + pos_, present);
        pos_ += n;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The place extension: tag, body length, body (i32 left, i32 top, i16 left, i16 top), CRC-32.
constexpr std::uint8_t kPlaceTag[4] = {'H', 'V', 'P', 'X'};
constexpr std::size_t kPlaceBody = 12;
constexpr std::size_t kPlaceExtensionSize = 4 + 2 + kPlaceBody + 4;
static_assert(kSettingsFileStart == kMaxRecord + kPlaceExtensionSize);

// CRC-32 (IEEE 802.3, as zip and PNG use it).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool StartsWithPlaceTag(std::span<const std::uint8_t> after) {
    return after.size() >= 4 && std::equal(after.begin(), after.begin() + 4, kPlaceTag);
}

// Rounds twips to the nearest integer (ties to even), saturated to the 32-bit range.
std::int32_t ToTwips32(double twips) {
    if (std::isnan(twips)) return 0;
    const double rounded = std::nearbyint(twips);
    if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(rounded);
}

// The wide place of an extension that is whole and still agrees with the record's 16-bit
// fields: its copies equal them, and they are its place saturated (as a writer leaves them).
void ReadPlaceExtension(std::span<const std::uint8_t> after, SettingsRecord& r) {
    if (!StartsWithPlaceTag(after) || after.size() < 6) return;
    const std::size_t body = ReadLe16(after.data() + 4);
    if (body < kPlaceBody || after.size() < 6 + body + 4) return;
    if (ReadLe32(after.data() + 6 + body) != Crc32(after.first(6 + body))) return;
    const std::uint8_t* p = after.data() + 6;
    const auto left = static_cast<std::int32_t>(ReadLe32(p));
    const auto top = static_cast<std::int32_t>(ReadLe32(p + 4));
    const auto copyLeft = static_cast<std::int16_t>(ReadLe16(p + 8));
    const auto copyTop = static_cast<std::int16_t>(ReadLe16(p + 10));
    if (copyLeft != r.left || copyTop != r.top) return;  // an older program saved since
    if (ToTwips16(left) != r.left || ToTwips16(top) != r.top) return;
    if (left == r.left && top == r.top) return;  // the record holds this place itself
    r.widePlace = true;
    r.wideLeft = left;
    r.wideTop = top;
}

std::size_t RecordSize(const SettingsRecord& record) {
    return kHeadSize + std::min(record.reservedText.size(), kMaxText) + 12;
}

}  // namespace

SettingsRecord ParseSettings(std::span<const std::uint8_t> bytes) {
    SettingsRecord r;
    Reader in(bytes);
    r.initialised = in.I16();
    const std::size_t length = in.U16();
    // Bytes beyond the end of the file read as zero, also inside the text: a length that
    // points past the end keeps its L bytes (the missing ones zero) and the fields after it
    // read as zero, so the next save writes the whole 16 + L byte record.
    r.reservedText = in.Text(length);
    for (const FixedField& f : kFieldsAfterText) {
        if (f.kind == FixedField::Int16) {
            r.*f.i16 = in.I16();
        } else {
            r.*f.u8 = in.U8();
        }
    }
    const std::size_t end = kHeadSize + length + 12;
    if (bytes.size() > end) ReadPlaceExtension(bytes.subspan(end), r);
    return r;
}

std::vector<std::uint8_t> SerializeSettings(const SettingsRecord& record) {
    // The length field holds at most 65535; a longer text in memory is written cut to that so
    // the length always matches the bytes that follow it.
    const std::size_t length = std::min(record.reservedText.size(), kMaxText);
    std::vector<std::uint8_t> out;
    out.reserve(kHeadSize + length + 12);
    PutU16(out, static_cast<std::uint16_t>(record.initialised));
    PutU16(out, static_cast<std::uint16_t>(length));
    out.insert(out.end(), record.reservedText.begin(),
               record.reservedText.begin() + static_cast<std::ptrdiff_t>(length));
    for (const FixedField& f : kFieldsAfterText) {
        if (f.kind == FixedField::Int16) {
            PutU16(out, static_cast<std::uint16_t>(record.*f.i16));
        } else {
            out.push_back(record.*f.u8);
        }
    }
    return out;
}

std::vector<std::uint8_t> SerializePlaceExtension(const SettingsRecord& record) {
    const PointI place = SettingsPlace(record);
    std::vector<std::uint8_t> out(kPlaceExtensionSize);
    std::copy(std::begin(kPlaceTag), std::end(kPlaceTag), out.begin());
    WriteLe16(out.data() + 4, static_cast<std::uint16_t>(kPlaceBody));
    WriteLe32(out.data() + 6, static_cast<std::uint32_t>(place.x));
    WriteLe32(out.data() + 10, static_cast<std::uint32_t>(place.y));
    WriteLe16(out.data() + 14, static_cast<std::uint16_t>(record.left));
    WriteLe16(out.data() + 16, static_cast<std::uint16_t>(record.top));
    WriteLe32(out.data() + 18, Crc32(std::span(out).first(18)));
    return out;
}

std::vector<std::uint8_t> SettingsFileHead(const SettingsRecord& record, std::span<const std::uint8_t> after) {
    std::vector<std::uint8_t> out = SerializeSettings(record);
    if (StartsWithPlaceTag(after) || (record.widePlace && after.empty())) {
        const std::vector<std::uint8_t> extension = SerializePlaceExtension(record);
        out.insert(out.end(), extension.begin(), extension.end());
    }
    return out;
}

PointI SettingsPlace(const SettingsRecord& record) {
    if (record.widePlace) return {record.wideLeft, record.wideTop};
    return {record.left, record.top};
}

void SetSettingsPlace(SettingsRecord& record, double leftTwips, double topTwips) {
    const std::int32_t left = ToTwips32(leftTwips), top = ToTwips32(topTwips);
    record.left = ToTwips16(left);
    record.top = ToTwips16(top);
    record.widePlace = left != record.left || top != record.top;
    record.wideLeft = record.widePlace ? left : 0;
    record.wideTop = record.widePlace ? top : 0;
}

std::vector<std::uint8_t> SettingsSaveHead(const SettingsRecord& record, std::span<const std::uint8_t> start) {
    // What follows the record now decides whether the place extension is written.
    const std::size_t end = RecordSize(record);
    std::span<const std::uint8_t> after = start.size() > end ? start.subspan(end) : std::span<const std::uint8_t>();
    if (after.size() > kPlaceExtensionSize) after = after.first(kPlaceExtensionSize);
    return SettingsFileHead(record, after);
}

std::int16_t ToTwips16(double twips) {
    if (std::isnan(twips)) return 0;
    const double rounded = std::nearbyint(twips);
    if (rounded <= -32768.0) return std::numeric_limits<std::int16_t>::min();
    if (rounded >= 32767.0) return std::numeric_limits<std::int16_t>::max();
    return static_cast<std::int16_t>(rounded);
}

void FitFirstRunPlace(SettingsRecord& record, double areaLeft, double areaTop, double areaWidth,
                      double screenWidthTwips, int twipsPerPixelX) {
    const double right = areaLeft + areaWidth;
    if (!(areaTop > 0) && !(right < screenWidthTwips)) return;
    SetSettingsPlace(record, right - (112.0 + 3.0) * twipsPerPixelX, std::max(areaTop, 0.0));
}

void ApplyStartupSettings(SettingsRecord& record, const DesktopTwips& desktop, double screenWidthTwips,
                          int twipsPerPixelX, int twipsPerPixelY) {
    // The clock is 112 pixels square; these are the furthest left and top that keep its right
    // and bottom edges on the desktop.
    const double width = 112.0 * twipsPerPixelX, height = 112.0 * twipsPerPixelY;
    if (record.initialised != 0) {
        const double maxLeft = desktop.left + desktop.width - width;
        const double maxTop = desktop.top + desktop.height - height;
        // A clock beyond the right or bottom edge comes back to it. One dragged partly above or
        // left of the desktop comes back where it was left, unless less than a quarter of it
        // would show: then it is pulled back until the whole clock is on the desktop.
        const PointI saved = SettingsPlace(record);
        std::int32_t left = saved.x, top = saved.y;
        if (static_cast<double>(left) > maxLeft) left = ToTwips32(maxLeft);
        if (static_cast<double>(top) > maxTop) top = ToTwips32(maxTop);
        auto shown = [](double start, double size, double edge, double extent) {
            const double from = std::max(start, edge), to = std::min(start + size, edge + extent);
            return to > from ? to - from : 0.0;
        };
        const double area = shown(left, width, desktop.left, desktop.width) *
                            shown(top, height, desktop.top, desktop.height);
        if (!(area * 4 >= width * height)) {
            if (left < desktop.left) left = ToTwips32(std::min(desktop.left, maxLeft));
            if (top < desktop.top) top = ToTwips32(std::min(desktop.top, maxTop));
        }
        if (left != saved.x || top != saved.y) SetSettingsPlace(record, left, top);
        return;
    }
    // First run: top right corner of the screen, fly-back dial, hourly chime, an ordinary
    // window with music, effects and animation on. The reserved fields stay as read.
    record.initialised = 1;
    SetSettingsPlace(record, screenWidthTwips - width, 0);
    record.face = FlybackA;
    record.chime = ChimeHourly;
    record.notTopmost = 1;
    record.music = 1;
    record.effects = 1;
    record.animation = 1;
    record.autoHide = 0;
}

void ApplyStartupSettings(SettingsRecord& record, double screenWidthTwips, double screenHeightTwips,
                          int twipsPerPixelX, int twipsPerPixelY) {
    ApplyStartupSettings(record, DesktopTwips{0, 0, screenWidthTwips, screenHeightTwips}, screenWidthTwips,
                         twipsPerPixelX, twipsPerPixelY);
}

}  // namespace hv
