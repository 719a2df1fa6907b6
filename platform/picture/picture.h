// Picture files held in memory: recognition by the first eight bytes and
// decoding into an ARGB image for the drawing panel.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>

namespace platform::picture {

enum class Kind { none, bmp, jpeg, png, icon, cursor, gif, pcx8, pcx1 };

// The kind of picture, decided by the first eight bytes alone; fewer than
// eight bytes are no picture.
Kind sniff(const unsigned char* data, size_t size);

// Largest picture accepted, in pixels (width x height) and per side.
constexpr int64_t max_pixels = 40'000'000;
constexpr int max_side = 32'768;

// How many bytes of a file of this kind are read at most (file_limits.cpp
// gives the figures and their reasons). A longer file is no picture of its
// kind, except where first_part_enough() says the picture shown always lies
// within that many bytes: then only that first part is read.
uint64_t read_limit(Kind kind);
bool first_part_enough(Kind kind);

// Decodes a whole picture file into a QImage of Format_ARGB32. A null image
// means no picture (unrecognised, malformed, truncated or too large); a
// decoder never crashes and never allocates before checking sizes.
// PNG pixels come out blended over `back_color` (0x00BBGGRR) and opaque;
// transparent pixels of icons, cursors and GIFs have alpha 0.
QImage decode(const unsigned char* data, size_t size, uint32_t back_color);

}  // namespace platform::picture
