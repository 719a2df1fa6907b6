// Names the system gives (file paths, font faces) as program text: GBK where
// GBK holds them, every other character kept, so the file the operator
// picked opens and the face chosen is the face applied.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QWidget>

#include "platform/controls/draw_panel.h"
#include "platform/controls/edit_box.h"
#include "platform/files.h"
#include "platform/panel_test_support.h"
#include "platform/text.h"

using platform::Text;

namespace {

struct NameCase {
    const char* utf8;
    Text expected;  // the program text
};

}  // namespace

TEST(NameText, GbkWhereGbkHoldsTheCharacterAndRoundTripsEverythingElse) {
    const NameCase cases[] = {
        {"AR PL UMing CN", "AR PL UMing CN"},
        {"宋体", "\xCB\xCE\xCC\xE5"},
        {"/tmp/图片/a.png", "/tmp/\xCD\xBC\xC6\xAC/a.png"},
        // Outside GBK: GB18030's four-byte forms.
        {"Bären", "B\x81\x30\x8A\x31ren"},
        {"bilder-ß", "bilder-\x81\x30\x89\x38"},
        {"Ölbild 😀.png", "\x81\x30\x89\x30lbild \x94\x39\xFC\x36.png"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::name_text(c.utf8), c.expected) << c.utf8;
        EXPECT_EQ(platform::name_utf8(c.expected), c.utf8) << c.utf8;
    }
}

// A GBK text reads as it always did, also next to a four-byte form and with
// a second byte that only looks like one: alignment follows GBK's characters.
TEST(NameText, GbkTextsReadAsGbk) {
    const Text samples[] = {platform::ansi("电子信息板|服务器--tervik"), platform::ansi("左上显示 A-Z 0-9"),
                            Text("\xB0\x81\x30\x81\x30"),  // "皝" then "0", an invalid byte, "0"
                            Text("\xCB\xCE") + "\x81\x30\x8A\x31" + "\xCC\xE5"};
    EXPECT_EQ(platform::name_utf8(samples[0]), platform::to_utf8(samples[0]));
    EXPECT_EQ(platform::name_utf8(samples[1]), platform::to_utf8(samples[1]));
    EXPECT_EQ(platform::name_utf8(samples[2]), platform::to_utf8(samples[2]));
    EXPECT_EQ(platform::name_utf8(samples[3]), "宋ä体");
}

TEST(ReadPictureFile, OpensAPathOutsideGbk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("bilder-ß")));
    const QString path = dir.filePath(QStringLiteral("bilder-ß/Bären Ölbild 图.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string png_start("\x89PNG\r\n\x1a\n\0\x01", 10);
    file.write(png_start.data(), static_cast<qint64>(png_start.size()));
    file.close();

    EXPECT_EQ(platform::read_picture_file(platform::name_text(path.toStdString())), png_start);
    // The GBK form loses the characters and names another file.
    EXPECT_EQ(platform::read_picture_file(platform::ansi(path.toStdString())), "");
}

// A face outside GBK reaches the widget's font whole and reads back the same.
TEST(FontFace, FaceOutsideGbkReachesTheTextBoxAndThePanel) {
    panel_test::init_bare_runtime();
    QWidget host;
    const Text face = platform::name_text("Bärenschrift");

    platform::EditBox box;
    platform::ControlEntry entry;
    entry.name = "text_input_edit";
    entry.kind = platform::ControlKind::EditBox;
    entry.width = 296;
    entry.height = 48;
    entry.multi_line = true;
    entry.font = platform::font("宋体", 14);
    box.build(entry, &host);
    box.set_font_name(face);
    EXPECT_EQ(box.font_name(), face);
    EXPECT_EQ(box.widget()->font().family(), QStringLiteral("Bärenschrift"));

    platform::DrawPanel panel;
    panel.build(panel_test::panel_entry(), &host);
    panel.set_font_name(face);
    EXPECT_EQ(panel.font_name(), face);
    // A face from the form reads back as its GBK text.
    platform::DrawPanel fresh;
    fresh.build(panel_test::panel_entry(), &host);
    EXPECT_EQ(fresh.font_name(), platform::ansi("新宋体"));
    box.detach();
    panel.detach();
    fresh.detach();
}
