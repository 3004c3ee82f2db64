// Glyphs for text printed on the dial from the system's Japanese proportional Gothic font,
// rendered by GDI without antialiasing and stamped as solid pixels.
#pragma once

#include "shell/win32/win32_platform.h"

namespace hv::win32 {

class GdiFont final : public Font {
public:
    // `pixelHeight` is the character height (the font's em) in pixels.
    explicit GdiFont(int pixelHeight);
    ~GdiFont() override;
    GdiFont(const GdiFont&) = delete;
    GdiFont& operator=(const GdiFont&) = delete;

    int draw(Surface& s, int x, int y, std::string_view text, Colour colour) const override;
    int measure(std::string_view text) const override;
    int height() const override { return height_; }

private:
    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    int height_ = 0;
    mutable Dib cell_;
};

// The face name in Shift-JIS bytes: "ＭＳ Ｐゴシック".
inline constexpr char kDialFontFace[] = "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";

// Whether the system has that face with the Shift-JIS character set.
bool DialFontInstalled();

}  // namespace hv::win32
