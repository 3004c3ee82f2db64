// The settings record on disk ("halvane.ini"): little-endian, no header, no padding, a
// length-prefixed reserved text; the place extension that may follow it; and the start-up step
// that supplies first-run defaults and pulls a window that lies beyond the right or bottom
// screen edge back.
//
// The place extension carries a place that the record's 16-bit left and top cannot hold. It
// follows the record's own 16 + L bytes, which stay exactly what an older program reads:
//   "HVPX"  u16 body length (12)  i32 left  i32 top  i16 left  i16 top  u32 CRC-32
// (twips; the two 16-bit fields are a copy of the record's, written with it; the CRC-32 covers
// everything before it). A reader takes it only when it is whole and its copies still equal the
// record's fields, so a place saved later by an older program, which writes the record and
// leaves the bytes after it alone, wins over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/types.h"
#include "settings/settings_record.h"

namespace hv {

// Parses one record from the start of `bytes`, and the place extension after it when there is
// a sound one; bytes beyond the end read as zero.
SettingsRecord ParseSettings(std::span<const std::uint8_t> bytes);
// The record's 16 + L bytes.
std::vector<std::uint8_t> SerializeSettings(const SettingsRecord& record);
// What a save writes from offset 0, given the bytes the file now holds after the record: the
// record, then the place extension when the place needs it and nothing else follows the record,
// or when an extension is already there (it is rewritten, so an old place never comes back). A
// file with other bytes after the record keeps them and gets no extension. Every byte of the file
// beyond the returned ones stays as it is.
std::vector<std::uint8_t> SettingsFileHead(const SettingsRecord& record, std::span<const std::uint8_t> after);
// The bytes of the place extension for a record.
std::vector<std::uint8_t> SerializePlaceExtension(const SettingsRecord& record);

// The saved place in twips: the wide place when there is one, else left and top.
PointI SettingsPlace(const SettingsRecord& record);
// Sets the place from twips (rounded, ties to even): left and top saturated, and the wide place
// when they cannot hold it.
void SetSettingsPlace(SettingsRecord& record, double leftTwips, double topTwips);

// How many bytes from the file's start a reader needs: the longest record and its place
// extension. The backends read and replace the file itself (platform/platform.h).
inline constexpr std::size_t kSettingsFileStart = 4 + 65535 + 12 + 22;
// What a save writes from offset 0 over a file that starts with `start` (its first
// kSettingsFileStart bytes, fewer when it is shorter): SettingsFileHead with the bytes the file
// now holds after the record. Every byte of the file beyond the returned ones stays as it is.
std::vector<std::uint8_t> SettingsSaveHead(const SettingsRecord& record, std::span<const std::uint8_t> start);

// Rounds twips to the nearest integer (ties to even) and saturates to the 16-bit range.
std::int16_t ToTwips16(double twips);

// A first run's place under the desktop's panels: given the work area (twips) of the monitor the
// first-run place lies on, a clock whose corner is covered by a panel along the top or the right
// goes to the work area's top right corner, with room for its shadow 3 pixels right of and below
// it. Where the area reaches the screen's top and right edges the place stays as it is.
void FitFirstRunPlace(SettingsRecord& record, double areaLeft, double areaTop, double areaWidth,
                      double screenWidthTwips, int twipsPerPixelX);

// The desktop a saved place is checked against, in twips: the rectangle every monitor together
// spans. A single screen's starts at (0, 0); on Windows monitors left of or above the primary
// give it a negative origin.
struct DesktopTwips {
    double left = 0, top = 0, width = 0, height = 0;
};

// The start-up step after loading: the position check against the desktop when initialised is
// not 0, the first-run defaults when it is 0 (the top right corner of the primary screen, which
// is screenWidthTwips wide). tpp is the rounded TwipsPerPixel.
void ApplyStartupSettings(SettingsRecord& record, const DesktopTwips& desktop, double screenWidthTwips,
                          int twipsPerPixelX, int twipsPerPixelY);

// The same on a single screen of the given size (twips), whose desktop starts at (0, 0).
void ApplyStartupSettings(SettingsRecord& record, double screenWidthTwips, double screenHeightTwips,
                          int twipsPerPixelX, int twipsPerPixelY);

}  // namespace hv
