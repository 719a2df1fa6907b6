// Reading picture files.
#pragma once

#include "platform/text.h"

namespace platform {

// The content of a picture file, or empty bytes (no picture). The path is a
// name as the file dialog gives it (name_text: GBK, with any character
// outside GBK kept), so every file the dialog can pick opens. Only regular
// files are read. The first eight bytes decide the kind (picture::sniff):
// a file of no known kind is refused after those eight, a file longer than
// picture::read_limit of its kind from its size, before more is read. Of a
// kind whose first part is enough, no more than that part is read.
Bytes read_picture_file(const Text& path);

// As read_picture_file, for a file open at `fd`, read from its present
// position on; the descriptor stays open (its position shows how much was read).
Bytes read_picture_from(int fd);

}  // namespace platform
