// The preview as a board sees it: the packing of the panel's client area into
// pixel_matrix and nibble_buffer, the character view and its button, through
// the real window's panel.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <utility>
#include <vector>

#include "board_server/form/controls.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "board_server/protocol.h"
#include "platform/panel_test_support.h"
#include "support/main_window.h"

using platform::Text;

namespace {

using Points = std::vector<std::pair<int, int>>;

// Shows a white client area with the given client pixels in `colour`, as the
// panel's top-left picture, so the panel reads back exactly these colours.
void show_pixels(const Points& points, QColor colour = Qt::black) {
    QImage image = panel_test::solid_image(panel_test::client_width, panel_test::client_height, Qt::white);
    for (auto [x, y] : points) image.setPixelColor(x, y, colour);
    oled_preview_panel.set_picture(panel_test::encode(image, "PNG"));
    oled_preview_panel.set_picture_mode(0);
    platform::panel_clear(oled_preview_panel);
    panel_test::settle();
}

Points whole_client_area() {
    Points all;
    for (int y = 0; y < panel_test::client_height; ++y)
        for (int x = 0; x < panel_test::client_width; ++x) all.emplace_back(x, y);
    return all;
}

// The 32 digits of a row as a frame carries them.
std::string row_digits(int row) {
    const Text frame = bitmap_frame_text(row, *nibble_buffer);
    return frame.substr(6, 32);
}

std::vector<std::string> view_lines() {
    std::vector<std::string> lines;
    const Text text = debug_view_edit.content();
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != Text::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last line end";
    return lines;
}

class OledBitmap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test_support::start_main_window(); }
    void SetUp() override {
        if (debug_view_edit.visible()) on_debug_view_click();
        debug_view_edit.set_content("");
    }
};

}  // namespace

// Each lit pixel lands in its row's hex digits: four pixels a digit, the
// leftmost in its highest bit; column 0 and row 0 of the client area never
// reach the board.
TEST_F(OledBitmap, LitPixelsPackIntoTheirRowsDigits) {
    const std::string zeros(32, '0');
    struct Case {
        const char* what;
        Points black;
        std::vector<std::pair<int, std::string>> rows;  // every other row is 32 zeros
    };
    const Case cases[] = {
        {"one pixel at (10, 5)", {{10, 5}}, {{5, "004" + std::string(29, '0')}}},
        {"one pixel at (1, 1)", {{1, 1}}, {{1, "8" + std::string(31, '0')}}},
        {"four pixels across two groups", {{4, 1}, {5, 1}, {6, 1}, {7, 1}}, {{1, "1E" + std::string(30, '0')}}},
        {"the last pixel that reaches the board", {{125, 61}}, {{61, std::string(31, '0') + "8"}}},
        {"client column 0 and row 0 only", {{0, 0}, {0, 30}, {0, 61}, {50, 0}, {125, 0}}, {}},
    };
    for (const Case& c : cases) {
        show_pixels(c.black);
        build_oled_bitmap();
        for (int row = 1; row <= 64; ++row) {
            std::string expected = zeros;
            for (const auto& [r, digits] : c.rows)
                if (r == row) expected = digits;
            EXPECT_EQ(row_digits(row), expected) << c.what << ", row " << row;
        }
    }
}

TEST_F(OledBitmap, WholeClientAreaBlackLeavesTheMarginDark) {
    show_pixels(whole_client_area());
    build_oled_bitmap();
    for (int row = 1; row <= 61; ++row) EXPECT_EQ(row_digits(row), std::string(31, 'F') + "8") << row;
    for (int row = 62; row <= 64; ++row) EXPECT_EQ(row_digits(row), std::string(32, '0')) << row;
    for (int y = 1; y <= 64; ++y)
        for (int x = 1; x <= 128; ++x)
            ASSERT_EQ((*pixel_matrix)(x, y), x <= 125 && y <= 61 ? 1 : 0) << x << "," << y;
}

TEST_F(OledBitmap, EveryColourButExactWhiteLightsItsPixel) {
    for (QColor colour : {QColor(0xFF, 0xFF, 0xFE), QColor(0xFE, 0xFF, 0xFF), QColor(0x80, 0x80, 0x80),
                          QColor(0x00, 0x00, 0xFF)}) {
        show_pixels({{10, 5}}, colour);
        build_oled_bitmap();
        EXPECT_EQ((*pixel_matrix)(10, 5), 1) << colour.name().toStdString();
        EXPECT_EQ((*nibble_buffer)(131), 4) << colour.name().toStdString();
    }
    show_pixels({});
    build_oled_bitmap();
    for (int n = 1; n <= 2048; ++n) ASSERT_EQ((*nibble_buffer)(n), 0) << n;
}

// Smoothed text: whatever the panel shows in grey or colour reaches the board.
TEST_F(OledBitmap, DrawnTextIsWhatThePanelShows) {
    oled_preview_panel.set_picture("");
    platform::panel_clear(oled_preview_panel);
    platform::panel_write_at(oled_preview_panel, 0, 0, "Hello");
    const panel_test::Grid grid = panel_test::read_pixels(oled_preview_panel);
    ASSERT_GT(panel_test::ink_count(grid, QRect(1, 1, 125, 61)), 20);
    build_oled_bitmap();
    for (int y = 1; y <= 61; ++y)
        for (int x = 1; x <= 125; ++x)
            ASSERT_EQ((*pixel_matrix)(x, y), grid.at(x, y) != panel_test::white ? 1 : 0) << x << "," << y;
}

TEST_F(OledBitmap, CharacterViewWhileShownOnly) {
    show_pixels({{10, 5}});
    build_oled_bitmap();
    EXPECT_EQ(debug_view_edit.content(), "") << "hidden: nothing appended";

    on_debug_view_click();
    debug_view_edit.set_content("typed\r\n");
    build_oled_bitmap();
    std::vector<std::string> lines = view_lines();
    ASSERT_EQ(lines.size(), 65u);
    EXPECT_EQ(lines[0], "typed");
    for (int y = 1; y <= 64; ++y) {
        const std::string& line = lines[static_cast<size_t>(y)];
        ASSERT_EQ(line.size(), 128u) << y;
        // A lit cell shows as a blank, a dark one as a mark.
        for (int x = 1; x <= 128; ++x) ASSERT_EQ(line[static_cast<size_t>(x - 1)], (*pixel_matrix)(x, y) ? ' ' : '*');
    }
    EXPECT_EQ(lines[5], std::string(9, '*') + " " + std::string(118, '*'));

    // A second conversion appends 64 more lines after what is there.
    build_oled_bitmap();
    lines = view_lines();
    ASSERT_EQ(lines.size(), 129u);
    EXPECT_EQ(lines[64 + 5], lines[5]);
}

TEST_F(OledBitmap, ButtonShowsAndHidesTheViewAndResizesTheWindow) {
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(debug_view_button.widget(), Qt::LeftButton);
        EXPECT_TRUE(debug_view_edit.visible());
        EXPECT_EQ(debug_view_edit.width(), 600);
        EXPECT_EQ(debug_view_edit.height(), 400);
        EXPECT_EQ(main_window.width(), 1000);
        QTest::mouseClick(debug_view_button.widget(), Qt::LeftButton);
        EXPECT_FALSE(debug_view_edit.visible());
        EXPECT_EQ(debug_view_edit.width(), 600) << "keeps its size while hidden";
        EXPECT_EQ(main_window.width(), 827);
    }
}
