// Fuzz target for the picture decoders: any bytes go through recognition
// and decoding; a decoded picture must be a valid ARGB32 image within the
// size caps, and every pixel of it must be readable.
#include "platform/picture/picture.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::picture;
    const Kind kind = sniff(data, size);
    const QImage image = decode(data, size, 0x00336699);
    if (image.isNull())
        return 0;
    if (kind == Kind::none || image.format() != QImage::Format_ARGB32 || image.width() <= 0 ||
        image.height() <= 0 || image.width() > max_side || image.height() > max_side ||
        int64_t(image.width()) * image.height() > max_pixels)
        std::abort();
    uint32_t sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            sum += line[x];
    }
    // PNG comes out opaque.
    if (kind == Kind::png && qAlpha(image.pixel(0, 0)) != 255)
        std::abort();
    volatile uint32_t keep = sum;
    (void)keep;
    return 0;
}
