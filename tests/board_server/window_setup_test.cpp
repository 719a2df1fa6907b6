// The program's start: the window as the form describes it and the state
// that the set-up leaves before the operator first sees it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "board_server/form/controls.h"
#include "board_server/form/main_form.h"
#include "board_server/globals.h"
#include "board_server/handlers.h"
#include "platform/host.h"
#include "platform/runtime.h"
#include "support/fake_board.h"
#include "support/main_window.h"

using platform::ansi;

namespace {

// Installs a fixed two-address lookup for the whole suite before the window starts.
// LocalAddressListInResolverOrderAtMostTen replaces it with its own lists.
class WindowSetup : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        platform::set_host_addresses_for_testing([] { return std::vector<platform::Text>{"10.0.0.1", "10.0.0.2"}; });
        test_support::start_main_window();
    }
};

std::vector<platform::Text> numbered_addresses(int count) {
    std::vector<platform::Text> list;
    for (int i = 1; i <= count; ++i) list.push_back("192.0.2." + std::to_string(i));
    return list;
}

}  // namespace

TEST_F(WindowSetup, StateRightAfterStart) {
    EXPECT_EQ(main_window.width(), 827);
    EXPECT_EQ(main_window.height(), 454);
    EXPECT_EQ(platform::to_utf8(main_window.caption()), "电子信息板|服务器--tervik");
    EXPECT_EQ(port_edit.content(), "8080");
    EXPECT_EQ(tcp_server.port(), 8080);
    // The form's listener, opened once when the form built the server.
    test_support::FakeBoard board;
    EXPECT_TRUE(board.connect(8080));
    EXPECT_EQ(server_enabled, 0);
    EXPECT_EQ(abort_requested, 0);
    EXPECT_FALSE(last_board_reply.holds_text());
    // Both arrays are indexed from 1: the nibble buffer over 1..2048, and the pixel matrix over
    // columns 1..128 and rows 1..64.
    for (int i = 1; i <= 2048; ++i) ASSERT_EQ((*nibble_buffer)(i), 0);
    for (int x = 1; x <= 128; ++x)
        for (int y = 1; y <= 64; ++y) ASSERT_EQ((*pixel_matrix)(x, y), 0);
    EXPECT_TRUE(disconnect_button.disabled());
    EXPECT_TRUE(send_text_button.disabled());
    EXPECT_TRUE(send_picture_button.disabled());
    EXPECT_FALSE(debug_view_edit.visible());
    EXPECT_NE(send_lock, 0);
    EXPECT_TRUE(main_window.widget()->isVisible());
    EXPECT_FALSE(debug_view_edit.widget()->isVisible());
}

// Each case pairs how many addresses the lookup returns with how many the list shows. With 12
// returned, only the first 10 appear, and with 0 the list and its text stay empty.
TEST_F(WindowSetup, LocalAddressListInResolverOrderAtMostTen) {
    struct Case {
        int count;
        int listed;
    };
    for (Case c : {Case{1, 1}, Case{3, 3}, Case{10, 10}, Case{12, 10}, Case{0, 0}}) {
        platform::set_host_addresses_for_testing([c] { return numbered_addresses(c.count); });
        // The list is checked after every call to hold exactly the listed count, so each call
        // replaces the items rather than appending to the previous case's.
        on_window_created();
        ASSERT_EQ(local_ip_combo.item_count(), c.listed) << c.count;
        for (int i = 0; i < c.listed; ++i)
            EXPECT_EQ(platform::combo_item_text(local_ip_combo, i), "192.0.2." + std::to_string(i + 1));
        EXPECT_EQ(local_ip_combo.content(), c.listed ? "192.0.2." + std::to_string(c.listed) : "");
        EXPECT_EQ(local_ip_combo.selection(), -1);
        auto* combo = static_cast<QComboBox*>(local_ip_combo.widget());
        EXPECT_EQ(combo->currentText().toStdString(), local_ip_combo.content());
        EXPECT_EQ(combo->currentIndex(), -1);
    }
}

