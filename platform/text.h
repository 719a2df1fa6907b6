// Texts and conversions of the runtime.
//
// The program's texts are byte strings in GBK (the boards' code page); the
// conversion to what a widget shows happens only inside platform/.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

using Text = std::string;   // GBK bytes
using Bytes = std::string;  // raw bytes, zero bytes included

// A UTF-8 source literal as GBK bytes ("启动服务器" in the code -> GBK on the wire).
Text ansi(const char* utf8);
Text ansi(const std::string& utf8);

// GBK bytes as UTF-8, for diagnostics and tests. Invalid sequences become U+FFFD.
std::string to_utf8(const Text& gbk);

// Names the system gives (file paths, font faces) as program text: GBK for
// every character GBK holds, GB18030's four-byte form for any other, so any
// name comes back unchanged. A GBK text is the same in both forms; the
// four-byte forms (second and fourth byte a digit) are never GBK.
Text name_text(const std::string& utf8);
std::string name_utf8(const Text& name);

// The text of the bytes before the first zero byte (all of them when none is zero).
Text to_text(const Bytes& bytes);

// Decimal text of an integer, without leading zeros.
Text to_text(int64_t value);

// Upper-case hexadecimal without prefix or leading zeros ("0".."F" for 0..15).
Text to_hex_text(int64_t value);

// 1-based position of the first occurrence of `word` in `text` at or after
// `start`, or -1. Bytes of 0x80 and above start a two-byte character, and an
// occurrence never begins on the second byte of one. With `ignore_case` only
// the letters A-Z/a-z are folded.
int find_text(const Text& text, const Text& word, int start = 1, bool ignore_case = false);

// The number at the start of the text, 0 when it begins with none: full-width
// ASCII forms read as ASCII, leading white space skipped, optional sign,
// digits with an optional decimal point, optional exponent.
double to_number(const Text& text);

// Truncates toward zero to 64 bits; out of range (or NaN) gives INT64_MIN.
int64_t truncate_to_int64(double value);

}  // namespace platform
