// A settings record where every field has its own recognisable value (top is negative, the
// options mix 1 and 0), and its 16 bytes written out by hand: the fixture of the tests of the
// record's bytes and of the files that keep it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/types.h"
#include "settings/settings_record.h"

namespace hv::test {

inline const SettingsRecord kFullRecord{.initialised = 0x1234,
                                        .reservedText = "",
                                        .left = 0x5678,
                                        .top = -200,
                                        .face = Hours12,
                                        .reservedByte = 0x55,
                                        .chime = ChimeQuarterly,
                                        .notTopmost = 1,
                                        .music = 1,
                                        .effects = 0,
                                        .animation = 1,
                                        .autoHide = 1};
inline const std::vector<std::uint8_t> kFullRecordBytes{0x34, 0x12, 0x00, 0x00, 0x78, 0x56, 0x38, 0xFF,
                                                        0x02, 0x55, 0x03, 0x01, 0x01, 0x00, 0x01, 0x01};

}  // namespace hv::test
