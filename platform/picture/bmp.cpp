// BMP files and the device-independent bitmaps inside them (icons reuse the
// bitmap part). Plain rows of 1, 4, 8, 24 or 32 bits per pixel, and 32 bits
// with bit fields; compressed bitmaps are refused.
#include "platform/picture/decoders.h"

namespace platform::picture::detail {
namespace {

constexpr uint32_t plain = 0;       // uncompressed
constexpr uint32_t bit_fields = 3;  // uncompressed, channel masks given

// The file header ahead of the bitmap; only its pixel offset, at byte 10, is used.
constexpr size_t file_header_size = 14;
constexpr uint32_t core_header_size = 12;
constexpr uint32_t info_header_size = 40;
// Info headers claiming more bytes than this are refused.
constexpr uint32_t largest_header_size = 4096;

// One colour channel of a bit-fields pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;

    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask would keep the bit search below from ending; max stays 0, so value gives 0.
        if (mask == 0)
            return;
        while (((mask >> shift) & 1u) == 0)
            ++shift;
        max = mask >> shift;
    }
    int value(uint32_t pixel) const {
        if (max == 0)
            return 0;
        // Scales with rounding in 64 bits: a 5-bit field (max 31) holding 16 gives (16 * 255 + 15)
        // / 31 = 132.
        return static_cast<int>((static_cast<uint64_t>((pixel & mask) >> shift) * 255 + max / 2) / max);
    }
};

}  // namespace

// Tells the forms apart by their size field: 12 bytes for the core one with 16-bit sizes, 40 to
// 4096 for longer ones with signed 32-bit sizes.
bool read_dib_header(Bytes dib, DibHeader& h) {
    if (!dib.has(0, 4))
        return false;
    const uint32_t size = dib.u32(0);
    if (size == core_header_size) {
        if (!dib.has(0, core_header_size))
            return false;
        h.width = dib.u16(4);
        h.height = dib.u16(6);
        h.bits = dib.u16(10);
        // The core form has no compression field, so it counts as plain.
        h.compression = plain;
        h.colors_used = 0;
        h.palette_entry_size = 3;
        h.end = core_header_size;
    } else if (size >= info_header_size && size <= largest_header_size) {
        if (!dib.has(0, size))
            return false;
        h.width = dib.s32(4);
        h.height = dib.s32(8);
        h.bits = dib.u16(14);
        h.compression = dib.u32(16);
        h.colors_used = dib.u32(32);
        h.palette_entry_size = 4;
        h.end = size;
        if (h.compression == bit_fields) {
            // The masks stand inside the larger headers, after the 40-byte one.
            if (size >= info_header_size + 12) {
                for (int i = 0; i < 3; ++i)
                    h.masks[i] = dib.u32(info_header_size + 4 * i);
                if (size >= info_header_size + 16)
                    h.masks[3] = dib.u32(info_header_size + 12);
            } else {
                // A header of 40 to 51 bytes keeps its three masks right after it, so end moves
                // past them and the alpha mask stays 0.
                if (!dib.has(size, 12))
                    return false;
                for (int i = 0; i < 3; ++i)
                    h.masks[i] = dib.u32(size + 4 * i);
                h.end = size + 12;
            }
        }
    } else {
        return false;
    }
    if (h.width <= 0 || h.height == 0)
        return false;
    if (h.compression == plain)
        return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 24 || h.bits == 32;
    // Bit fields pass only at 32 bits per pixel; every other compression value is refused.
    return h.compression == bit_fields && h.bits == 32;
}

