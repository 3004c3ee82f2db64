// Surface to PNG through libpng. libpng reports errors by longjmp, so nothing with a destructor
// may live between setjmp and the calls that can fail: the rows are prepared before it.
#include "tools/png/png_write.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace hv {

namespace {

void OnPngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    if (text) *text = message;
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

bool Fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// The libpng part, kept free of C++ objects with destructors (longjmp crosses it).
bool Encode(std::FILE* f, int width, int height, png_bytepp rows, std::string* message) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, rows);
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(const std::string& path, const Surface& s, std::string* error) {
    if (s.width() <= 0 || s.height() <= 0) return Fail(error, "cannot write " + path + ": the surface is empty");
    const std::size_t w = static_cast<std::size_t>(s.width());
    std::vector<png_byte> data(w * 3 * static_cast<std::size_t>(s.height()));
    std::vector<png_bytep> rows(static_cast<std::size_t>(s.height()));
    for (int y = 0; y < s.height(); ++y) {
        png_byte* out = data.data() + static_cast<std::size_t>(y) * w * 3;
        rows[static_cast<std::size_t>(y)] = out;
        const Colour* in = s.row(y);
        for (std::size_t x = 0; x < w; ++x) {
            out[3 * x] = static_cast<png_byte>((in[x] >> 16) & 0xFF);
            out[3 * x + 1] = static_cast<png_byte>((in[x] >> 8) & 0xFF);
            out[3 * x + 2] = static_cast<png_byte>(in[x] & 0xFF);
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return Fail(error, "cannot open " + path + " for writing");
    std::string message = "libpng failed";
    const bool encoded = Encode(f, s.width(), s.height(), rows.data(), &message);
    const bool closed = std::fclose(f) == 0;
    if (!encoded || !closed) {
        std::remove(path.c_str());
        return Fail(error, "cannot write " + path + ": " + (encoded ? std::string("write error") : message));
    }
    return true;
}

}  // namespace hv
