// Arrays of the runtime: 1-based and bound-checked. An index below 1 or
// beyond the bound is a fatal runtime error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace platform {

[[noreturn]] void array_index_below_one();
[[noreturn]] void array_index_beyond_bound();

// Allocates `count` zeroed elements; failure is the fatal runtime error
// "分配 %d 字节内存失败!".
std::vector<int32_t> allocate_zeroed(size_t count);

class Array1 {
public:
    explicit Array1(int size) : size_(size), data_(allocate_zeroed(static_cast<size_t>(size))) {}
    int size() const { return size_; }
    int32_t& operator()(int i) { return data_[index(i)]; }
    int32_t operator()(int i) const { return data_[index(i)]; }

private:
    size_t index(int i) const {
        if (i < 1) array_index_below_one();
        if (i > size_) array_index_beyond_bound();
        return static_cast<size_t>(i - 1);
    }
    int size_;
    std::vector<int32_t> data_;
};

// Element [x][y] with x from 1 to columns and y from 1 to rows.
class Array2 {
public:
    Array2(int columns, int rows)
        : columns_(columns), rows_(rows), data_(allocate_zeroed(static_cast<size_t>(columns) * rows)) {}
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int32_t& operator()(int x, int y) { return data_[index(x, y)]; }
    int32_t operator()(int x, int y) const { return data_[index(x, y)]; }

private:
    size_t index(int x, int y) const {
        if (x < 1 || y < 1) array_index_below_one();
        if (x > columns_ || y > rows_) array_index_beyond_bound();
        return static_cast<size_t>(x - 1) * rows_ + static_cast<size_t>(y - 1);
    }
    int columns_, rows_;
    std::vector<int32_t> data_;
};

}  // namespace platform
