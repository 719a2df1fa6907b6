/*
 * Defines the shared globals and BoardReply, whose methods each hold mutex_ for the whole access.
 * init_globals creates the two arrays and free_globals drops them.
 */
#include "board_server/globals.h"

std::atomic<int32_t> sender_thread_handle{0};
int32_t send_lock = 0;
BoardReply last_board_reply;
std::atomic<int32_t> abort_requested{0};
std::unique_ptr<platform::Array1> nibble_buffer;
std::unique_ptr<platform::Array2> pixel_matrix;
int32_t server_enabled = 0;

platform::Text BoardReply::get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // With nothing stored this returns an empty Text, the same as an empty reply; holds_text tells
    // the two apart.
    return text_ ? *text_ : platform::Text();
}

void BoardReply::set(const platform::Text& text) {
    // The copy is made before locking, so the mutex is held only while the pointer is swapped.
    auto copy = std::make_unique<platform::Text>(text);
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(copy);
}

bool BoardReply::holds_text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_ != nullptr;
}

void BoardReply::release() {
    std::lock_guard<std::mutex> lock(mutex_);
    text_.reset();
}

void init_globals() {
    nibble_buffer = std::make_unique<platform::Array1>(nibble_count);
    pixel_matrix = std::make_unique<platform::Array2>(matrix_columns, matrix_rows);
}

void free_globals() {
    if (last_board_reply.holds_text()) last_board_reply.release();
    nibble_buffer.reset();
    pixel_matrix.reset();
}
