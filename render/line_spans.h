// The pixel runs of a surface's recently drawn lines, keyed on everything that decides them, so
// that a line drawn again (the dial redraws the same hands on every tick of a second) is filled
// from its runs instead of being rasterised again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace hv {

class LineSpanCache {
public:
    // The rounded end points, the pen width and the surface's size: the same key always gives
    // the same pixels. The far end comes first: lines from one centre differ there.
    struct Key {
        long long x1 = 0, y1 = 0, x0 = 0, y0 = 0;
        int width = 0, surfaceWidth = 0, surfaceHeight = 0;
        bool operator==(const Key&) const = default;
    };
    // Pixels `offset` to `offset + count - 1` of the surface's row-major storage.
    struct Run {
        std::int32_t offset;
        std::int32_t count;
    };

    LineSpanCache() = default;
    // A copy starts empty: the runs are a memo of the drawing, not part of the picture.
    LineSpanCache(const LineSpanCache&) {}
    LineSpanCache& operator=(const LineSpanCache&) {
        entries_.reset();
        return *this;
    }

    // The runs kept for `key`, or nullptr.
    const std::vector<Run>* find(const Key& key);
    // An empty list to fill for `key`, in place of the entry used least recently.
    std::vector<Run>& insert(const Key& key);
    // Working rows for the rasteriser, kept to spare it an allocation a line.
    std::vector<int>& scratch();

private:
    static constexpr int kEntries = 16;  // a dial frame draws nine lines
    struct Entry {
        Key key;
        std::vector<Run> runs;
        std::uint32_t lastUse = 0;
        bool valid = false;
    };
    std::unique_ptr<std::array<Entry, kEntries>> entries_;
    std::vector<int> scratch_;
    std::uint32_t clock_ = 0;
    int next_ = 0;  // where the next look-up starts: lines tend to come in the same order
};

}  // namespace hv
