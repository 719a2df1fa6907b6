// PNG through libpng's simplified API. The simplified API reports errors
// and warnings in the png_image itself, so nothing reaches stderr.
#include "platform/picture/decoders.h"

#include <png.h>

namespace platform::picture::detail {

QImage decode_png_rgba(Bytes file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data, file.size))
        return {};
    // QImage::Format_ARGB32 is one 32-bit word per pixel: B, G, R, A in
    // memory on little-endian machines.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png.format = PNG_FORMAT_BGRA;
#else
    png.format = PNG_FORMAT_ARGB;
#endif
    QImage image = new_image(png.width, png.height);
    if (image.isNull()) {
        png_image_free(&png);
        return {};
    }
    // 8-bit output is sRGB with straight (not premultiplied) alpha.
    if (!png_image_finish_read(&png, nullptr, image.bits(), image.bytesPerLine(), nullptr)) {
        png_image_free(&png);
        return {};
    }
    png_image_free(&png);
    return image;
}

QImage decode_png(Bytes file, uint32_t back_color) {
    QImage image = decode_png_rgba(file);
    if (image.isNull())
        return image;
    const int back[3] = {int(back_color & 0xFF), int((back_color >> 8) & 0xFF),
                         int((back_color >> 16) & 0xFF)};
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int a = qAlpha(p);
            const int front[3] = {qRed(p), qGreen(p), qBlue(p)};
            int out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = (front[c] * a + back[c] * (255 - a) + 127) / 255;
            line[x] = qRgb(out[0], out[1], out[2]);
        }
    }
    return image;
}

}  // namespace platform::picture::detail
