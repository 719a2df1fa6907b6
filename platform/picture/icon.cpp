// Icons and cursors: a directory of images, of which one is shown. Its data
// is either a whole PNG file or a bitmap of twice the picture's height: the
// colour rows, then a one-bit mask where a set bit marks a transparent pixel.
#include "platform/picture/decoders.h"

namespace platform::picture::detail {
namespace {

constexpr size_t directory_header_size = 6;
constexpr size_t entry_size = 16;
constexpr unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// The image shown: the first one 32 pixels wide (width byte 32) with more
// than 15 colours (a colour-count byte above 15; the byte is 0 for 256 or
// more colours, so those never qualify), else the last one.
size_t choose_entry(Bytes file, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = directory_header_size + i * entry_size;
        if (file.u8(entry) == 32 && file.u8(entry + 2) > 15)
            return i;
    }
    return count - 1;
}

bool starts_with_png(Bytes data) {
    if (!data.has(0, sizeof png_signature))
        return false;
    for (size_t i = 0; i < sizeof png_signature; ++i)
        if (data.u8(i) != png_signature[i])
            return false;
    return true;
}

QImage decode_icon_bitmap(Bytes dib) {
    DibHeader h;
    if (!read_dib_header(dib, h) || h.height <= 0)
        return {};
    const int64_t width = h.width;
    const int64_t height = h.height / 2;  // colour rows and mask rows
    if (!size_ok(width, height))
        return {};

    // Colour table, colour rows and mask rows follow each other.
    uint64_t table_count = h.colors_used;
    if (table_count == 0 && h.bits <= 8)
        table_count = 1u << h.bits;
    const uint64_t table_bytes = table_count * static_cast<uint64_t>(h.palette_entry_size);
    const uint64_t colors_at = h.end + table_bytes;
    const uint64_t colors_size = dib_stride(width, h.bits) * static_cast<uint64_t>(height);
    const uint64_t mask_at = colors_at + colors_size;
    const uint64_t mask_stride = dib_stride(width, 1);
    const uint64_t mask_size = mask_stride * static_cast<uint64_t>(height);
    if (!dib.has(colors_at, colors_size))
        return {};
    const bool has_mask = dib.has(mask_at, mask_size);
    if (!has_mask && h.bits != 32)
        return {};

    QImage image = new_image(width, height);
    if (image.isNull())
        return {};
    const int palette_count = h.bits <= 8 ? static_cast<int>(table_count < 256 ? table_count : 256) : 0;
    draw_dib_rows(h, dib.from(h.end).first(table_bytes), palette_count, dib.data + colors_at, false,
                  true, image);

    // 32-bit pixels carry their own alpha; when it is zero throughout, the
    // mask decides as for the other depths.
    bool any_alpha = false;
    if (h.bits == 32) {
        for (int y = 0; y < image.height() && !any_alpha; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) != 0) {
                    any_alpha = true;
                    break;
                }
        }
    }
    if (any_alpha)
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const unsigned char* mask =
            has_mask ? dib.data + mask_at + mask_stride * static_cast<uint64_t>(image.height() - 1 - y)
                     : nullptr;
        for (int x = 0; x < image.width(); ++x) {
            const bool transparent = mask && ((mask[x >> 3] >> (7 - (x & 7))) & 1);
            line[x] = transparent ? 0u : (line[x] | 0xFF000000u);
        }
    }
    return image;
}

}  // namespace

QImage decode_icon(Bytes file) {
    if (!file.has(0, directory_header_size))
        return {};
    const size_t count = file.u16(4);
    if (count == 0 || !file.has(directory_header_size, count * entry_size))
        return {};
    const size_t entry = directory_header_size + choose_entry(file, count) * entry_size;
    const uint64_t size = file.u32(entry + 8);
    const uint64_t offset = file.u32(entry + 12);
    if (!file.has(offset, size))
        return {};
    const Bytes data = file.from(offset).first(size);
    if (starts_with_png(data))
        return decode_png_rgba(data);
    return decode_icon_bitmap(data);
}

}  // namespace platform::picture::detail
