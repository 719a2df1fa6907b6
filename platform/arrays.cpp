/*
 * Fatal errors of the 1-based arrays: an index out of range, or an allocation that fails.
 */
#include "platform/arrays.h"

#include <cstdio>
#include <new>

#include "platform/runtime.h"

namespace platform {

void array_index_below_one() { fatal_error(ansi("数组成员引用下标必须大于等于1")); }

void array_index_beyond_bound() { fatal_error(ansi("数组成员引用下标超出定义范围")); }

std::vector<int32_t> allocate_zeroed(size_t count) {
    try {
        return std::vector<int32_t>(count, 0);
    } catch (const std::bad_alloc&) {
        char message[64];
        // %zu prints the size_t byte count whole: 1000 elements give "4000".
        std::snprintf(message, sizeof message, "%zu", count * sizeof(int32_t));
        fatal_error(ansi("分配 ") + message + ansi(" 字节内存失败!"));
    }
}

}  // namespace platform
