// Preview composition through the form's own controls and bindings: typing
// into the text box, the font and picture dialogs, the display mode list and
// the clear button. Only the preview's controls are built (no server, no
// port), from their entries in the form.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>

#include "board_server/form/controls.h"
#include "board_server/form/main_form.h"
#include "board_server/handlers.h"
#include "platform/controls/font_size.h"
#include "platform/panel_test_support.h"
#include "platform/runtime.h"

using namespace panel_test;
using platform::Bytes;
using platform::Text;

namespace {

const QColor picture_color(0x33, 0x66, 0x99);
constexpr uint32_t text_color = 0x00FF8800;
const char* const preview_controls[] = {"display_mode_combo", "oled_preview_panel", "clear_preview_button",
                                        "select_picture_button", "picture_dialog", "font_button",
                                        "font_dialog", "text_input_edit"};

class PreviewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Binds the form's events; builds nothing and opens no port.
        platform::init_runtime(main_form());
    }

    void SetUp() override {
        host_ = std::make_unique<QWidget>();
        host_->resize(400, 400);
        for (const auto& entry : main_form().controls)
            for (const char* name : preview_controls)
                if (entry.name == name) entry.control->build(entry, host_.get());
        host_->show();
        settle();
    }

    void TearDown() override {
        platform::set_dialog_driver_for_testing({});
        for (const auto& entry : main_form().controls)
            for (const char* name : preview_controls)
                if (entry.name == name) entry.control->detach();
        host_.reset();
    }

    static void click(platform::Control& button) { static_cast<QAbstractButton*>(button.widget())->click(); }
    // The font dialog picks an underlined "AR PL UMing CN" 14 pixels high.
    static void choose_underlined_font_14_pixels_high() {
        platform::set_dialog_driver_for_testing([](platform::CommonDlg&, QDialog& d) {
            QFont font(QStringLiteral("AR PL UMing CN"));
            font.setPixelSize(14);
            font.setUnderline(true);
            dynamic_cast<QFontDialog&>(d).setCurrentFont(font);
            return true;
        });
        click(font_button);
    }

    // The operator opens the display mode list and picks an item with the
    // keyboard (also the item already shown).
    static void pick_mode(int index) {
        auto* combo = static_cast<QComboBox*>(display_mode_combo.widget());
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        list->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_EQ(index, display_mode_combo.selection());
    }

    // The picture dialog will choose this file; with `vanish` the file is
    // removed once the dialog has accepted it, before the handler reads it.
    static void choose_file(const QString& path, bool vanish = false) {
        platform::set_dialog_driver_for_testing([path, vanish](platform::CommonDlg&, QDialog& d) {
            auto& files = dynamic_cast<QFileDialog&>(d);
            files.setDirectory(QFileInfo(path).absolutePath());
            files.selectFile(QFileInfo(path).fileName());
            if (vanish) QObject::connect(&d, &QDialog::accepted, [path] { QFile::remove(path); });
            return true;
        });
    }

    static void cancel_dialogs() {
        platform::set_dialog_driver_for_testing([](platform::CommonDlg&, QDialog&) { return false; });
    }

    QString write_file(const char* name, const Bytes& content) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> host_;
};

// Each preview handler is bound to its control's event in the form.
TEST_F(PreviewTest, FormBindsThePreviewHandlers) {
    using platform::Event;
    struct Case {
        const char* control;
        Event event;
        void (*handler)();
    };
    const Case cases[] = {
        {"text_input_edit", Event::content_changed, on_text_input_changed},
        {"display_mode_combo", Event::item_selected, on_display_mode_changed},
        {"select_picture_button", Event::clicked, on_select_picture_click},
        {"font_button", Event::clicked, on_font_button_click},
        {"clear_preview_button", Event::clicked, on_clear_preview_click},
    };
    for (const Case& c : cases) {
        int found = 0;
        for (const auto& binding : main_form().bindings) {
            auto* target = binding.handler.target<void (*)()>();
            if (binding.control == c.control && binding.event == c.event && target && *target == c.handler) ++found;
        }
        EXPECT_EQ(1, found) << c.control;
    }
}

