// The bytes of the messages to a board.
#include <gtest/gtest.h>

#include "board_server/globals.h"
#include "board_server/protocol.h"

// Row r of the frame reads the 32 nibbles at indices 32*(r-1)+1 to 32*r, one hex digit each, after
// a two-digit row number. For example, index 32*4+3 is row 5's third digit, so row 5 reads
// "BMP-05", then "004", then zeros, then "S".
TEST(BitmapFrame, RowDigitsFromTheNibbleBuffer) {
    platform::Array1 nibbles(2048);
    nibbles(32 * 4 + 3) = 4;     // one lit pixel at column 10, row 5
    nibbles(1) = 8;              // column 1, row 1
    nibbles(32 * 60 + 32) = 8;   // column 125, row 61
    nibbles(32 * 9 + 1) = 15;
    EXPECT_EQ(bitmap_frame_text(5, nibbles), "BMP-0500400000000000000000000000000000S");
    // Single-digit rows are zero-padded to two digits, so row 1 starts "BMP-01", followed by the
    // value 8 at index 1.
    EXPECT_EQ(bitmap_frame_text(1, nibbles), "BMP-018" + std::string(31, '0') + "S");
    EXPECT_EQ(bitmap_frame_text(61, nibbles), "BMP-61" + std::string(31, '0') + "8S");
    EXPECT_EQ(bitmap_frame_text(10, nibbles), "BMP-10F" + std::string(31, '0') + "S");
    // Row 64 has no set nibbles, so its 32 digits are all zero.
    EXPECT_EQ(bitmap_frame_text(64, nibbles), "BMP-64" + std::string(32, '0') + "S");
    // The 39 characters plus the CRLF the transfer appends make 41 bytes on the wire.
    EXPECT_EQ(bitmap_frame_text(5, nibbles).size() + 2, 41u);
}

TEST(BitmapFrame, EveryDigitIsOneUpperCaseHexCharacter) {
    platform::Array1 nibbles(2048);
    // Row 2's indices 33..64 get 0..15 twice, covering every digit value.
    for (int j = 1; j <= 32; ++j) nibbles(32 + j) = (j - 1) % 16;
    EXPECT_EQ(bitmap_frame_text(2, nibbles), "BMP-020123456789ABCDEF0123456789ABCDEFS");
}

TEST(TimeReply, FourteenDigitsWithLeadingZeros) {
    // Each field is zero-padded to its width: month 1 becomes "01" and second 7 becomes "07".
    EXPECT_EQ(time_reply_text({2024, 1, 5, 9, 3, 7}), "Date:20240105090307END");
    EXPECT_EQ(time_reply_text({2025, 12, 31, 23, 59, 59}), "Date:20251231235959END");
    EXPECT_EQ(time_reply_text({2024, 10, 10, 10, 10, 10}), "Date:20241010101010END");
    // 22 characters plus CRLF make 24 bytes.
    EXPECT_EQ(time_reply_text({2024, 1, 5, 9, 3, 7}).size() + 2, 24u);
}

TEST(Replies, MatchedAnywhereWithTheirOwnCaseRules) {
    struct Case {
        const char* text;
        bool ok, fail, time;
    };
    // "BOOK" and "FAILED" show the tokens are found inside other text. "ok" fails because OK is
    // case-sensitive, while "gEtTiMe" shows the time request ignores case.
    const Case cases[] = {
        {"OK", true, false, false},
        {"BOOK", true, false, false},
        {"ok", false, false, false},
        {"FAILED", false, true, false},
        {"OK FAIL", true, true, false},
        {"ERROR", false, false, false},
        {"error", false, false, false},
        {"OK\r\nGetTime\r\n", true, false, true},
        {"gEtTiMe", false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contains_ok_reply(c.text), c.ok) << c.text;
        EXPECT_EQ(contains_fail_reply(c.text), c.fail) << c.text;
        EXPECT_EQ(contains_time_request(c.text), c.time) << c.text;
    }
}
