// The board protocol: the bytes of every message the program sends, and the
// words by which it recognises what a board sends.
#pragma once

#include <functional>

#include "platform/arrays.h"
#include "platform/clock.h"
#include "platform/text.h"

// Every message goes out as its text followed by this line end.
extern const char* const message_line_end;
// Longest wait of a send for the board to take data, in seconds. Only the
// transfer's worker waits: a send from the GUI thread (a typed text, a time
// reply) never does; what the board cannot take at once is queued for it.
constexpr int send_wait_seconds = 3000;

// StartMessage text: "ST".
platform::Text start_message_text();

// The header of the BitmapFrame for pixel row `row`: "BMP-" + the row number
// in two digits ("BMP-01" .. "BMP-64").
platform::Text frame_header_text(int row);

// BitmapFrame text for pixel row `row` (1..64): "BMP-" + two-digit row +
// the row's 32 upper-case hexadecimal digits from `nibbles` + "S".
platform::Text bitmap_frame_text(int row, const platform::Array1& nibbles);

// TimeReply text: "Date:" + YYYYMMDDhhmmss + "END", from one clock reading.
platform::Text time_reply_text(const platform::DateTime& when);

// Replies, matched anywhere in the text: "OK" and "FAIL" in these capitals;
// "GetTime" in any letter case. (A board's "ERROR" needs no matching: it
// changes nothing.)
bool contains_ok_reply(const platform::Text& text);
bool contains_fail_reply(const platform::Text& text);
bool contains_time_request(const platform::Text& text);

// Sends the message text followed by the line end to the board named by
// `address`. On the GUI thread it returns at once, the rest queued for the
// board; on the worker it waits up to send_wait_seconds for the board to
// take data, a wait that also ends when `cancelled` (if given) returns
// true. The result is not examined by any caller: a failed send is silent.
void send_to_board(const platform::Text& address, const platform::Text& message,
                   const std::function<bool()>& cancelled = {});