// Typing "AB", Enter, Enter, "C": AB at the top-left, C two line heights
// (each + 2) lower, in the panel's text colour; deleting it all leaves the
// background.
TEST_F(PreviewTest, TypedTextIsDrawnLineByLine) {
    auto* box = static_cast<QPlainTextEdit*>(text_input_edit.widget());
    box->setFocus();
    QTest::keyClicks(box, "AB");
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClick(box, Qt::Key_Return);
    QTest::keyClicks(box, "C");
    EXPECT_EQ(Text("AB\r\n\r\nC"), text_input_edit.content());
    const Grid grid = read_pixels(oled_preview_panel);
    const QRect all(0, 0, client_width, client_height);
    EXPECT_EQ(ink_count(grid, all), client_width * client_height - ink_count(grid, all, text_color))
        << "every drawn pixel has the text colour";
    platform::panel_clear(oled_preview_panel);
    platform::panel_write_at(oled_preview_panel, 0, 0, "AB");
    platform::panel_write_at(oled_preview_panel, 0, 32, "C");
    EXPECT_TRUE(read_pixels(oled_preview_panel) == grid);

    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_TRUE(ink_bounds(read_pixels(oled_preview_panel)).isNull());
}

// A font 14 pixels high is 10.5 points at 96 dots per inch: it arrives as
// 11 points, that is 15 pixels.
TEST_F(PreviewTest, FontOf14PixelsArrivesAs11PointsAt96Dpi) {
    if (platform::screen_dpi() != 96)
        GTEST_SKIP() << "the screen has " << platform::screen_dpi() << " dots per inch, not 96";
    choose_underlined_font_14_pixels_high();
    EXPECT_EQ(11, font_dialog.font_size());
    EXPECT_EQ(15, platform::points_to_pixels(font_dialog.font_size()));
}

// Only face and size travel, to the text box at once and to the panel from
// its next drawing on; the preview is not redrawn.
TEST_F(PreviewTest, FontChoiceReachesBothControlsWithoutRedraw) {
    text_input_edit.set_content("A\r\nB");
    const Grid before = read_pixels(oled_preview_panel);
    const int repaints = oled_preview_panel.repaint_count();

    cancel_dialogs();
    click(font_button);
    EXPECT_EQ(14, text_input_edit.font_pixel_height());
    EXPECT_EQ(14, oled_preview_panel.font_pixel_height());

    choose_underlined_font_14_pixels_high();
    const int pixels = platform::points_to_pixels(font_dialog.font_size());
    EXPECT_EQ(Text("AR PL UMing CN"), text_input_edit.font_name());
    EXPECT_EQ(pixels, text_input_edit.font_pixel_height());
    EXPECT_EQ(pixels, text_input_edit.widget()->font().pixelSize());
    EXPECT_FALSE(text_input_edit.widget()->font().underline());
    EXPECT_EQ(Text("AR PL UMing CN"), oled_preview_panel.font_name());
    EXPECT_EQ(pixels, oled_preview_panel.font_pixel_height());
    settle();
    EXPECT_TRUE(read_pixels(oled_preview_panel) == before);
    EXPECT_EQ(repaints, oled_preview_panel.repaint_count());

    // The next change draws in the new font: the second line one new text
    // height + 2 lower.
    text_input_edit.set_content("A\r\nB");
    const Grid after = read_pixels(oled_preview_panel);
    platform::panel_clear(oled_preview_panel);
    platform::panel_write_at(oled_preview_panel, 0, 0, "A");
    platform::panel_write_at(oled_preview_panel, 0, pixels + 2, "B");
    EXPECT_TRUE(read_pixels(oled_preview_panel) == after);
    EXPECT_FALSE(after == before);
}