void draw_dib_rows(const DibHeader& h, Bytes palette, int palette_count,
                   const unsigned char* pixels, bool top_down, bool keep_alpha, QImage& image) {
    QRgb colors[256];
    for (QRgb& c : colors)
        c = qRgb(0, 0, 0);
    const int entry = h.palette_entry_size;
    // An entry is read only while it lies wholly inside palette, so a short table leaves the rest
    // black.
    for (int i = 0; i < palette_count && i < 256 && palette.has(uint64_t(i) * entry, entry); ++i) {
        const unsigned char* p = palette.data + i * entry;
        // Entries are stored blue, green, red; a fourth byte, when present, is ignored.
        colors[i] = qRgb(p[2], p[1], p[0]);
    }
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]), alpha(h.masks[3]);

    const int width = image.width();
    const int height = image.height();
    // Example: width 5 at 24 bits is 15 bytes, padded to a stride of 16.
    const uint64_t stride = dib_stride(width, h.bits);
    for (int row = 0; row < height; ++row) {
        const unsigned char* src = pixels + stride * static_cast<uint64_t>(row);
        // Bottom-up rows store the picture's last line first, so source row 0 lands on the bottom
        // scan line.
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(top_down ? row : height - 1 - row));
        for (int x = 0; x < width; ++x) {
            switch (h.bits) {
            // The leftmost pixel is the highest bit: pixel 9 is bit 6 of byte 1.
            case 1: dst[x] = colors[(src[x >> 3] >> (7 - (x & 7))) & 1]; break;
            case 4: dst[x] = colors[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F]; break;
            case 8: dst[x] = colors[src[x]]; break;
            case 24: {
                const unsigned char* p = src + 3 * static_cast<size_t>(x);
                dst[x] = qRgb(p[2], p[1], p[0]);
                break;
            }
            default: {  // 32
                const unsigned char* p = src + 4 * static_cast<size_t>(x);
                if (h.compression == bit_fields) {
                    const uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
                    dst[x] = qRgba(red.value(v), green.value(v), blue.value(v),
                                   keep_alpha ? alpha.value(v) : 255);
                } else {
                    dst[x] = qRgba(p[2], p[1], p[0], keep_alpha ? p[3] : 255);
                }
                break;
            }
            }
        }
    }
}

QImage decode_bmp(Bytes file) {
    if (!file.has(0, file_header_size))
        return {};
    const uint64_t pixel_offset = file.u32(10);
    DibHeader h;
    if (!read_dib_header(file.from(file_header_size), h))
        return {};
    const bool top_down = h.height < 0;
    const int64_t width = h.width;
    // The stored height is already 64 bits wide when negated, and size_ok then bounds both sides
    // before any offset is computed from them.
    const int64_t height = top_down ? -h.height : h.height;
    if (!size_ok(width, height))
        return {};

    // The pixel rows: after the header, and wholly inside the file (the last
    // row's padding may be missing).
    const uint64_t palette_start = file_header_size + h.end;
    const uint64_t stride = dib_stride(width, h.bits);
    // The last row needs only its pixel bytes: width 5 at 24 bits needs 15 of its 16-byte stride.
    const uint64_t last_row = (static_cast<uint64_t>(width) * h.bits + 7) / 8;
    if (pixel_offset < palette_start ||
        !file.has(pixel_offset, stride * static_cast<uint64_t>(height - 1) + last_row))
        return {};

    // The colour table lies between the header and the pixels.
    int palette_count = 0;
    if (h.bits <= 8) {
        // Example: 4 bits allow 16 entries; colors_used of 6 narrows this to 6, while 0 or 20
        // keeps 16.
        const uint64_t all = 1u << h.bits;
        uint64_t count = h.colors_used != 0 && h.colors_used < all ? h.colors_used : all;
        // pixel_offset was checked not to precede palette_start, so this difference cannot wrap.
        const uint64_t room = (pixel_offset - palette_start) / h.palette_entry_size;
        if (count > room)
            count = room;
        if (count == 0)
            return {};  // a colour-table bitmap without its colours
        palette_count = static_cast<int>(count);
    }

    QImage image = new_image(width, height);
    if (image.isNull())
        return {};
    // keep_alpha is false here, so 32-bit pixels come out opaque.
    draw_dib_rows(h, file.from(palette_start), palette_count, file.data + pixel_offset, top_down,
                  false, image);
    return image;
}

}  // namespace platform::picture::detail
