/*
 * Builds the text of every message sent to a board and looks for the reply words in what a board
 * sends. send_to_board adds the line end and hands the message to the server, along with the send
 * wait and the cancel check.
 */
#include "board_server/protocol.h"

#include "board_server/form/controls.h"

using platform::Text;

const char* const message_line_end = "\r\n";

namespace {
// Decimal with a leading "0" below 10.
Text two_digits(int value) {
    // Only values below 10 get the zero: 7 gives "07", 12 gives "12", and a value above 99 keeps
    // all its digits.
    return (value < 10 ? "0" : "") + platform::to_text(static_cast<int64_t>(value));
}
}  // namespace

Text start_message_text() { return "ST"; }

Text frame_header_text(int row) { return "BMP-" + two_digits(row); }

Text bitmap_frame_text(int row, const platform::Array1& nibbles) {
    Text frame = frame_header_text(row);
    // Row r takes nibbles (r-1)*32+1 through r*32: row 2 reads 33..64, and row 64 ends at index
    // 2048.
    for (int j = 1; j <= 32; ++j) frame += platform::to_hex_text(nibbles((row - 1) * 32 + j));
    return frame + "S";
}

Text time_reply_text(const platform::DateTime& when) {
    return "Date:" + platform::to_text(static_cast<int64_t>(when.year)) + two_digits(when.month) +
           two_digits(when.day) + two_digits(when.hour) + two_digits(when.minute) +
           two_digits(when.second) + "END";
}

bool contains_ok_reply(const Text& text) { return platform::find_text(text, "OK", 1, false) != -1; }
bool contains_fail_reply(const Text& text) { return platform::find_text(text, "FAIL", 1, false) != -1; }
bool contains_time_request(const Text& text) { return platform::find_text(text, "GetTime", 1, true) != -1; }

void send_to_board(const Text& address, const Text& message, const std::function<bool()>& cancelled) {
    platform::server_send(tcp_server, address, message + message_line_end, send_wait_seconds, cancelled);
}
