// What changed in a window's picture since it was last shown: a backend keeps one tracker per
// window and sends the screen only the rectangles it reports, so an unchanged frame costs no
// drawing at all and a moving sprite costs only its own box.
#pragma once

#include <cstddef>
#include <vector>

#include "render/surface.h"

namespace hv {

// Half-open, in surface pixels.
struct ChangeRect {
    int x = 0, y = 0, width = 0, height = 0;
    int area() const { return width * height; }
    friend bool operator==(const ChangeRect&, const ChangeRect&) = default;
};

class ChangeTracker {
public:
    // At most this many rectangles come back; more changes merge into fewer, larger ones.
    static constexpr std::size_t kMaxRects = 6;

    // The window no longer shows what was last given (it was exposed, shown, resized or its
    // surface moved inside it): the next frame is reported whole.
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }

    // Compares `next` with the copy of the frame last given, keeps `next` as that copy, and
    // returns disjoint rectangles covering every pixel that differs, each cut tight to the
    // changes inside it. An equal frame gives none; the first frame, one after invalidate() and
    // one of another size give the whole surface (none when it is empty).
    const std::vector<ChangeRect>& update(const Surface& next);

    // The frame last given, as it was (empty before the first).
    const std::vector<Colour>& last() const { return last_; }

private:
    std::vector<Colour> last_;
    int width_ = 0, height_ = 0;
    bool valid_ = false;
    std::vector<ChangeRect> rects_;
    std::vector<unsigned char> dirty_;  // one flag a tile, reused between frames
};

}  // namespace hv
