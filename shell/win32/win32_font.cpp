// Dial text from the system's "ＭＳ Ｐゴシック": each string is drawn black on white into a
// small DIB without antialiasing, and its black pixels are set on the surface in the wanted
// colour, so the background between the glyphs stays as it was.
#include "shell/win32/win32_font.h"

#include <algorithm>
#include <cstring>

namespace hv::win32 {

namespace {

int CALLBACK NoteFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;  // one is enough
}

}  // namespace

bool DialFontInstalled() {
    LOGFONTA lf{};
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::memcpy(lf.lfFaceName, kDialFontFace, sizeof kDialFontFace);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExA(dc, &lf, NoteFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

GdiFont::GdiFont(int pixelHeight) {
    dc_ = CreateCompatibleDC(nullptr);
    font_ = CreateFontA(-pixelHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, kDialFontFace);
    previous_ = SelectObject(dc_, font_);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc_, &tm);
    height_ = tm.tmHeight;
}

GdiFont::~GdiFont() {
    cell_.release();
    if (dc_ && previous_) SelectObject(dc_, previous_);
    if (font_) DeleteObject(font_);
    if (dc_) DeleteDC(dc_);
}

int GdiFont::measure(std::string_view text) const {
    SIZE size{};
    GetTextExtentPoint32A(dc_, text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int GdiFont::draw(Surface& s, int x, int y, std::string_view text, Colour colour) const {
    const int w = measure(text);
    if (text.empty() || w <= 0 || height_ <= 0) return std::max(w, 0);
    // Nothing of the text can land on the surface: only the advance matters.
    if (x >= s.width() || y >= s.height() || x + w <= 0 || y + height_ <= 0) return w;
    if (!cell_.ensure(std::max(w, cell_.width), std::max(height_, cell_.height))) return w;

    HGDIOBJ oldFont = SelectObject(cell_.dc, font_);
    PatBlt(cell_.dc, 0, 0, cell_.width, cell_.height, WHITENESS);
    SetBkMode(cell_.dc, TRANSPARENT);
    SetTextColor(cell_.dc, RGB(0, 0, 0));
    SetTextAlign(cell_.dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutA(cell_.dc, 0, 0, text.data(), static_cast<int>(text.size()));
    GdiFlush();
    SelectObject(cell_.dc, oldFont);

    // Clip to the surface, then stamp the glyph pixels.
    const int x0 = std::max(0, -x), y0 = std::max(0, -y);
    const int x1 = std::min(w, s.width() - x), y1 = std::min(height_, s.height() - y);
    const Colour c = colour & kRgbMask;
    for (int row = y0; row < y1; ++row) {
        const std::uint32_t* src = cell_.bits + static_cast<std::size_t>(row) * cell_.width;
        Colour* out = s.row(y + row) + x;
        for (int col = x0; col < x1; ++col)
            if ((src[col] & kRgbMask) != kRgbMask) out[col] = c;
    }
    return w;
}

const Font* Win32Platform::dialFont(int points) {
    if (!st_.fontChecked) {
        st_.fontChecked = true;
        st_.fontAvailable = DialFontInstalled();
    }
    // Without the face the system would substitute another; the built-in font is closer.
    if (!st_.fontAvailable || points <= 0) return nullptr;
    auto& font = st_.fonts[points];
    if (!font) font = std::make_unique<GdiFont>(MulDiv(points, dpiY(), 72));
    return font.get();
}

}  // namespace hv::win32
