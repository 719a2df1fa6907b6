// Internal to the picture decoders: a bounds-checked view of a file's bytes
// with little-endian readers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::picture::detail {

// A read-only view of bytes. Every access goes through has() first.
struct Bytes {
    const unsigned char* data = nullptr;
    size_t size = 0;

    // True when [offset, offset + count) lies inside the view.
    bool has(uint64_t offset, uint64_t count) const {
        return offset <= size && count <= size - offset;
    }
    // The part from offset on; empty when offset is past the end.
    Bytes from(uint64_t offset) const {
        if (offset >= size)
            return {data, 0};
        return {data + offset, size - static_cast<size_t>(offset)};
    }
    // The first `count` bytes (fewer when the view is shorter).
    Bytes first(uint64_t count) const { return {data, count < size ? static_cast<size_t>(count) : size}; }

    // Little-endian readers; the caller has checked has(offset, width).
    uint8_t u8(size_t offset) const { return data[offset]; }
    uint16_t u16(size_t offset) const {
        return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
    }
    uint32_t u32(size_t offset) const {
        return static_cast<uint32_t>(data[offset]) | (static_cast<uint32_t>(data[offset + 1]) << 8) |
               (static_cast<uint32_t>(data[offset + 2]) << 16) |
               (static_cast<uint32_t>(data[offset + 3]) << 24);
    }
    int32_t s32(size_t offset) const { return static_cast<int32_t>(u32(offset)); }
};

}  // namespace platform::picture::detail
