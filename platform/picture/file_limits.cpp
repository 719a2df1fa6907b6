// The most of a picture file that is read. A file is no larger than the
// biggest picture the decoders accept (max_pixels) takes in its kind's least
// compact coding, plus room for headers, colour tables and metadata; a longer
// file is nothing a picture writer makes, so it is refused from its size,
// before it is read into memory.
//
//   BMP         4 bytes a pixel: 32 bits is the deepest row format decoded.
//   PCX         2 bytes a pixel: at worst every byte of a row takes a run
//               of two bytes (one plane of at most 8 bits).
//   GIF         3 bytes a pixel: one code of at most 12 bits per pixel, with
//               room for a clear code after each. Only the first image is
//               shown, so of a longer file (more images) this much is read.
//   PNG, icon,  9 bytes a pixel: 16-bit RGBA takes 8, plus a filter byte per
//   cursor      row and deflate's framing of stored blocks; icons and cursors
//               may hold a PNG.
//   JPEG        16 bytes a pixel: noise at quality 100 in four full-size
//               components takes about 6.3 bytes a pixel with libjpeg's
//               standard tables; the rest is margin for unusual encoders.
//
// Each kind adds 64 MiB for everything around the pixels. At 40 million
// pixels the limits are 227 MB (BMP), 147 MB (PCX), 187 MB (GIF), 427 MB
// (PNG, icon, cursor) and 707 MB (JPEG).
#include "platform/picture/picture.h"

namespace platform::picture {

namespace {
constexpr uint64_t around_pixels = uint64_t{64} << 20;

constexpr uint64_t limit_at(uint64_t bytes_per_pixel) {
    return bytes_per_pixel * static_cast<uint64_t>(max_pixels) + around_pixels;
}
}  // namespace

uint64_t read_limit(Kind kind) {
    switch (kind) {
    case Kind::none: return 0;
    case Kind::bmp: return limit_at(4);
    case Kind::pcx8:
    case Kind::pcx1: return limit_at(2);
    case Kind::gif: return limit_at(3);
    case Kind::png:
    case Kind::icon:
    case Kind::cursor: return limit_at(9);
    case Kind::jpeg: return limit_at(16);
    }
    return 0;
}

bool first_part_enough(Kind kind) { return kind == Kind::gif; }

}  // namespace platform::picture
