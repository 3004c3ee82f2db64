// The embedded resources: picture 12 is the dissolve mask table, and the embedded bytes are the
// files in the source tree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/dib.h"
#include "render/mask_table.h"
#include "resources/embedded.h"

namespace hv {
namespace {

TEST(Resources, MaskPictureIsTheMaskTableRowForRow) {
    Picture p;
    std::string error;
    ASSERT_TRUE(DecodeDib(EmbeddedPicture(12), p, &error)) << error;
    ASSERT_EQ(p.width, 128);
    ASSERT_EQ(p.height, 8);
    for (int frame = 0; frame < 16; ++frame)
        for (int y = 0; y < 8; ++y) {
            unsigned row = 0;
            for (int x = 0; x < 8; ++x) {
                const Colour c = p.pixels[static_cast<std::size_t>(y * 128 + frame * 8 + x)];
                ASSERT_TRUE(c == 0x000000 || c == 0xFFFFFF) << "frame " << frame;
                row = row << 1 | (c == 0x000000 ? 1u : 0u);
            }
            EXPECT_EQ(row, kDissolveMasks[frame][y]) << "frame " << frame << " row " << y;
        }
}

TEST(Resources, MaskFramesGrowByFourBlackPixels) {
    for (int frame = 0; frame < 16; ++frame) {
        int black = 0;
        for (int y = 0; y < 8; ++y) {
            black += __builtin_popcount(kDissolveMasks[frame][y]);
            if (frame > 0) {
                EXPECT_EQ(kDissolveMasks[frame][y] & kDissolveMasks[frame - 1][y], kDissolveMasks[frame - 1][y])
                    << "frame " << frame << " drops a black pixel of the frame before";
            }
        }
        EXPECT_EQ(black, 4 * (frame + 1)) << "frame " << frame;
    }
}

TEST(Resources, EmbeddedBytesAreTheFilesInTheSourceTree) {
    // Every shipped file the build saw must come out byte for byte (the generator's escaping,
    // line splitting and lengths).
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(HALVANE_SOURCE_DIR) + "/resources")) {
        const std::string name = entry.path().filename().string();
        const auto embedded = EmbeddedFile(name);
        if (embedded.empty()) continue;  // not a shipped kind, or added after this build
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> onDisk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_TRUE(std::equal(embedded.begin(), embedded.end(), onDisk.begin(), onDisk.end())) << name;
        ++compared;
    }
    EXPECT_GE(compared, 1);  // pic12.bmp at least
}

TEST(Resources, UnknownIdsAndNamesAreEmpty) {
    for (int id : {-1, 0, 1, 11, 13, 99, 100, 101, 111, 112, 1000}) EXPECT_TRUE(EmbeddedPicture(id).empty()) << id;
    // The 2x art of pictures 2..10 under its own name.
    for (int id = 2; id <= 10; ++id) {
        char name[24];
        std::snprintf(name, sizeof name, "2x/pic%02d.bmp", id);
        EXPECT_FALSE(EmbeddedPicture(id + kPicture2x).empty()) << id;
        EXPECT_EQ(EmbeddedFile(name).data(), EmbeddedPicture(id + kPicture2x).data()) << name;
    }
    EXPECT_TRUE(EmbeddedFile("no-such-file.wav").empty());
    // The sounds and the help are read from the files beside the program, so they are not
    // carried inside it as well.
    for (const char* shipped : {"bgm.wav", "chime01.wav", "halvane.html", "halvane.hlp"})
        EXPECT_TRUE(EmbeddedFile(shipped).empty()) << shipped;
    EXPECT_FALSE(EmbeddedFile("halvane.ico").empty());
    EXPECT_TRUE(EmbeddedFile("").empty());
    EXPECT_EQ(EmbeddedFile("pic12.bmp").data(), EmbeddedPicture(12).data());
}

}  // namespace
}  // namespace hv
