// The program's global state: seven variables shared by the handlers on the
// GUI thread and the worker that transfers a picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/arrays.h"
#include "platform/text.h"

// The board's latest reply. The GUI thread replaces it with every received
// text and the worker searches it and resets it, so every access is guarded:
// a read always sees a whole text.
class BoardReply {
public:
    platform::Text get() const;
    void set(const platform::Text& text);
    bool holds_text() const;  // false until the first set, and after release
    void release();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<platform::Text> text_;
};

constexpr int nibble_count = 2048;
constexpr int matrix_columns = 128;
constexpr int matrix_rows = 64;

extern std::atomic<int32_t> sender_thread_handle;
extern int32_t send_lock;
extern BoardReply last_board_reply;
extern std::atomic<int32_t> abort_requested;
extern std::unique_ptr<platform::Array1> nibble_buffer;  // 2048 values 0..15, index 1..2048
extern std::unique_ptr<platform::Array2> pixel_matrix;   // [x][y], 128 x 64, 1 lit / 0 dark
extern int32_t server_enabled;                           // GUI thread only

// Creates both arrays with every element 0 (before the window exists).
void init_globals();
// The exit routine: releases last_board_reply (when it holds a text), then
// nibble_buffer, then pixel_matrix.
void free_globals();
