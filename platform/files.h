// Reading whole files.
#pragma once

#include "platform/text.h"

namespace platform {

// The whole content of the file; empty when it cannot be opened or read (or
// is empty). The path is a name as the file dialog gives it (name_text: GBK,
// with any character outside GBK kept), so every file the dialog can pick opens.
Bytes read_file_bytes(const Text& path);

}  // namespace platform
