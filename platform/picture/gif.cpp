// GIF (87a and 89a) through giflib, read record by record so that only the
// first image is decoded and its size is checked before anything is
// allocated for it. The image is placed on the logical screen at its
// offset; the rest of the screen and the image's transparent colour (from
// a graphic control extension before the image) stay transparent.
#include "platform/picture/decoders.h"

#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform::picture::detail {
namespace {

struct Source {
    Bytes file;
    size_t position = 0;
};

int read_source(GifFileType* gif, GifByteType* buffer, int wanted) {
    auto* source = static_cast<Source*>(gif->UserData);
    if (wanted <= 0)
        return 0;
    const size_t left = source->file.size - source->position;
    const size_t count = static_cast<size_t>(wanted) < left ? static_cast<size_t>(wanted) : left;
    std::memcpy(buffer, source->file.data + source->position, count);
    source->position += count;
    return static_cast<int>(count);
}

struct Closer {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Reads one extension record with all its sub-blocks; a graphic control
// extension sets the transparent colour index.
bool read_extension(GifFileType* gif, int& transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
        return false;
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock control{};
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            transparent = control.TransparentColor;
    }
    while (block != nullptr)
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
            return false;
    return true;
}

QImage read_first_image(GifFileType* gif) {
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return {};
        if (record == EXTENSION_RECORD_TYPE) {
            if (!read_extension(gif, transparent))
                return {};
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            return {};  // the end, or an unknown record, before any image
        break;
    }
    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return {};

    const GifImageDesc& frame = gif->Image;
    if (!size_ok(frame.Width, frame.Height) || frame.Left < 0 || frame.Top < 0)
        return {};
    // A logical screen of zero width or height takes the image's extent.
    int64_t width = gif->SWidth;
    int64_t height = gif->SHeight;
    if (width <= 0 || height <= 0) {
        width = int64_t(frame.Left) + frame.Width;
        height = int64_t(frame.Top) + frame.Height;
    }
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
        return {};
    QImage image = new_image(width, height);
    if (image.isNull())
        return {};

    std::vector<GifPixelType> line(static_cast<size_t>(frame.Width));
    // Interlaced rows come in four passes: every 8th row from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    static const int pass_start[4] = {0, 4, 2, 1};
    static const int pass_step[4] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = frame.Interlace ? pass_start[pass] : 0;
        const int step = frame.Interlace ? pass_step[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return {};
            const int64_t y = int64_t(frame.Top) + row;
            if (y >= height)
                continue;
            auto* dst = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
            for (int x = 0; x < frame.Width; ++x) {
                const int64_t cx = int64_t(frame.Left) + x;
                if (cx >= width)
                    break;
                const int index = line[static_cast<size_t>(x)];
                if (index == transparent)
                    continue;
                if (index < map->ColorCount) {
                    const GifColorType& c = map->Colors[index];
                    dst[cx] = qRgb(c.Red, c.Green, c.Blue);
                } else {
                    dst[cx] = qRgb(0, 0, 0);  // outside the colour map
                }
            }
        }
    }
    return image;
}

}  // namespace

QImage decode_gif(Bytes file) {
    Source source{file, 0};
    int error = 0;
    std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&source, read_source, &error));
    if (!gif)
        return {};
    return read_first_image(gif.get());
}

}  // namespace platform::picture::detail