// Every form entry that has an on-screen widget must sit at the form's coordinates, inside the
// named container, and carry the entry's name as its object name.
TEST_F(WindowSetup, ControlsStandWhereTheFormPutsThem) {
    const auto& form = main_form();
    int widgets = 0;
    for (const auto& entry : form.controls) {
        if (!entry.control) continue;
        QWidget* w = entry.control->widget();
        // Common-dialog entries are not placed on the window, so their geometry is not checked.
        if (entry.kind == platform::ControlKind::CommonDlg) continue;
        ASSERT_NE(w, nullptr) << entry.name;
        ++widgets;
        EXPECT_EQ(w->geometry(), QRect(entry.x, entry.y, entry.width, entry.height)) << entry.name;
        // The container is found by name: "main_window" means the window itself, otherwise the
        // first entry with that name. An unknown name yields nullptr, which fails the parent
        // check.
        const QWidget* container = entry.container == "main_window"
                                       ? main_window.widget()
                                       : [&] {
                                             for (const auto& e : form.controls)
                                                 if (e.name == entry.container) return e.control->widget();
                                             return static_cast<QWidget*>(nullptr);
                                         }();
        EXPECT_EQ(w->parentWidget(), container) << entry.name;
        EXPECT_EQ(w->objectName().toStdString(), entry.name);
    }
    // Three of the 30 entries have no checked widget: those with no control, or of the
    // common-dialog kind.
    EXPECT_EQ(widgets, 27);
    EXPECT_EQ(form.controls.size(), 30u);
    auto caption_of = [](platform::Control& c) { return static_cast<QPushButton*>(c.widget())->text().toStdString(); };
    EXPECT_EQ(caption_of(server_toggle_button), "启动服务器");
    EXPECT_EQ(caption_of(send_picture_button), "发送到客户端");
    EXPECT_EQ(static_cast<QLabel*>(local_ip_label.widget())->text().toStdString(), "本地主机IP地址");
    EXPECT_EQ(server_lamp_label.back_color(), 0x00C0C0C0u);
    auto* mode = static_cast<QComboBox*>(display_mode_combo.widget());
    EXPECT_FALSE(mode->isEditable());
    EXPECT_EQ(mode->count(), 3);
    EXPECT_EQ(mode->currentText().toStdString(), "左上显示");
    EXPECT_EQ(display_mode_combo.selection(), 0);
    // Stacking: the character view over the log group, the mode label over the list.
    QWidget* window = main_window.widget();
    const auto& children = window->children();
    // Qt paints later siblings over earlier ones. A larger child index therefore means the widget
    // is drawn on top.
    EXPECT_GT(children.indexOf(debug_view_edit.widget()), children.indexOf(test_group.widget()));
    const auto& group_children = picture_text_group.widget()->children();
    EXPECT_GT(group_children.indexOf(display_mode_label.widget()), group_children.indexOf(display_mode_combo.widget()));
}

// Focus starts on local_ip_combo, and 14 Tab presses must cycle back to it. The disabled buttons
// and the hidden character view never receive focus.
TEST_F(WindowSetup, TabCyclesThroughEnabledShownControlsInFormOrder) {
    QWidget* window = main_window.widget();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    local_ip_combo.widget()->setFocus(Qt::TabFocusReason);
    const std::vector<std::string> expected = {
        "port_edit", "server_toggle_button", "send_text_edit", "client_combo", "log_edit",
        "text_input_edit", "select_picture_button", "clear_log_button", "display_mode_combo",
        "clear_preview_button", "font_button", "abort_send_button", "debug_view_button", "local_ip_combo"};
    for (const auto& name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        // An editable combo's field is a child of the combo.
        while (focus && focus->objectName().isEmpty()) focus = focus->parentWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName().toStdString(), name);
    }
}

