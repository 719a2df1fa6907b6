// Recognition of a picture file by its first eight bytes.
#include "platform/picture/picture.h"

namespace platform::picture {

Kind sniff(const unsigned char* data, size_t size) {
    // Fewer than eight bytes is no picture, even where a test below reads fewer bytes.
    if (data == nullptr || size < 8)
        return Kind::none;
    const unsigned char* b = data;
    // The first match wins, so the tests' order decides between overlapping patterns.
    if (b[0] == 0x42 && b[1] == 0x4D)
        return Kind::bmp;
    if (b[0] == 0xFF && b[1] == 0xD8)
        return Kind::jpeg;
    if (b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47)
        return Kind::png;
    // Bytes 4 and 5 as a little-endian count; a count of zero is neither icon nor cursor.
    const unsigned count = b[4] | (b[5] << 8);
    if (b[0] == 0 && b[1] == 0 && b[3] == 0 && count > 0) {
        if (b[2] == 1)
            return Kind::icon;
        if (b[2] == 2)
            return Kind::cursor;
    }
    if (b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' && (b[4] == '7' || b[4] == '9') &&
        b[5] == 'a')
        return Kind::gif;
    // Byte 3 is the bits per pixel that decode_pcx reads: 8 takes byte 1 up to 5, while 1 takes
    // only byte 1 equal to 3.
    if (b[0] == 0x0A && b[2] == 1) {
        if (b[1] <= 5 && b[3] == 8)
            return Kind::pcx8;
        if (b[1] == 3 && b[3] == 1)
            return Kind::pcx1;
    }
    return Kind::none;
}

}  // namespace platform::picture
