// PCX pictures of one plane: 8 bits per pixel with the 256-colour palette
// at the end of the file, or 1 bit per pixel in black (0) and white (1).
//
// The 128-byte header gives the picture's corners and the stored bytes per
// row. The rows are run-length coded as one stream: a byte of 0xC0 or more
// repeats the byte after it (low six bits) times, any other byte stands for
// itself. Runs may cross rows; every run is clamped to the row buffer. Data
// that ends before the last row, or a run that reaches past it, makes the
// file no picture.
#include "platform/picture/decoders.h"

#include <cstring>
#include <vector>

namespace platform::picture::detail {
namespace {

constexpr size_t header_size = 128;
constexpr size_t palette_size = 1 + 768;  // marker byte 0x0C, then 256 x RGB
constexpr unsigned char palette_marker = 0x0C;

class RunReader {
public:
    explicit RunReader(Bytes data) : data_(data) {}

    // Fills the whole row; false when the data ends first.
    bool fill(unsigned char* row, size_t size) {
        size_t at = 0;
        while (at < size) {
            if (run_ > 0) {
                const size_t n = run_ < size - at ? run_ : size - at;
                std::memset(row + at, value_, n);
                at += n;
                run_ -= n;
                continue;
            }
            if (position_ >= data_.size)
                return false;
            const unsigned char byte = data_.u8(position_++);
            if (byte >= 0xC0) {
                if (position_ >= data_.size)
                    return false;
                run_ = byte & 0x3F;
                value_ = data_.u8(position_++);
            } else {
                row[at++] = byte;
            }
        }
        return true;
    }
    // True when a run goes on past the rows read.
    bool overrun() const { return run_ > 0; }

private:
    Bytes data_;
    size_t position_ = 0;
    size_t run_ = 0;
    unsigned char value_ = 0;
};

}  // namespace

QImage decode_pcx(Bytes file) {
    if (!file.has(0, header_size))
        return {};
    const int bits = file.u8(3);
    const int planes = file.u8(65);
    const int xmin = file.u16(4), ymin = file.u16(6), xmax = file.u16(8), ymax = file.u16(10);
    const size_t bytes_per_line = file.u16(66);
    if ((bits != 8 && bits != 1) || planes != 1 || xmax < xmin || ymax < ymin)
        return {};
    const int64_t width = int64_t(xmax) - xmin + 1;
    const int64_t height = int64_t(ymax) - ymin + 1;
    if (!size_ok(width, height))
        return {};
    const uint64_t needed = bits == 8 ? uint64_t(width) : (uint64_t(width) + 7) / 8;
    if (bytes_per_line < needed)
        return {};

    // Colours: the palette ends the file of an 8-bit picture.
    QRgb colors[256];
    size_t data_end = file.size;
    if (bits == 8) {
        if (file.size < header_size + palette_size)
            return {};
        data_end = file.size - palette_size;
        if (file.u8(data_end) != palette_marker)
            return {};
        for (int i = 0; i < 256; ++i) {
            const size_t p = data_end + 1 + 3 * size_t(i);
            colors[i] = qRgb(file.u8(p), file.u8(p + 1), file.u8(p + 2));
        }
    } else {
        colors[0] = qRgb(0, 0, 0);
        colors[1] = qRgb(255, 255, 255);
    }

    // Two bytes of coded data give at most 63 bytes of rows: data too short
    // for the rows is refused before the picture is allocated.
    const Bytes data = file.first(data_end).from(header_size);
    if (bytes_per_line * static_cast<uint64_t>(height) > uint64_t(data.size) * 32)
        return {};

    QImage image = new_image(width, height);
    if (image.isNull())
        return {};
    std::vector<unsigned char> row(bytes_per_line);
    RunReader reader(data);
    for (int y = 0; y < image.height(); ++y) {
        if (!reader.fill(row.data(), row.size()))
            return {};
        auto* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            dst[x] = bits == 8 ? colors[row[size_t(x)]] : colors[(row[size_t(x) >> 3] >> (7 - (x & 7))) & 1];
    }
    if (reader.overrun())
        return {};
    return image;
}

}  // namespace platform::picture::detail
