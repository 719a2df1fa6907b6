// The drawing panel: text layout, picture placement in the three modes,
// transparency, repaints, clearing, pixel reads from another thread and
// what the widget shows on screen.
#include <gtest/gtest.h>

#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "platform/controls/draw_panel.h"
#include "platform/panel_test_support.h"

using namespace panel_test;
using platform::Bytes;
using platform::DrawPanel;
using platform::Text;

namespace {

const QColor picture_color(0x33, 0x66, 0x99);
constexpr uint32_t text_color = 0x00FF8800;

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { init_bare_runtime(); }

    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->resize(200, 120);
        panel.build(panel_entry(), host_.get());
        host_->show();
        settle();
    }

    void TearDown() override {
        panel.detach();
        host_.reset();
    }

    // Plain background with the picture (if any), no text, nothing pending.
    Grid shows_after(const Bytes& picture, int mode) {
        panel.set_picture_mode(mode);
        panel.set_picture(picture);
        settle();
        return read_pixels(panel);
    }

    DrawPanel panel;
    std::unique_ptr<QWidget> host_;
};

// The text drawn line by line equals each line drawn on its own at the
// place the layout rules give it: x = 0, y advancing by the font's text
// height (14 for the form's 14-pixel font) + 2, an empty line by the
// height of "W" + 2.
TEST_F(PanelTest, TextLayoutFollowsTheLineBreaks) {
    struct Case {
        const char* name;
        Text text;
        std::vector<std::pair<Text, int>> lines;  // line and its top y
    };
    const Case cases[] = {
        {"CR LF CR LF is an empty line", "AB\r\n\r\nC", {{"AB", 0}, {"C", 32}}},
        {"bare LF LF is two breaks", "AB\n\nC", {{"AB", 0}, {"C", 32}}},
        {"CR alone, LF alone", "A\rB\nC", {{"A", 0}, {"B", 16}, {"C", 32}}},
        {"leading break", "\r\nC", {{"C", 16}}},
        {"final break", "AB\r\n", {{"AB", 0}}},
        {"fifth line at 64 is not visible", "1\r\n2\r\n3\r\n4\r\n5", {{"1", 0}, {"2", 16}, {"3", 32}, {"4", 48}}},
        {"a tab takes one cell", "A\tB", {{"A B", 0}}},
        {"GBK text", platform::ansi("中文\r\n字"), {{platform::ansi("中文"), 0}, {platform::ansi("字"), 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::panel_clear(panel);
        for (const auto& [line, y] : c.lines) {
            platform::panel_write_at(panel, 0, y, line);
        }
        const Grid expected = read_pixels(panel);
        // Each line lies inside its 14-pixel band; nothing lies outside them.
        int in_bands = 0;
        for (const auto& [line, y] : c.lines) {
            const int ink = ink_count(expected, QRect(0, y, client_width, 14));
            EXPECT_GT(ink, 0) << "line at " << y;
            in_bands += ink;
        }
        EXPECT_EQ(in_bands, ink_count(expected, QRect(0, 0, client_width, client_height)));

        platform::panel_clear(panel);
        platform::panel_write_at(panel, std::nullopt, std::nullopt, c.text);
        EXPECT_TRUE(read_pixels(panel) == expected);
        EXPECT_EQ(0, panel.text_x());
        EXPECT_EQ(0, panel.text_y());
    }
    // Unsmoothed: every pixel of the last text is white or the text colour.
    const Grid grid = read_pixels(panel);
    int text_pixels = 0, others = 0;
    for (uint32_t pixel : grid.pixels) {
        text_pixels += pixel == text_color;
        others += pixel != text_color && pixel != white;
    }
    EXPECT_GT(text_pixels, 0);
    EXPECT_EQ(0, others);
}

TEST_F(PanelTest, TextIsClippedNotWrapped) {
    platform::panel_write_at(panel, std::nullopt, std::nullopt, Text(40, 'W'));
    Grid grid = read_pixels(panel);
    EXPECT_GT(ink_count(grid, QRect(120, 0, 6, 14)), 0) << "reaches the right edge";
    EXPECT_EQ(0, ink_count(grid, QRect(0, 14, client_width, client_height - 14))) << "no wrapping";

    platform::panel_clear(panel);
    platform::panel_write_at(panel, 120, 55, "WW");
    grid = read_pixels(panel);
    const QRect corner(120, 55, 6, 7);
    EXPECT_TRUE(corner.contains(ink_bounds(grid)));
    EXPECT_GT(ink_count(grid, corner), 0);
}

// Letters, and GBK characters after one letter (so that no even number of
// bytes ends between two characters); each line far wider than the panel.
TEST_F(PanelTest, AVeryLongLineShowsWhatItsBeginningShows) {
    Text letters, chinese = "a";
    for (int i = 0; i < 20000; ++i) letters += static_cast<char>('A' + i % 26);
    while (chinese.size() < 20000) chinese += "\xCA\xB1";  // "时"
    const std::pair<Text, size_t> lines[] = {{letters, 60}, {chinese, 61}};
    for (const auto& [line, beginning] : lines) {
        for (uint32_t back : {0xFF000000u, 0x000000FFu}) {
            panel.set_text_back_color(back);
            platform::panel_clear(panel);
            platform::panel_write_at(panel, 3, 2, line + "\r\n" + line);
            const Grid whole = read_pixels(panel);
            platform::panel_clear(panel);
            platform::panel_write_at(panel, 3, 2, line.substr(0, beginning) + "\r\n" + line.substr(0, beginning));
            EXPECT_EQ(whole, read_pixels(panel));
        }
    }
}

TEST_F(PanelTest, OpaqueTextBackgroundFillsTheCells) {
    constexpr uint32_t red = 0x000000FF;
    panel.set_text_back_color(red);
    platform::panel_write_at(panel, 10, 20, "A");
    const Grid grid = read_pixels(panel);
    const QRect cells = ink_bounds(grid);
    EXPECT_EQ(QPoint(10, 20), cells.topLeft());
    EXPECT_EQ(14, cells.height());
    EXPECT_EQ(red, grid.at(10, 20));
}

TEST_F(PanelTest, PixelReadsOutsideTheClientAreaAreInvalid) {
    EXPECT_EQ(128, panel.width());
    EXPECT_EQ(64, panel.height());
    EXPECT_EQ(white, platform::panel_get_pixel(panel, 0, 0));
    EXPECT_EQ(white, platform::panel_get_pixel(panel, 125, 61));
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {126, 0}, {0, 62}, {127, 63}, {126, 61}})
        EXPECT_EQ(0xFFFFFFFFu, platform::panel_get_pixel(panel, x, y)) << x << "," << y;
    DrawPanel unbuilt;
    EXPECT_EQ(0xFFFFFFFFu, platform::panel_get_pixel(unbuilt, 0, 0));
}

// Bounding box of the picture for modes 0 and 2; everything outside it is
// the background colour.
TEST_F(PanelTest, PicturePlacement) {
    struct Case {
        int width, height, mode;
        QRect expected;
    };
    const Case cases[] = {
        {64, 32, 0, {0, 0, 64, 32}},
        {256, 128, 0, {0, 0, 126, 62}},
        {128, 64, 0, {0, 0, 126, 62}},
        // The centred mode: smaller, equal, wider, taller and larger pictures,
        // each kept in proportion and centred.
        {64, 32, 2, {31, 15, 64, 32}},
        {16, 16, 2, {55, 23, 16, 16}},
        {128, 64, 2, {1, 0, 124, 62}},
        {256, 128, 2, {1, 0, 124, 62}},
        {200, 50, 2, {0, 15, 126, 31}},
        {101, 100, 2, {31, 0, 62, 62}},
        {300, 300, 2, {32, 0, 62, 62}},
        {127, 62, 2, {0, 0, 126, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " mode " << c.mode);
        const Grid grid = shows_after(encode(solid_image(c.width, c.height, picture_color), "PNG"), c.mode);
        EXPECT_EQ(c.expected, ink_bounds(grid));
        const bool natural = c.expected.size() == QSize(c.width, c.height) || c.mode == 0;
        int off = 0;
        for (int y = c.expected.top(); y <= c.expected.bottom(); ++y)
            for (int x = c.expected.left(); x <= c.expected.right(); ++x)
                off += natural ? grid.at(x, y) != bgr(picture_color) : grid.at(x, y) == white;
        EXPECT_EQ(0, off) << "pixels inside the picture that do not show it";
    }
}

// Tiles from (0, 0) rightwards and downwards: a marker at each tile's
// top-left corner.
TEST_F(PanelTest, TiledPictureRepeatsFromTheTopLeft) {
    struct Case {
        int width, height;
        std::set<std::pair<int, int>> corners;
    };
    const Case cases[] = {
        {32, 32, {{0, 0}, {32, 0}, {64, 0}, {96, 0}, {0, 32}, {32, 32}, {64, 32}, {96, 32}}},
        {200, 50, {{0, 0}, {0, 50}}},
        {128, 64, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        QImage image = solid_image(c.width, c.height, picture_color);
        image.setPixelColor(0, 0, Qt::black);
        const Grid grid = shows_after(encode(image, "PNG"), 1);
        std::set<std::pair<int, int>> corners;
        for (int y = 0; y < client_height; ++y)
            for (int x = 0; x < client_width; ++x) {
                EXPECT_NE(white, grid.at(x, y));
                if (grid.at(x, y) == 0) corners.insert({x, y});
            }
        EXPECT_EQ(c.corners, corners);
    }
}

// A PNG's transparent pixels are blended over the background colour; an
// icon's transparent pixels keep what the panel showed beneath them.
TEST_F(PanelTest, TransparentPicturePixels) {
    struct Case {
        const char* format;
        bool keeps_beneath;
    };
    for (const Case c : {Case{"PNG", false}, Case{"ICO", true}}) {
        SCOPED_TRACE(c.format);
        QImage image = solid_image(32, 32, Qt::transparent);
        QPainter(&image).fillRect(16, 0, 16, 32, picture_color);
        const Bytes file = encode(image, c.format);
        ASSERT_FALSE(file.empty());
        shows_after(file, 0);
        platform::panel_write_at(panel, 0, 0, Text(12, 'W'));
        platform::panel_clear(panel);
        const Grid grid = read_pixels(panel);
        EXPECT_EQ(c.keeps_beneath, ink_count(grid, QRect(0, 0, 16, 32)) > 0);
        EXPECT_EQ(0, ink_count(grid, QRect(16, 0, 16, 32), bgr(picture_color)));
        EXPECT_EQ(0, ink_count(grid, QRect(32, 0, client_width - 32, client_height)));
    }
}

// A requested repaint comes once the GUI thread is idle; requests before it
// make one repaint, and it erases the text drawn before.
TEST_F(PanelTest, RepaintsAreCoalescedAndEraseText) {
    const Bytes file = encode(solid_image(16, 16, picture_color), "PNG");
    platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB");
    const Grid with_text = read_pixels(panel);
    const int before = panel.repaint_count();
    panel.set_picture(file);
    panel.set_picture(file);
    panel.set_picture_mode(2);
    EXPECT_TRUE(read_pixels(panel) == with_text) << "no repaint before the GUI thread is idle";
    settle();
    EXPECT_EQ(before + 1, panel.repaint_count());
    const Grid grid = read_pixels(panel);
    EXPECT_EQ(QRect(55, 23, 16, 16), ink_bounds(grid)) << "the text is gone";
    EXPECT_TRUE(panel.picture().empty()) << "the file's bytes go once decoded";

    // The same bytes again still repaint.
    platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB");
    panel.set_picture(file);
    settle();
    EXPECT_EQ(before + 2, panel.repaint_count());
    EXPECT_TRUE(read_pixels(panel) == grid);
}

TEST_F(PanelTest, PictureModeWritesAreClampedAndRepaintOnChange) {
    struct Case {
        int written, stored;
        bool repaints;
    };
    const Case cases[] = {{0, 0, false}, {-3, 0, false}, {1, 1, true}, {9, 2, true}, {2, 2, false}, {0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB");
        const Grid with_text = read_pixels(panel);
        const int before = panel.repaint_count();
        panel.set_picture_mode(c.written);
        settle();
        EXPECT_EQ(c.stored, panel.picture_mode());
        EXPECT_EQ(before + (c.repaints ? 1 : 0), panel.repaint_count());
        EXPECT_EQ(c.repaints ? 0 : ink_count(with_text, QRect(0, 0, client_width, client_height)),
                  ink_count(read_pixels(panel), QRect(0, 0, client_width, client_height)));
    }
}

// The surface is retained: the window system showing the widget again
// copies it out and erases nothing.
TEST_F(PanelTest, ExposeKeepsTheDrawing) {
    platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB");
    const Grid with_text = read_pixels(panel);
    host_->hide();
    host_->show();
    panel.widget()->repaint();
    settle();
    EXPECT_TRUE(read_pixels(panel) == with_text);
}

TEST_F(PanelTest, BytesThatAreNoPictureShowTheBackground) {
    const Bytes png = encode(solid_image(64, 32, picture_color), "PNG");
    const std::pair<const char*, Bytes> cases[] = {
        {"empty", Bytes()},
        {"the integer 0", Bytes(4, '\0')},
        {"seven bytes of a PNG", png.substr(0, 7)},
        {"text", "this is a text file, not a picture"},
        {"PNG cut in half", png.substr(0, png.size() / 2)},
        {"PNG signature, then garbage", png.substr(0, 8) + Bytes(64, '\x5A')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        shows_after(png, 2);  // a picture shown before
        platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB");
        const Grid grid = shows_after(bytes, 2);
        EXPECT_TRUE(ink_bounds(grid).isNull());
        EXPECT_TRUE(panel.picture().empty()) << "dropped at the fill";
    }
}

// A clear fills only its rectangle, clipped to the client area, and moves
// the text position to the rectangle's top-left corner. Here the tiled
// picture is written but not yet repainted, so only the cleared part shows it.
TEST_F(PanelTest, ClearFillsTheGivenRectangle) {
    using std::nullopt;
    struct Case {
        std::optional<int> x, y, width, height;
        QRect shown;
    };
    const Case cases[] = {
        {nullopt, nullopt, nullopt, nullopt, {0, 0, 126, 62}},
        {10, 5, nullopt, nullopt, {10, 5, 116, 57}},
        {10, 5, 20, 8, {10, 5, 20, 8}},
        {0, 0, 128, 64, {0, 0, 126, 62}},
        {-5, -5, 10, 10, {0, 0, 5, 5}},
        {130, 0, nullopt, nullopt, {}},
        {10, 5, 0, 8, {}},
    };
    const Bytes file = encode(solid_image(32, 32, picture_color), "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x.value_or(-99) << "," << c.y.value_or(-99) << " "
                                        << c.width.value_or(-99) << "x" << c.height.value_or(-99));
        shows_after(Bytes(), 1);
        panel.set_picture(file);
        platform::panel_clear(panel, c.x, c.y, c.width, c.height);
        EXPECT_EQ(c.shown, ink_bounds(read_pixels(panel)));
        EXPECT_EQ(c.x.value_or(0), panel.text_x());
        EXPECT_EQ(c.y.value_or(0), panel.text_y());
        settle();
    }
}

// A reader on another thread always sees a whole client area of valid
// pixels while the GUI thread draws, repaints and swaps pictures.
TEST_F(PanelTest, PixelReadsFromAnotherThread) {
    const Bytes file = encode(solid_image(40, 20, picture_color), "PNG");
    std::atomic<bool> stop{false};
    std::atomic<long> invalid{0}, reads{0};
    std::thread reader([&] {
        while (!stop) {
            for (int y = 0; y < client_height; ++y)
                for (int x = 0; x < client_width; ++x)
                    if (platform::panel_get_pixel(panel, x, y) == 0xFFFFFFFFu) ++invalid;
            if (panel.width() != 128 || panel.height() != 64) ++invalid;
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i) {
        panel.set_picture(i % 3 ? file : Bytes());
        panel.set_picture_mode(i % 3);
        platform::panel_clear(panel);
        platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB\r\nCD");
        settle();
    }
    while (reads < 3) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(0, invalid.load());
}

// What the widget shows in its client area is what the pixel reads give,
// inside a one-pixel frame: both as the widget renders itself and as the
// screen shows its window.
TEST_F(PanelTest, ScreenshotMatchesPixelReads) {
    QImage image(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) image.setPixelColor(x, y, QColor(x * 4, y * 8, 255 - x * 2));
    shows_after(encode(image, "PNG"), 2);
    platform::panel_write_at(panel, std::nullopt, std::nullopt, "AB\r\n\r\nC");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.get()));
    settle();
    QWidget* widget = panel.widget();
    const QPoint at = widget->mapTo(host_.get(), QPoint(0, 0));
    const std::pair<const char*, QImage> shots[] = {
        {"widget", widget->grab().toImage()},
        {"screen", host_->screen()->grabWindow(host_->winId(), at.x(), at.y(), 128, 64).toImage()},
    };
    for (const auto& [name, shot] : shots) {
        SCOPED_TRACE(name);
        ASSERT_EQ(QSize(128, 64), shot.size());
        int differ = 0;
        for (int y = 0; y < client_height; ++y)
            for (int x = 0; x < client_width; ++x)
                differ += bgr(shot.pixelColor(x + 1, y + 1)) != platform::panel_get_pixel(panel, x, y);
        EXPECT_EQ(0, differ);
        for (auto [x, y] : {std::pair{0, 0}, {127, 0}, {0, 63}, {127, 63}, {64, 0}, {0, 32}})
            EXPECT_NE(white, bgr(shot.pixelColor(x, y))) << "frame at " << x << "," << y;
    }
}

}  // namespace
