// JPEG through libjpeg. The library's default error handler ends the
// process and its messages go to stderr, so both are replaced: an error
// jumps back out of the decoder, messages are dropped.
#include "platform/picture/decoders.h"

#include <csetjmp>
#include <memory>
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

namespace platform::picture::detail {
namespace {

// A progressive file may hold any number of scans, each one a pass over
// the whole picture; real files have about ten.
constexpr int max_scans = 100;
// Working memory libjpeg may take (a progressive picture keeps all its
// coefficients: two bytes per sample).
constexpr long max_memory = 512L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void fail(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings: coded data that ends before the picture does (the file ends,
// or a marker comes early) is an error: such a file is truncated, and
// libjpeg would otherwise make up the missing rows, so that a few bytes
// could claim a huge picture. Other warnings, such as stray bytes between
// markers, are ignored.
void on_message(j_common_ptr cinfo, int level) {
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        fail(cinfo);
}

void no_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > max_scans)
        fail(cinfo);
}

// Everything the decoder touches lives here, outside the frame that calls
// setjmp, so nothing needs to survive a longjmp in a register.
struct Job {
    jpeg_decompress_struct cinfo{};
    ErrorManager error{};
    jpeg_progress_mgr progress{};
    QImage image;
};

void convert_row(const j_decompress_ptr cinfo, const JSAMPLE* src, QRgb* dst) {
    const JDIMENSION width = cinfo->output_width;
    switch (cinfo->out_color_space) {
    case JCS_GRAYSCALE:
        for (JDIMENSION x = 0; x < width; ++x)
            dst[x] = qRgb(src[x], src[x], src[x]);
        break;
    case JCS_CMYK:
        // Files with the Adobe marker store CMYK inverted.
        for (JDIMENSION x = 0; x < width; ++x) {
            const JSAMPLE* p = src + 4 * x;
            int c = p[0], m = p[1], y = p[2], k = p[3];
            if (!cinfo->saw_Adobe_marker) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            dst[x] = qRgb(c * k / 255, m * k / 255, y * k / 255);
        }
        break;
    default:
        for (JDIMENSION x = 0; x < width; ++x)
            dst[x] = qRgb(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
        break;
    }
}

bool run(Job* job, Bytes file) {
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->error.jump))
        return false;
    jpeg_create_decompress(cinfo);
    cinfo->progress = &job->progress;
    cinfo->mem->max_memory_to_use = max_memory;
    jpeg_mem_src(cinfo, file.data, static_cast<unsigned long>(file.size));
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (!size_ok(cinfo->image_width, cinfo->image_height))
        return false;
    int components = 3;
    switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
        cinfo->out_color_space = JCS_GRAYSCALE;
        components = 1;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        cinfo->out_color_space = JCS_CMYK;
        components = 4;
        break;
    default: cinfo->out_color_space = JCS_RGB; break;
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != components || cinfo->output_width != cinfo->image_width ||
        cinfo->output_height != cinfo->image_height)
        return false;
    job->image = new_image(cinfo->output_width, cinfo->output_height);
    if (job->image.isNull())
        return false;
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * components, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, row, 1) != 1)
            return false;
        convert_row(cinfo, row[0], reinterpret_cast<QRgb*>(job->image.scanLine(static_cast<int>(y))));
    }
    // All rows are in; what follows them (up to the end marker) is not needed.
    return true;
}

}  // namespace

QImage decode_jpeg(Bytes file) {
    auto job = std::make_unique<Job>();
    job->cinfo.err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = fail;
    job->error.pub.emit_message = on_message;
    job->error.pub.output_message = no_output;
    job->progress.progress_monitor = on_progress;
    const bool ok = run(job.get(), file);
    jpeg_destroy_decompress(&job->cinfo);
    if (!ok)
        return {};
    return std::move(job->image);
}

}  // namespace platform::picture::detail