// Each group box is its own colour inside and outside its frame line; the
// drop-down list's field is white, not a shaded button.
TEST_F(WindowSetup, GroupsAndTheModeFieldShowTheFormsColours) {
    struct Case {
        platform::Control* control;
        QPoint point;  // free of children
        QColor color;
    };
    const Case cases[] = {
        {&picture_text_group, {4, 40}, QColor(213, 234, 255)},     // inside the frame line
        {&picture_text_group, {192, 64}, QColor(213, 234, 255)},
        {&picture_text_group, {300, 316}, QColor(213, 234, 255)},
        {&picture_text_group, {309, 316}, QColor(213, 234, 255)},  // next to its corner
        {&picture_text_group, {200, 2}, QColor(213, 234, 255)},    // outside it, beside the caption
        {&test_group, {8, 200}, QColor(232, 255, 232)},
        {&test_group, {440, 20}, QColor(232, 255, 232)},
        {&test_group, {485, 405}, QColor(232, 255, 232)},
        {&test_group, {100, 1}, QColor(232, 255, 232)},
        {&preview_group, {4, 100}, QColor(0, 128, 128)},
        {&preview_group, {152, 60}, QColor(0, 128, 128)},
        {&preview_group, {157, 115}, QColor(0, 128, 128)},
        {&preview_group, {120, 2}, QColor(0, 128, 128)},
    };
    for (const Case& c : cases) {
        // grab() renders the widget alone, so the point is in the widget's own coordinates.
        const QImage image = c.control->widget()->grab().toImage();
        EXPECT_EQ(image.pixelColor(c.point), c.color) << c.control->name() << " at " << c.point.x() << "," << c.point.y();
    }
    // The frame line is there: a column across the group's left edge is not
    // all background.
    const QImage group = picture_text_group.widget()->grab().toImage();
    bool line = false;
    // Checks columns 0 to 3 at height 200. At least one pixel differing from the background shows
    // a frame line is drawn there.
    for (int x = 0; x < 4; ++x) line |= group.pixelColor(x, 200) != QColor(213, 234, 255);
    EXPECT_TRUE(line);

    // The field between the item's text and the arrow, top and bottom rows:
    // white, as in an edit field.
    const QImage field = display_mode_combo.widget()->grab().toImage();
    // Column 62 lies between the item text and the arrow. The rows near the top, middle and bottom
    // must all be white.
    for (int y : {3, 10, 16}) EXPECT_EQ(field.pixelColor(62, y), QColor(Qt::white)) << y;
    // Its text is black: grey levels only, and as much ink as the same text
    // drawn black on white in the field's font (whatever that font's stroke
    // weight on this machine).
    auto* combo = static_cast<QComboBox*>(display_mode_combo.widget());
    // The rectangle spans x 2..59 and y 2..17, where the item text is drawn. The reference image
    // draws the same text there in black on white.
    const QRect text_area(2, 2, 58, 16);
    QImage black_text(field.size(), QImage::Format_RGB32);
    black_text.fill(Qt::white);
    {
        QPainter painter(&black_text);
        painter.setFont(combo->font());
        painter.setPen(Qt::black);
        painter.drawText(text_area, Qt::AlignLeft | Qt::AlignVCenter, combo->currentText());
    }
    // Every pixel in the area must be grey, with its channels within 8 of each other. The sum adds
    // 255 minus lightness per pixel, so a pure black pixel adds 255 and white adds 0.
    const auto ink = [&](const QImage& image) {
        long sum = 0;
        for (int x = text_area.left(); x <= text_area.right(); ++x)
            for (int y = text_area.top(); y <= text_area.bottom(); ++y) {
                const QColor c = image.pixelColor(x, y);
                EXPECT_LE(std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}), 8)
                    << "grey at " << x << "," << y;
                sum += 255 - c.lightness();
            }
        return sum;
    };
    const long shown = ink(field), expected = ink(black_text);
    ASSERT_GT(expected, 0) << "the reference text drew nothing";
    // The shown text's ink must be between 70% and 140% of the reference. That allows for
    // antialiasing differences while ruling out grey or missing text.
    EXPECT_GT(shown, expected * 7 / 10) << "black text in the field";
    EXPECT_LT(shown, expected * 14 / 10) << "black text in the field";
}

// The see-through label over the list's left end lets the click through:
// the list opens.
TEST_F(WindowSetup, AClickOnTheModeLabelOpensTheListBeneath) {
    QWidget* window = main_window.widget();
    auto* combo = static_cast<QComboBox*>(display_mode_combo.widget());
    QWidget* label = display_mode_label.widget();
    const QPoint in_group(70, 31);  // inside both the label and the list
    ASSERT_TRUE(label->geometry().contains(in_group));
    ASSERT_TRUE(combo->geometry().contains(in_group));
    // The point is in the group's coordinates, and mapTo converts it to window coordinates for
    // childAt and the click.
    const QPoint at = picture_text_group.widget()->mapTo(window, in_group);
    // childAt skips the label and returns the combo, which shows the label does not catch mouse
    // events.
    EXPECT_EQ(window->childAt(at), combo);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    test_support::pump_until([&] { return combo->view()->isVisible(); }, 1000);
    EXPECT_TRUE(combo->view()->isVisible());
    // Closing the popup without choosing an item leaves selection 0.
    combo->hidePopup();
    EXPECT_EQ(display_mode_combo.selection(), 0);
}

