// Decoding dispatch: the kind found by sniff() picks the decoder.
#include "platform/picture/decoders.h"

namespace platform::picture {

QImage decode(const unsigned char* data, size_t size, uint32_t back_color) {
    const detail::Bytes file{data, size};
    QImage image;
    // The sniffed kind picks the decoder; icons and cursors share one, as do both PCX kinds, and
    // an unrecognised kind yields a null image.
    switch (sniff(data, size)) {
    case Kind::none: return {};
    case Kind::bmp: image = detail::decode_bmp(file); break;
    case Kind::jpeg: image = detail::decode_jpeg(file); break;
    case Kind::png: image = detail::decode_png(file, back_color); break;
    case Kind::icon:
    case Kind::cursor: image = detail::decode_icon(file); break;
    case Kind::gif: image = detail::decode_gif(file); break;
    case Kind::pcx8:
    case Kind::pcx1: image = detail::decode_pcx(file); break;
    }
    // Callers thus get either a null image or a Format_ARGB32 one; a decoder returning any other
    // format counts as a failure.
    if (image.isNull() || image.format() != QImage::Format_ARGB32)
        return {};
    return image;
}

}  // namespace platform::picture
