// Internal to the picture decoders: the size check every decoder makes
// before it allocates, one entry per format, and the bitmap part shared by
// BMP files and icons.
#pragma once

#include "platform/picture/bytes.h"
#include "platform/picture/picture.h"

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace platform::picture::detail {

// True for a picture size within max_side and max_pixels (both sides > 0).
inline bool size_ok(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= max_side && height <= max_side &&
           width <= max_pixels / height;
}

// A transparent Format_ARGB32 image, or a null image when the size is out
// of bounds or the memory cannot be had.
inline QImage new_image(int64_t width, int64_t height) {
    if (!size_ok(width, height))
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    if (!image.isNull())
        image.fill(0u);
    return image;
}

QImage decode_bmp(Bytes file);
QImage decode_jpeg(Bytes file);
// PNG with its alpha kept (not blended): icons embed such images.
QImage decode_png_rgba(Bytes file);
// Every pixel blended over back_color by its alpha; the result is opaque.
QImage decode_png(Bytes file, uint32_t back_color);
QImage decode_icon(Bytes file);  // icons and cursors alike
QImage decode_gif(Bytes file);
QImage decode_pcx(Bytes file);

// A device-independent bitmap as BMP files and icons hold it: header,
// colour table, pixel rows.
struct DibHeader {
    int64_t width = 0;
    int64_t height = 0;          // as stored: negative means rows run top-down
    int bits = 0;                // bits per pixel
    uint32_t compression = 0;    // 0 plain, 3 bit fields
    uint32_t colors_used = 0;
    int palette_entry_size = 4;  // 3 after the 12-byte core header
    uint32_t masks[4] = {};      // red, green, blue, alpha for bit fields
    uint64_t end = 0;            // offset of what follows the header (and its masks)
};

// Reads and allow-lists the header at the start of `dib`: plain 1, 4, 8, 24
// or 32 bits per pixel, or 32 with bit fields. False for anything else.
bool read_dib_header(Bytes dib, DibHeader& header);

// Bytes per stored pixel row (rows are padded to four bytes).
inline uint64_t dib_stride(int64_t width, int bits) {
    return ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bits) + 31) / 32) * 4;
}

// Converts the pixel rows at `pixels` into image (the caller has checked
// that all rows lie inside the file); the row order follows top_down.
// Palette indices beyond the `palette_count` entries read give black.
// Pixels come out opaque, except that 32-bit pixels keep their alpha byte
// (bit fields: their alpha mask, none = 0) when keep_alpha is set.
void draw_dib_rows(const DibHeader& header, Bytes palette, int palette_count,
                   const unsigned char* pixels, bool top_down, bool keep_alpha, QImage& image);

}  // namespace platform::picture::detail