// Enter in the address list or the client list leaves text and selection
// as they are, also when the text is that of an item.
TEST_F(WindowSetup, EnterInTheAddressAndClientListsChangesNothing) {
    for (platform::ComboBox* box : {&local_ip_combo, &client_combo}) {
        SCOPED_TRACE(box->name());
        int events = 0;
        // Counts item_selected events, which must stay at zero through every Enter press.
        box->bind(platform::Event::item_selected, [&] { ++events; });
        platform::combo_clear(*box);
        platform::combo_add_item(*box, "10.0.0.1");
        platform::combo_add_item(*box, "10.0.0.2");
        auto* combo = static_cast<QComboBox*>(box->widget());
        QLineEdit* field = combo->lineEdit();
        // Covers text equal to the first item, to the second item, to no item, and empty.
        for (const char* typed : {"10.0.0.1", "10.0.0.2", "10.0.0.9", ""}) {
            // Typed by the operator: only an edited field is acted on by Qt.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, typed);
            QTest::keyClick(field, Qt::Key_Return);
            // Both the main Return key and keypad Enter are pressed.
            QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(box->content(), typed);
            EXPECT_EQ(combo->currentText().toStdString(), typed);
            EXPECT_EQ(box->selection(), -1);
            EXPECT_EQ(combo->currentIndex(), -1);
            EXPECT_EQ(box->item_count(), 2);
        }
        EXPECT_EQ(events, 0);
        // An empty handler unbinds the counter so later tests do not write through its dangling
        // reference.
        box->bind(platform::Event::item_selected, {});
    }
    // Refills the address list that the loop cleared, so later tests see the set-up state.
    on_window_created();  // the address list as the set-up fills it
}

TEST_F(WindowSetup, EnterInThePortBoxDoesNothingAndEscClosesTheWindow) {
    QWidget* window = main_window.widget();
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(port_edit.widget(), Qt::Key_Return);
    EXPECT_EQ(port_edit.content(), "8080");
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(port_edit.widget(), Qt::Key_Escape);
    // Escape hides the window, while Return before it changed neither the port text nor the
    // visibility.
    EXPECT_FALSE(window->isVisible());
}

TEST(Shutdown, ClosingTheWindowRunsTheExitRoutineAndEndsWithZero) {
    // The threadsafe style runs the death test in a freshly started process, since the window's
    // threads already run in this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform::register_exit_routine([] { std::fprintf(stderr, "exit routine ran\n"); });
            int code = platform::run_application(0, nullptr, [] {
                // Closes the window 50 ms after start so that run_application returns.
                QTimer::singleShot(50, [] { main_window.close(); });
                return program_start();
            });
            std::fprintf(stderr, "arrays released: %d\n", nibble_buffer == nullptr && pixel_matrix == nullptr);
            std::exit(code);
        },
        ::testing::ExitedWithCode(0), "exit routine ran\narrays released: 1");
}

TEST(Shutdown, AnIndexOutsideAnArrayIsAFatalErrorWithoutExitRoutines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Makes sure the arrays exist in this process before the bad indices are used.
    init_globals();
    platform::register_exit_routine([] { std::fprintf(stderr, "exit routine ran\n"); });
    // Index 0 gets the lower-bound message. Column 129 of the matrix and index 2049 of the buffer
    // get the out-of-range message, each with exit code 255.
    EXPECT_EXIT((*nibble_buffer)(0) = 1, ::testing::ExitedWithCode(255),
                "运行时出错!\n\n数组成员引用下标必须大于等于1");
    EXPECT_EXIT((*pixel_matrix)(129, 1) = 1, ::testing::ExitedWithCode(255), "数组成员引用下标超出定义范围");
    EXPECT_EXIT((*nibble_buffer)(2049), ::testing::ExitedWithCode(255), "数组成员引用下标超出定义范围");
}

TEST(Shutdown, AFormThatDoesNotHoldTogetherOrAMissingWindowIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four forms must each fail to load with code 255: a container name no entry has, a group box
    // placed after its children, a clicked binding on log_edit, and a start window the form does
    // not describe.
    EXPECT_EXIT(
        {
            static platform::FormDescription broken = main_form();
            broken.controls[1].container = "no_such_group";
            platform::init_runtime(broken);
        },
        ::testing::ExitedWithCode(255), "运行时出错!\n\n载入窗口模板数据段出错!");
    EXPECT_EXIT(
        {
            // The first group box moved behind the controls inside it.
            static platform::FormDescription reordered = main_form();
            auto& controls = reordered.controls;
            const auto group = std::find_if(controls.begin(), controls.end(), [](const platform::ControlEntry& entry) {
                return entry.kind == platform::ControlKind::GroupBox;
            });
            std::rotate(group, group + 1, controls.end());
            platform::init_runtime(reordered);
        },
        ::testing::ExitedWithCode(255), "载入窗口模板数据段出错!");
    EXPECT_EXIT(
        {
            static platform::FormDescription unbound = main_form();
            unbound.bindings.push_back({"log_edit", platform::Event::clicked, [] {}});
            platform::init_runtime(unbound);
        },
        ::testing::ExitedWithCode(255), "载入窗口模板数据段出错!");
    EXPECT_EXIT(
        {
            static platform::Window stranger;
            platform::init_runtime(main_form());
            platform::load_start_window(stranger);
        },
        ::testing::ExitedWithCode(255), "载入启动窗口失败");
}
