// The settings record on disk ("halvane.ini"): little-endian, no header, no padding, a
// length-prefixed reserved text; and the start-up step that supplies first-run defaults and
// pulls a window that lies beyond the right or bottom screen edge back.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/types.h"

namespace hv {

// Parses one record from the start of `bytes`; bytes beyond the end read as zero.
SettingsRecord ParseSettings(std::span<const std::uint8_t> bytes);
// The record's 16 + L bytes.
std::vector<std::uint8_t> SerializeSettings(const SettingsRecord& record);

// Opens `path` for reading and writing (creating it empty when missing), reads one record from
// offset 0. When the file can be neither opened nor created the record is all zero (the
// program then runs on the first-run defaults) and false is returned; nothing is damaged.
// An empty path names no file: the record is all zero and false is returned.
bool LoadSettings(const std::string& path, SettingsRecord& record);
// Writes the record from offset 0 without truncating, so a longer file keeps its tail.
// Returns false when the file could not be written; callers stay silent about it.
bool SaveSettings(const std::string& path, const SettingsRecord& record);

// Rounds twips to the nearest integer (ties to even) and saturates to the 16-bit range.
std::int16_t ToTwips16(double twips);

// The start-up step after loading: the position check when initialised is not 0, the
// first-run defaults when it is 0. Screen size in twips; tpp is the rounded TwipsPerPixel.
void ApplyStartupSettings(SettingsRecord& record, double screenWidthTwips, double screenHeightTwips,
                          int twipsPerPixelX, int twipsPerPixelY);

}  // namespace hv
