// Change tracking by 8 x 8 tiles: rows that compare equal are skipped whole, the tiles of the
// others are marked, runs of marked tiles become rectangles, rectangles close together merge
// (a separate one costs a request of its own), and each is then cut tight to its changes.
#include "render/damage.h"

#include <algorithm>
#include <cstring>

namespace hv {

namespace {

constexpr int kTile = 8;
// A rectangle is worth about this many pixels of drawing: two that a union of no more extra
// pixels would cover go as one.
constexpr int kRectCost = 256;
// Beyond this many tile rectangles the frame changed nearly everywhere: one box is sent.
constexpr std::size_t kMaxTileRects = 64;

ChangeRect Union(const ChangeRect& a, const ChangeRect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Overlap(const ChangeRect& a, const ChangeRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool RowsDiffer(const Colour* a, const Colour* b, int n) {
    return std::memcmp(a, b, static_cast<std::size_t>(n) * sizeof(Colour)) != 0;
}

// Merges the cheapest pair until few enough remain and no pair is worth joining; a merged
// rectangle swallows any it comes to overlap, so the result stays disjoint.
void MergeRects(std::vector<ChangeRect>& rects) {
    for (;;) {
        if (rects.size() < 2) return;
        std::size_t bi = 0, bj = 1;
        long best = -1;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) {
                const long extra =
                    static_cast<long>(Union(rects[i], rects[j]).area()) - rects[i].area() - rects[j].area();
                if (best < 0 || extra < best) {
                    best = extra;
                    bi = i;
                    bj = j;
                }
            }
        if (rects.size() <= ChangeTracker::kMaxRects && best > kRectCost) return;
        ChangeRect merged = Union(rects[bi], rects[bj]);
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bj));
        rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(bi));
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t k = 0; k < rects.size(); ++k)
                if (Overlap(merged, rects[k])) {
                    merged = Union(merged, rects[k]);
                    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(k));
                    grew = true;
                    break;
                }
        }
        rects.push_back(merged);
    }
}

}  // namespace

const std::vector<ChangeRect>& ChangeTracker::update(const Surface& next) {
    rects_.clear();
    const int w = next.width(), h = next.height();
    if (!valid_ || w != width_ || h != height_) {
        last_ = next.pixels();
        width_ = w;
        height_ = h;
        valid_ = true;
        if (w > 0 && h > 0) rects_.push_back({0, 0, w, h});
        return rects_;
    }
    if (w <= 0 || h <= 0) return rects_;

    auto lastRow = [this](int y) { return last_.data() + static_cast<std::size_t>(y) * width_; };
    const int tilesX = (w + kTile - 1) / kTile, tilesY = (h + kTile - 1) / kTile;
    dirty_.assign(static_cast<std::size_t>(tilesX) * tilesY, 0);
    bool any = false;
    for (int y = 0; y < h; ++y) {
        const Colour* a = next.row(y);
        const Colour* b = lastRow(y);
        if (!RowsDiffer(a, b, w)) continue;
        unsigned char* flags = dirty_.data() + static_cast<std::size_t>(y / kTile) * tilesX;
        for (int tx = 0; tx < tilesX; ++tx) {
            const int x0 = tx * kTile;
            if (!flags[tx] && RowsDiffer(a + x0, b + x0, std::min(kTile, w - x0))) flags[tx] = 1;
        }
        any = true;
    }
    if (!any) return rects_;

    // Runs of marked tiles in a tile row, each grown down while the rows below are marked
    // across the same run; the tiles taken are cleared.
    auto flag = [&](int tx, int ty) -> unsigned char& { return dirty_[static_cast<std::size_t>(ty) * tilesX + tx]; };
    for (int ty = 0; ty < tilesY && rects_.size() <= kMaxTileRects; ++ty)
        for (int tx = 0; tx < tilesX; ++tx) {
            if (!flag(tx, ty)) continue;
            int tx1 = tx;
            while (tx1 + 1 < tilesX && flag(tx1 + 1, ty)) ++tx1;
            int ty1 = ty;
            for (;;) {
                if (ty1 + 1 >= tilesY) break;
                bool full = true;
                for (int k = tx; k <= tx1 && full; ++k) full = flag(k, ty1 + 1) != 0;
                if (!full) break;
                ++ty1;
            }
            for (int j = ty; j <= ty1; ++j)
                for (int k = tx; k <= tx1; ++k) flag(k, j) = 0;
            const int x = tx * kTile, y = ty * kTile;
            rects_.push_back({x, y, std::min((tx1 + 1) * kTile, w) - x, std::min((ty1 + 1) * kTile, h) - y});
            tx = tx1;
        }
    if (rects_.size() > kMaxTileRects) {
        rects_.assign(1, {0, 0, w, h});
    } else {
        MergeRects(rects_);
    }

    // Cut each to the pixels that changed inside it, then take those pixels as shown.
    for (ChangeRect& r : rects_) {
        int x0 = r.x + r.width, x1 = r.x - 1, y0 = r.y + r.height, y1 = r.y - 1;
        for (int y = r.y; y < r.y + r.height; ++y) {
            const Colour* a = next.row(y);
            const Colour* b = lastRow(y);
            int first = r.x;
            const int end = r.x + r.width;
            while (first < end && a[first] == b[first]) ++first;
            if (first == end) continue;
            int lastX = end - 1;
            while (a[lastX] == b[lastX]) --lastX;
            x0 = std::min(x0, first);
            x1 = std::max(x1, lastX);
            y0 = std::min(y0, y);
            y1 = y;
        }
        r = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
        for (int y = r.y; y < r.y + r.height; ++y)
            std::memcpy(lastRow(y) + r.x, next.row(y) + r.x, static_cast<std::size_t>(r.width) * sizeof(Colour));
    }
    std::sort(rects_.begin(), rects_.end(),
              [](const ChangeRect& a, const ChangeRect& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return rects_;
}

}  // namespace hv
