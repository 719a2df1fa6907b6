// Reading whole files.
#pragma once

#include "platform/text.h"

namespace platform {

// The whole content of the file; empty when it cannot be opened or read (or
// is empty). The path is GBK text, as the program holds it.
Bytes read_file_bytes(const Text& path);

}  // namespace platform
