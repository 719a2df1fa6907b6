// Conversions of the runtime: received bytes to text, hexadecimal digits,
// word search with double-byte stepping, and reading a number from text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/text.h"

using platform::ansi;
using platform::Text;

// to_text keeps the bytes before the first zero byte. A zero at index 0 gives empty text, and
// bytes without a zero, CR LF included, come back whole.
TEST(ToText, StopsAtTheFirstZeroByte) {
    EXPECT_EQ(platform::to_text(std::string("OK\0FAIL", 7)), "OK");
    EXPECT_EQ(platform::to_text(std::string("\0abc", 4)), "");
    EXPECT_EQ(platform::to_text(std::string("GetTime\r\n")), "GetTime\r\n");
    EXPECT_EQ(platform::to_text(std::string()), "");
}

// Values 0 to 15 each give one upper-case digit; 255 gives "FF" and 4096 gives "1000", so there is
// no padding to a fixed width.
TEST(ToHexText, UpperCaseWithoutLeadingZeros) {
    const char* expected = "0123456789ABCDEF";
    for (int v = 0; v < 16; ++v) EXPECT_EQ(platform::to_hex_text(v), std::string(1, expected[v]));
    EXPECT_EQ(platform::to_hex_text(255), "FF");
    EXPECT_EQ(platform::to_hex_text(4096), "1000");
}

// position is 1-based, the way find_text reports it, with -1 for no match; for example "OK" in
// "BOOK" is at 3.
struct FindCase {
    std::string text;
    std::string word;
    bool ignore_case;
    int position;
};

// Every case searches from position 1. A match that would begin on the second byte of a two-byte
// character is refused, and ignore_case folds letters only.
TEST(FindText, MatchesByCharactersOfTheDoubleByteCodePage) {
    const FindCase cases[] = {
        {"BOOK", "OK", false, 3},
        {"OKAY", "OK", false, 1},
        {"ok", "OK", false, -1},
        {"Ok", "OK", false, -1},
        {"oK", "OK", false, -1},
        {"FAILED", "FAIL", false, 1},
        {"xxERRORxx", "ERROR", false, 3},
        {"gettime", "GetTime", true, 1},
        {"GETTIME", "GetTime", true, 1},
        {"xxGetTimexx", "GetTime", true, 3},
        {"Get Time", "GetTime", true, -1},
        {"GetTim", "GetTime", true, -1},
        // The "G" is the second byte of a two-byte character.
        {"\x81GetTime", "GetTime", true, -1},
        {"\xB0\x4F\x4B", "OK", false, -1},
        {"\xB0\x41\x4F\x4B", "OK", false, 3},
        {ansi("时") + "GetTime", "GetTime", true, 3},
        // Only the letters fold: "@" and "`" are not the same byte.
        {"Ge@Time", "Ge`Time", true, -1},
        {"", "OK", false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::find_text(c.text, c.word, 1, c.ignore_case), c.position) << c.text;
}

// The start is 1-based: starting at 2 skips the "OK" at 1 and finds the one at 4, while 5 is past
// every place a match could begin, so the result is -1.
TEST(FindText, StartPositionSkipsEarlierOccurrences) {
    EXPECT_EQ(platform::find_text("OK OK", "OK", 2, false), 4);
    EXPECT_EQ(platform::find_text("OK OK", "OK", 5, false), -1);
}

struct NumberCase {
    Text text;
    double number;
};

// to_number skips leading white space, then reads a sign, digits, a fraction and an exponent, and
// stops at the first other character. No digits gives 0, and an exponent with no digits is dropped
// ("5e+" gives 5). "0x10" reads only the "0".
TEST(ToNumber, ReadsTheNumberAtTheStart) {
    const NumberCase cases[] = {
        {"8080", 8080},
        {"8080.9", 8080.9},
        {" 80", 80},
        {"\t\r\n\v\f80", 80},
        {"80x", 80},
        {"abc", 0},
        {"", 0},
        {"-5", -5},
        {"+7", 7},
        {"99999", 99999},
        {"3000000000", 3000000000.0},
        {"1e3", 1000},
        {"1E+2x", 100},
        {"25e-1", 2.5},
        {"5e", 5},
        {"5e+", 5},
        {".5", 0.5},
        {"7.", 7},
        {".", 0},
        {"-", 0},
        {"0x10", 0},
        {"inf", 0},
        {"08080", 8080},
        {"8080 ", 8080},
        // Full-width digits and the ideographic space read as ASCII.
        {ansi("８０８１"), 8081},
        {ansi("　８０"), 80},
        {ansi("－５"), -5},
        {ansi("端口"), 0},
    };
    // to_utf8 turns the code-page text back into readable form for the failure message.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(platform::to_number(c.text), c.number) << platform::to_utf8(c.text);
}

// An exponent past the double range gives infinity going up and 0 going down, not an error.
TEST(ToNumber, HugeExponentsSaturate) {
    EXPECT_TRUE(std::isinf(platform::to_number("1e999")));
    EXPECT_EQ(platform::to_number("1e-999"), 0.0);
}

// Truncation is toward zero; NaN and any value outside the int64 range all give INT64_MIN,
// positive or negative.
TEST(TruncateToInt64, TowardZeroAndOutOfRangeToMostNegative) {
    EXPECT_EQ(platform::truncate_to_int64(8080.9), 8080);
    EXPECT_EQ(platform::truncate_to_int64(-5.9), -5);
    EXPECT_EQ(platform::truncate_to_int64(9.3e18), INT64_MIN);
    EXPECT_EQ(platform::truncate_to_int64(-9.3e18), INT64_MIN);
    EXPECT_EQ(platform::truncate_to_int64(std::nan("")), INT64_MIN);
    EXPECT_EQ(platform::truncate_to_int64(1e300), INT64_MIN);
}

// ansi turns a UTF-8 source literal into the code page's bytes and to_utf8 turns them back; ASCII
// passes through unchanged.
TEST(Ansi, SourceLiteralsBecomeGbk) {
    EXPECT_EQ(ansi("时"), "\xCA\xB1");
    EXPECT_EQ(platform::to_utf8("\xCA\xB1"), "时");
    EXPECT_EQ(ansi("GetTime"), "GetTime");
}
