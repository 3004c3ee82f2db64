// Off-screen and visible rasters with their drawing state, and the raster operations, lines and
// text everything on screen is composed with. Every public call clips on entry: nothing can read
// or write outside a surface. Rectangles are half-open: (x, y, w, h) covers x..x+w-1, y..y+h-1.
//
// A surface has a device scale S (1 or 2): it holds S x S device pixels for each of the
// program's logical pixels. The drawing calls (Blit, MaskedSprite, Line, Print, pictures) take
// logical coordinates and draw at the surface's scale: points, rectangles and pens times S,
// MergeCopy's 8 x 8 pattern laid on in S x S blocks, text from glyphs made for S. width(),
// height(), row(), at() and set() are the device pixels. At S = 1 the two are the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/line_spans.h"

namespace hv {

// 24-bit RGB as 0x00RRGGBB. The top byte is always 0 in stored pixels.
using Colour = std::uint32_t;
inline constexpr Colour kRgbMask = 0x00FFFFFFu;

// A decoded picture resource, top row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;        // width * height, row-major, top-down
    std::vector<Colour> palette;       // as stored in the bitmap (tests check it)
    std::vector<std::uint8_t> indices; // palette index per pixel, same order as pixels
    int bitsPerPixel = 0;
    int scale = 1;                     // device pixels to the logical pixel of the art it is
};
using PicturePtr = std::shared_ptr<const Picture>;

class Surface;

// Glyph source for Print. The built-in bitmap font serves every platform; a backend may supply
// the system font instead.
class Font {
public:
    virtual ~Font() = default;
    // Draws `text` with its cell's top-left at (x, y) in `colour`, touching only glyph pixels;
    // clips to the surface. Returns the advance in pixels.
    virtual int draw(Surface& s, int x, int y, std::string_view text, Colour colour) const = 0;
    virtual int measure(std::string_view text) const = 0;
    virtual int height() const = 0;
};

// The built-in proportional font at the given point size on a display of `twipsPerPixel`
// (15 at 96 dpi, 12 at 120 dpi), in device pixels for a surface of `scale` (2: glyphs drawn
// for twice the pixels, the same text twice as large, every advance exactly doubled). Valid for
// the life of the program.
const Font& BuiltinFont(int points, int twipsPerPixel, int scale = 1);

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Colour background, Colour foreground = 0x000000, bool autoSize = false);

    // Device pixels.
    int width() const { return width_; }
    int height() const { return height_; }
    // Device pixels to the logical pixel (1 or 2), and the size in logical pixels.
    int scale() const { return scale_; }
    int logicalWidth() const { return width_ / scale_; }
    int logicalHeight() const { return height_ / scale_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

    // Unchecked access for raster code; callers clip.
    Colour* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    const Colour* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
    // Checked access: outside reads give 0, outside writes do nothing.
    Colour at(int x, int y) const { return contains(x, y) ? row(y)[x] : 0; }
    void set(int x, int y, Colour c) { if (contains(x, y)) row(y)[x] = c & kRgbMask; }

    const std::vector<Colour>& pixels() const { return pixels_; }

    // New size in logical pixels; the whole content becomes the background colour.
    void resize(int width, int height);
    // New device scale (values other than 2 mean 1), keeping the logical size; the whole
    // content becomes the background colour (the picture, if set, is drawn again).
    void setScale(int scale);
    void fill(Colour c);

    Colour background = 0xFFFFFF;
    Colour foreground = 0x000000;
    int penWidth = 1;
    const Font* font = nullptr;  // nullptr: the built-in font at 8 points, 96 dpi
    int textX = 0;
    int textY = 0;
    bool autoSize = false;
    PicturePtr picture;
    // Runs of the lines drawn here lately (Line's memo; a copied surface starts without).
    LineSpanCache lineSpans;

private:
    int width_ = 0;
    int height_ = 0;
    int scale_ = 1;
    std::vector<Colour> pixels_;
};

enum class RasterOp : std::uint8_t {
    Copy,       // SRCCOPY     S
    Erase,      // SRCERASE    S AND NOT D
    Invert,     // SRCINVERT   S XOR D
    Paint,      // SRCPAINT    S OR D
    NotCopy,    // NOTSRCCOPY  NOT S
    MergeCopy,  // MERGECOPY   S AND P
};
// The GDI raster-operation code of each op (for the Windows oracle and the backend).
std::uint32_t GdiRop(RasterOp op);

// An 8 x 8 tile taken from a surface's top-left 8 x 8 logical pixels at the moment it is made.
struct Pattern {
    Colour cells[8][8] = {};
};
Pattern MakePattern(const Surface& s);

// The content becomes the background with the picture at (0, 0); an auto-size surface takes
// the picture's size. The picture stays set (ClearDrawing draws it again). Art of another scale
// than the surface's is drawn at the surface's (each pixel doubled, or every second taken).
void SetPicture(Surface& s, PicturePtr picture);
// Drops the picture; the whole content becomes the background colour.
void ClearPicture(Surface& s);
// Content becomes background (plus the picture, if set); text position back to (0, 0).
void ClearDrawing(Surface& s);

// Per pixel and per bit of the RGB value. Source and destination may be the same surface, with
// the same or an overlapping rectangle (the result is as if the source were read first).
// MergeCopy needs `pattern`, tiled with its origin at the destination's (0, 0). A source of
// another scale than the destination is read at the destination's (nearest pixel).
void Blit(Surface& dest, int dx, int dy, int w, int h, const Surface& src, int sx, int sy, RasterOp op,
          const Pattern* pattern = nullptr);

// The masked sprite: Erase from the mask at (mx, my), then Invert from the image at (ix, iy),
// both onto the same destination rectangle, in one pass: D = (M AND NOT D) XOR I. Where the
// mask is black the image replaces the destination; where mask and image are white it stays.
// The result is always exactly that of the two blits.
void MaskedSprite(Surface& dest, int dx, int dy, int w, int h, const Surface& mask, int mx, int my,
                  const Surface& image, int ix, int iy);

// A line from (x, y) to (x + dx, y + dy) with the surface's pen width; round ends for pens
// wider than 1, which are at least their width across at every step along the line and cover
// every pixel a narrower pen would. Without a colour the foreground colour is used. At scale S
// the pen is S times as wide, about the same centre line: the device pixels of each logical
// pixel a pen covers at 1x.
void Line(Surface& s, double x, double y, double dx, double dy);
void Line(Surface& s, double x, double y, double dx, double dy, Colour colour);

// Text at the text position (logical pixels) in the foreground colour; the background between
// glyphs stays. The text position advances along the line as printing does. The surface's font
// is in its device pixels (BuiltinFont(points, tpp, scale) for the built-in one).
void Print(Surface& s, std::string_view text);
// A number with one leading blank (its sign's place, '-' when negative) and one trailing blank.
void PrintNumber(Surface& s, long value);

}  // namespace hv
