// Scaling the program icon for a tray: area averaging over premultiplied colour, so a pixel
// half inside the icon's outline comes out half transparent with the icon's colour, never a
// dark fringe from the clear pixels around it.
#include "shell/linux/linux_tray_image.h"

#include <algorithm>

namespace hv::lnx {

namespace {

constexpr int kMaxSide = 256;

// One destination column's (or row's) share of each source column it overlaps, in exact
// integer units: a destination pixel spans `source` units and a source pixel `dest` units.
struct Share {
    int from = 0;
    std::vector<std::int64_t> weights;
};

std::vector<Share> Shares(int source, int dest) {
    std::vector<Share> out(static_cast<std::size_t>(dest));
    for (int d = 0; d < dest; ++d) {
        const std::int64_t a = static_cast<std::int64_t>(d) * source, b = a + source;
        Share& s = out[static_cast<std::size_t>(d)];
        s.from = static_cast<int>(a / dest);
        for (int i = s.from; i < source && static_cast<std::int64_t>(i) * dest < b; ++i) {
            const std::int64_t lo = std::max<std::int64_t>(a, static_cast<std::int64_t>(i) * dest);
            const std::int64_t hi = std::min<std::int64_t>(b, static_cast<std::int64_t>(i + 1) * dest);
            s.weights.push_back(hi - lo);
        }
    }
    return out;
}

// num / den rounded to nearest, halves up, for non-negative values.
std::uint32_t Rounded(std::int64_t num, std::int64_t den) {
    return static_cast<std::uint32_t>(std::min<std::int64_t>(255, (2 * num + den) / (2 * den)));
}

ArgbImage Exact(const IconImage& img) {
    ArgbImage out{img.width, img.height, std::vector<std::uint32_t>(img.pixels.size())};
    for (std::size_t i = 0; i < img.pixels.size(); ++i)
        out.pixels[i] = img.opaque[i] ? 0xFF000000u | (img.pixels[i] & kRgbMask) : 0;
    return out;
}

}  // namespace

ArgbImage ScaledIcon(const std::vector<IconImage>& images, int side) {
    if (images.empty() || side <= 0) return {};
    side = std::min(side, kMaxSide);
    // The smallest that is at least as large in both directions loses least when scaled down;
    // failing that, the largest.
    const IconImage* pick = nullptr;
    const IconImage* largest = nullptr;
    for (const IconImage& img : images) {
        if (img.width <= 0 || img.height <= 0) continue;
        const long area = static_cast<long>(img.width) * img.height;
        if (!largest || area > static_cast<long>(largest->width) * largest->height) largest = &img;
        if (img.width >= side && img.height >= side &&
            (!pick || area < static_cast<long>(pick->width) * pick->height))
            pick = &img;
    }
    if (!pick) pick = largest;
    if (!pick) return {};
    if (pick->width == side && pick->height == side) return Exact(*pick);

    const std::vector<Share> cols = Shares(pick->width, side), rows = Shares(pick->height, side);
    ArgbImage out{side, side, std::vector<std::uint32_t>(static_cast<std::size_t>(side) * side)};
    for (int y = 0; y < side; ++y) {
        const Share& r = rows[static_cast<std::size_t>(y)];
        for (int x = 0; x < side; ++x) {
            const Share& c = cols[static_cast<std::size_t>(x)];
            std::int64_t a = 0, red = 0, green = 0, blue = 0;
            for (std::size_t j = 0; j < r.weights.size(); ++j) {
                const std::size_t rowAt = static_cast<std::size_t>(r.from + static_cast<int>(j)) * pick->width;
                for (std::size_t i = 0; i < c.weights.size(); ++i) {
                    const std::size_t at = rowAt + static_cast<std::size_t>(c.from) + i;
                    if (!pick->opaque[at]) continue;
                    const std::int64_t w = r.weights[j] * c.weights[i];
                    const Colour p = pick->pixels[at];
                    a += w;
                    red += w * ((p >> 16) & 0xFF);
                    green += w * ((p >> 8) & 0xFF);
                    blue += w * (p & 0xFF);
                }
            }
            // The full weight of a destination pixel is the product of the two source spans.
            const std::uint32_t alpha = Rounded(a * 255, static_cast<std::int64_t>(pick->width) * pick->height);
            if (alpha == 0) continue;
            out.pixels[static_cast<std::size_t>(y) * side + x] =
                alpha << 24 | Rounded(red, a) << 16 | Rounded(green, a) << 8 | Rounded(blue, a);
        }
    }
    return out;
}

std::vector<std::uint8_t> NetworkArgb(const ArgbImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() * 4);
    for (const std::uint32_t p : image.pixels)
        for (const int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(p >> shift));
    return out;
}

std::uint32_t Over(std::uint32_t pixel, std::uint32_t background) {
    const std::uint32_t a = pixel >> 24;
    std::uint32_t out = 0;
    for (const int shift : {16, 8, 0}) {
        const std::uint32_t f = (pixel >> shift) & 0xFF, b = (background >> shift) & 0xFF;
        out |= ((f * a + b * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

std::uint32_t Premultiplied(std::uint32_t pixel) {
    const std::uint32_t a = pixel >> 24;
    std::uint32_t out = a << 24;
    for (const int shift : {16, 8, 0}) out |= ((((pixel >> shift) & 0xFF) * a + 127) / 255) << shift;
    return out;
}

}  // namespace hv::lnx