// A face named outside GBK reaches both controls whole.
TEST_F(PreviewTest, FontFaceNamedOutsideGbkReachesBothControls) {
    QFile source(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (!source.open(QIODevice::ReadOnly)) GTEST_SKIP() << "DejaVu Sans is not installed";
    // The same font named "DejäVu Sans": its name entries in UTF-16 and in
    // Mac Roman, at the same lengths.
    QByteArray data = source.readAll();
    data.replace(QByteArray("\0D\0e\0j\0a\0V\0u", 12), QByteArray("\0D\0e\0j\0\xE4\0V\0u", 12));
    data.replace(QByteArray("DejaVu"), QByteArray("Dej\x8AVu"));
    const QString face = QStringLiteral("DejäVu Sans");
    const int id = QFontDatabase::addApplicationFontFromData(data);
    ASSERT_TRUE(QFontDatabase::applicationFontFamilies(id).contains(face));

    platform::set_dialog_driver_for_testing([&](platform::CommonDlg&, QDialog& d) {
        QFont font(face);
        font.setPixelSize(16);
        dynamic_cast<QFontDialog&>(d).setCurrentFont(font);
        return true;
    });
    click(font_button);
    QFontDatabase::removeApplicationFont(id);
    EXPECT_EQ(platform::name_text(face.toStdString()), font_dialog.font_name());
    EXPECT_EQ(font_dialog.font_name(), text_input_edit.font_name());
    EXPECT_EQ(face, text_input_edit.widget()->font().family());
    EXPECT_EQ(font_dialog.font_name(), oled_preview_panel.font_name());
}

TEST_F(PreviewTest, ChosenPictureIsCentredAndTheModeListMovesIt) {
    const QString path = write_file("picture", encode(solid_image(64, 32, picture_color), "PNG"));
    text_input_edit.set_content("AB");
    const Grid with_text = read_pixels(oled_preview_panel);

    cancel_dialogs();
    click(select_picture_button);
    settle();
    EXPECT_EQ(0, oled_preview_panel.picture_mode());
    EXPECT_TRUE(read_pixels(oled_preview_panel) == with_text);

    choose_file(path);
    click(select_picture_button);
    EXPECT_EQ(2, oled_preview_panel.picture_mode());
    EXPECT_EQ(0, display_mode_combo.selection()) << "the list is not touched";
    settle();
    EXPECT_EQ(QRect(31, 15, 64, 32), ink_bounds(read_pixels(oled_preview_panel))) << "centred, text gone";

    pick_mode(0);
    settle();
    EXPECT_EQ(QRect(0, 0, 64, 32), ink_bounds(read_pixels(oled_preview_panel)));

    // Picking the mode in force changes nothing, the text included.
    pick_mode(2);
    settle();
    text_input_edit.set_content("AB");
    const Grid over_picture = read_pixels(oled_preview_panel);
    pick_mode(2);
    settle();
    EXPECT_TRUE(read_pixels(oled_preview_panel) == over_picture);

    // The same file again repaints, so the text goes.
    click(select_picture_button);
    settle();
    EXPECT_EQ(QRect(31, 15, 64, 32), ink_bounds(read_pixels(oled_preview_panel)));
}

// A path is the file system's: characters outside GBK in the folder or the
// file name still name the file the operator picked.
TEST_F(PreviewTest, PictureWhosePathHoldsCharactersOutsideGbkOpens) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("bilder-ß")));
    choose_file(write_file("bilder-ß/Bären Ölbild.png", encode(solid_image(16, 16, picture_color), "PNG")));
    click(select_picture_button);
    settle();
    EXPECT_EQ(QRect(55, 23, 16, 16), ink_bounds(read_pixels(oled_preview_panel)));
    EXPECT_EQ(bgr(picture_color), platform::panel_get_pixel(oled_preview_panel, 60, 30));
}

// Files that are no picture, whatever their name, and files that cannot be
// read: the panel has no picture, in mode 2, and shows the background.
TEST_F(PreviewTest, FilesThatAreNoPictureShowNone) {
    const Bytes png = encode(solid_image(64, 32, picture_color), "PNG");
    struct Case {
        const char* name;
        Bytes content;
        bool vanish;
    };
    const Case cases[] = {
        {"text.png", "a text file, not a picture", false},
        {"seven.png", png.substr(0, 7), false},
        {"empty.png", "", false},
        {"missing.png", png, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick_mode(0);
        oled_preview_panel.set_picture(png);
        settle();
        text_input_edit.set_content("AB");
        choose_file(write_file(c.name, c.content), c.vanish);
        click(select_picture_button);
        EXPECT_EQ(2, oled_preview_panel.picture_mode());
        settle();
        EXPECT_TRUE(ink_bounds(read_pixels(oled_preview_panel)).isNull());
        EXPECT_TRUE(oled_preview_panel.picture().empty());
    }
}

TEST_F(PreviewTest, ClearBlanksThePanelAndDropsThePicture) {
    choose_file(write_file("picture.bmp", encode(solid_image(64, 32, picture_color), "BMP")));
    click(select_picture_button);
    settle();
    text_input_edit.set_content("AB");

    click(clear_preview_button);
    EXPECT_EQ(Bytes(4, '\0'), oled_preview_panel.picture());
    EXPECT_EQ(QRect(31, 15, 64, 32), ink_bounds(read_pixels(oled_preview_panel)))
        << "cleared with the picture still present";
    settle();
    EXPECT_TRUE(ink_bounds(read_pixels(oled_preview_panel)).isNull());
    EXPECT_TRUE(oled_preview_panel.picture().empty());
    EXPECT_EQ(2, oled_preview_panel.picture_mode());
    EXPECT_EQ(Text("AB"), text_input_edit.content());

    // Typing draws on the plain background; another mode repaints it plain.
    text_input_edit.set_content("ABC");
    EXPECT_GT(ink_count(read_pixels(oled_preview_panel), QRect(0, 0, client_width, 14)), 0);
    pick_mode(1);
    settle();
    EXPECT_TRUE(ink_bounds(read_pixels(oled_preview_panel)).isNull());
}

}  // namespace
