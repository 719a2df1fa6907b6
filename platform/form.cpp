/*
 * Builds a named font spec; its weight keeps the default of 400.
 */
#include "platform/form.h"

namespace platform {

FontSpec font(const char* face_utf8, int pixel_height) {
    FontSpec spec;
    spec.named = true;
    spec.face = face_utf8;
    spec.pixel_height = pixel_height;
    return spec;
}

}  // namespace platform
