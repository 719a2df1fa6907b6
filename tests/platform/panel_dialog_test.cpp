// The common dialogs, driven through the test hook inside their real modal
// loop: the open-file dialog's path and starting folder, the font dialog's
// face and size in points.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QTemporaryDir>
#include <QWidget>
#include <memory>

#include "platform/controls/common_dialog.h"
#include "platform/controls/font_size.h"
#include "platform/controls/qt_convert.h"
#include "platform/panel_test_support.h"

using platform::CommonDlg;
using platform::Text;

namespace {

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panel_test::init_bare_runtime(); }

    void SetUp() override { host_ = std::make_unique<QWidget>(); }

    void TearDown() override {
        platform::set_dialog_driver_for_testing({});
        dialog.detach();
        host_.reset();
    }

    void build(int kind) {
        platform::ControlEntry entry;
        entry.name = kind == 0 ? "picture_dialog" : "font_dialog";
        entry.kind = platform::ControlKind::CommonDlg;
        entry.shown = false;
        entry.dialog_kind = kind;
        entry.default_extension = kind == 0 ? "*.ico" : "";
        dialog.build(entry, host_.get());
    }

    CommonDlg dialog;
    std::unique_ptr<QWidget> host_;
};

TEST_F(DialogTest, OpenFileGivesTheFullPathAndStartsThereNextTime) {
    build(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder and a name outside GBK: the path comes back whole.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bilder-ß")));
    const QString folder = dir.filePath(QStringLiteral("bilder-ß"));
    const QString path = folder + QStringLiteral("/Bären picture without extension");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    // Cancelled: nothing changes.
    platform::set_dialog_driver_for_testing([](CommonDlg&, QDialog& d) {
        EXPECT_TRUE(d.isModal());
        return false;
    });
    EXPECT_FALSE(platform::dialog_open(dialog));
    EXPECT_EQ(Text(), dialog.file_name());

    platform::set_dialog_driver_for_testing([&](CommonDlg&, QDialog& d) {
        auto& files = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(QFileDialog::ExistingFile, files.fileMode());
        files.setDirectory(folder);
        files.selectFile(QFileInfo(path).fileName());
        return true;
    });
    ASSERT_TRUE(platform::dialog_open(dialog));
    EXPECT_EQ(platform::name_text(path.toStdString()), dialog.file_name());

    // The next time it opens in that folder, on that file; cancelling keeps it.
    platform::set_dialog_driver_for_testing([&](CommonDlg&, QDialog& d) {
        auto& files = dynamic_cast<QFileDialog&>(d);
        EXPECT_EQ(QDir(folder).canonicalPath(), QDir(files.directory()).canonicalPath());
        EXPECT_EQ(QStringList{path}, files.selectedFiles());
        return false;
    });
    EXPECT_FALSE(platform::dialog_open(dialog));
    EXPECT_EQ(platform::name_text(path.toStdString()), dialog.file_name());
}

// Sizes reach the program as whole points from the font's pixel height:
// |h| x 72 / dpi with halves away from zero.
TEST(FontPoints, FromPixelHeightWithHalvesAwayFromZero) {
    if (platform::screen_dpi() != 96) GTEST_SKIP() << "table for 96 dots per inch";
    struct Case {
        double points;  // 0: use pixels
        int pixels;
        int expected;
    };
    const Case cases[] = {
        {0, 14, 11},  // 10.5 points
        {10.5, 0, 11},
        {0, 15, 11},  // 11.25 points
        {9, 0, 9},
        {0, 18, 14},  // 13.5 points
        {0, 13, 10},  // 9.75 points
    };
    for (const Case& c : cases) {
        QFont font(QStringLiteral("AR PL UMing CN"));
        if (c.points > 0) font.setPointSizeF(c.points);
        else font.setPixelSize(c.pixels);
        EXPECT_EQ(c.expected, platform::font_points(font)) << c.points << " pt, " << c.pixels << " px";
    }
    // 11 points are 15 pixels high.
    EXPECT_EQ(15, platform::points_to_pixels(11));
    EXPECT_EQ(0, platform::points_to_pixels(0));
}

TEST_F(DialogTest, FontDialogGivesFaceAndPointsAndReopensOnThem) {
    build(2);
    EXPECT_EQ(Text(), dialog.font_name());
    EXPECT_EQ(0, dialog.font_size());

    platform::set_dialog_driver_for_testing([](CommonDlg&, QDialog& d) {
        QFont font(QStringLiteral("AR PL UMing CN"));
        font.setPointSize(12);
        font.setUnderline(true);
        dynamic_cast<QFontDialog&>(d).setCurrentFont(font);
        return true;
    });
    ASSERT_TRUE(platform::dialog_open(dialog));
    EXPECT_EQ(Text("AR PL UMing CN"), dialog.font_name());
    EXPECT_EQ(12, dialog.font_size());

    // Opens on the font confirmed last; cancelling changes nothing.
    platform::set_dialog_driver_for_testing([](CommonDlg&, QDialog& d) {
        const QFont current = dynamic_cast<QFontDialog&>(d).currentFont();
        EXPECT_EQ(QStringLiteral("AR PL UMing CN"), current.family());
        EXPECT_EQ(12, current.pointSize());
        EXPECT_TRUE(current.underline());
        QFont other(QStringLiteral("DejaVu Sans"));
        other.setPointSize(20);
        dynamic_cast<QFontDialog&>(d).setCurrentFont(other);
        return false;
    });
    EXPECT_FALSE(platform::dialog_open(dialog));
    EXPECT_EQ(Text("AR PL UMing CN"), dialog.font_name());
    EXPECT_EQ(12, dialog.font_size());
}

}  // namespace
