#include "platform/runtime.h"

#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "platform/controls/control.h"
#include "platform/controls/qt_convert.h"
#include "platform/controls/window.h"
#include "platform/events.h"
#include "platform/tcp_server.h"
#include "platform/threads.h"

namespace platform {

namespace {

const FormDescription* g_form = nullptr;
std::vector<ExitRoutine> g_exit_routines;
// Made by run_application's start and deleted by its orderly end, never by
// a static destructor: exit() from inside the message loop must not destroy
// the application under the loop that is running.
QApplication* g_app = nullptr;
// From the start of run_application to the end of its orderly shutdown.
std::atomic<bool> g_program_running{false};
int g_argc = 1;
char g_arg0[] = "board_server";
char* g_argv_default[] = {g_arg0, nullptr};

// Esc closes the program's window whichever of its controls has the focus;
// a dialog or an open drop-down list in front handles its own keys.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !g_form || !g_form->window) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = g_form->window->widget();
        auto* widget = qobject_cast<QWidget*>(target);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && window && widget &&
            widget->window() == window && !QApplication::activePopupWidget() &&
            !QApplication::activeModalWidget()) {
            window->close();
            return true;
        }
        return false;
    }
};

void install_font_substitutes() {
    const QStringList song{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")};
    for (const char* face : {"宋体", "新宋体", "SimSun", "NSimSun"})
        QFont::insertSubstitutions(QString::fromUtf8(face), song);
}

void ensure_application(int argc, char** argv) {
    if (QCoreApplication::instance()) return;
    if (argv == nullptr) {
        argc = g_argc;
        argv = g_argv_default;
    }
    static int stored_argc;
    stored_argc = argc;
    g_app = new QApplication(stored_argc, argv);
}

// exit() while the program runs, not after its orderly shutdown: Qt's xcb
// plugin calls exit(1) from inside the message loop when the connection to
// the display breaks. The loop, the window and perhaps a worker are then in
// the middle of their work, so neither the exit routines nor the static
// destructors may run on them (they would free what the worker still uses
// and join a thread that may be blocked): the process ends here, at once,
// with the code given to exit(). Its threads are let go, not waited for.
// Ending here also skips LeakSanitizer's check at exit, which would count
// as leaks all that the interrupted program still holds. Registered after
// the application and the program's globals exist, so it runs before their
// destructors.
void end_interrupted_program(int status, void*) {
    if (!g_program_running.load()) return;
    detach_all_threads();
    std::fflush(nullptr);
    ::_exit(status);
}

void prepare_application() {
    static bool done = false;
    if (done) return;
    done = true;
    // One look on every machine, independent of the desktop's theme.
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    install_font_substitutes();
    qApp->installEventFilter(new EscapeCloses(qApp));
    raise_descriptor_limit();
}

bool form_holds_together(const FormDescription& form) {
    if (!form.window || form.name.empty()) return false;
    std::map<std::string, const ControlEntry*> by_name;
    for (const auto& entry : form.controls) {
        if (entry.name.empty() || by_name.count(entry.name) || entry.name == form.name) return false;
        if ((entry.kind == ControlKind::Server) != (entry.server != nullptr)) return false;
        if (entry.kind != ControlKind::Server && !entry.control) return false;
        by_name[entry.name] = &entry;
    }
    // The window is built in table order: a control's container is the
    // window or a group box listed before it.
    std::set<std::string> containers{form.name};
    for (const auto& entry : form.controls) {
        if (!containers.count(entry.container)) return false;
        if (entry.kind == ControlKind::GroupBox) containers.insert(entry.name);
    }
    for (const auto& name : form.raised)
        if (!by_name.count(name)) return false;
    for (const auto& binding : form.bindings)
        if (binding.control != form.name && !by_name.count(binding.control)) return false;
    return true;
}

bool bind_event(const FormDescription& form, const EventBinding& binding) {
    if (binding.control == form.name) return form.window->bind(binding.event, binding.handler);
    for (const auto& entry : form.controls) {
        if (entry.name != binding.control) continue;
        if (entry.server) {
            switch (binding.event) {
                case Event::client_entered: entry.server->on_client_entered(binding.handler); return true;
                case Event::data_arrived: entry.server->on_data_arrived(binding.handler); return true;
                case Event::client_left: entry.server->on_client_left(binding.handler); return true;
                default: return false;
            }
        }
        return entry.control->bind(binding.event, binding.handler);
    }
    return false;
}

void build_controls(const FormDescription& form, QWidget* window_widget) {
    std::map<std::string, QWidget*> containers{{form.name, window_widget}};
    std::map<std::string, QWidget*> widgets;
    // Table order is creation order: a later control lies above an earlier one.
    for (const auto& entry : form.controls) {
        if (entry.server) {
            entry.server->create(entry.port);
            continue;
        }
        QWidget* parent = containers.at(entry.container);
        QWidget* widget = entry.control->build(entry, parent);
        if (widget) widgets[entry.name] = widget;
        if (entry.kind == ControlKind::GroupBox) containers[entry.name] = widget;
    }
    for (const auto& name : form.raised)
        if (widgets.count(name)) widgets[name]->raise();
    // Tab order: the form's places, from the first to the last and round again.
    std::vector<const ControlEntry*> stops;
    for (const auto& entry : form.controls)
        if (entry.tab > 0 && widgets.count(entry.name)) stops.push_back(&entry);
    std::sort(stops.begin(), stops.end(), [](auto* a, auto* b) { return a->tab < b->tab; });
    for (size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(widgets[stops[i - 1]->name], widgets[stops[i]->name]);
}

}  // namespace

void fatal_error(const Text& message) {
    static std::atomic<bool> failing{false};
    const Text text = ansi("运行时出错!") + "\n\n" + message;
    std::string utf8 = to_utf8(text);
    std::fprintf(stderr, "%s\n", utf8.c_str());
    std::fflush(stderr);
    // No handler runs on the broken state while the box is up, and a second
    // error (from the box's own loop or another thread) ends at once.
    set_events_enabled(false);
    const bool first = !failing.exchange(true);
    const QString platform_name = QGuiApplication::platformName();
    const bool interactive = first && qApp && on_gui_thread() && platform_name != QLatin1String("offscreen") &&
                             platform_name != QLatin1String("minimal");
    if (interactive) QMessageBox::critical(nullptr, to_qstring(ansi("错误")), to_qstring(text));
    // No exit routines, no static destructors: the state may be broken.
    ::_exit(-1);
}

int run_application(int argc, char** argv, StartRoutine start) {
    ensure_application(argc, argv);
    // glibc's on_exit, unlike atexit, hands over the code given to exit().
    static bool registered = false;
    if (!registered) registered = ::on_exit(end_interrupted_program, nullptr) == 0;
    g_program_running = true;
    start();
    // Orderly shutdown: no event reaches a handler any more.
    set_events_enabled(false);
    if (g_form && g_form->window) unload_window(*g_form->window);
    for (ExitRoutine routine : g_exit_routines) routine();
    delete_all_critical_sections();
    // The application goes before the program's statics, which outlive main().
    delete g_app;
    g_app = nullptr;
    g_program_running = false;
    return 0;
}

void init_runtime(const FormDescription& form) {
    ensure_application(0, nullptr);
    prepare_application();
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!form_holds_together(form)) fatal_error(ansi("载入窗口模板数据段出错!"));
    for (const auto& binding : form.bindings)
        if (!bind_event(form, binding)) fatal_error(ansi("载入窗口模板数据段出错!"));
    g_form = &form;
}

void register_exit_routine(ExitRoutine routine) {
    if (std::find(g_exit_routines.begin(), g_exit_routines.end(), routine) == g_exit_routines.end())
        g_exit_routines.push_back(routine);
}

void load_start_window(Window& window) {
    if (!g_form || g_form->window != &window) fatal_error(ansi("载入启动窗口失败"));
    set_events_enabled(false);
    QWidget* widget = window.build_window(*g_form);
    if (!widget) fatal_error(ansi("载入启动窗口失败"));
    build_controls(*g_form, widget);
    set_events_enabled(true);
    window.raise_created();
    window.set_visible(true);
}

void run_message_loop() {
    bool open = false;
    for (QWidget* widget : QApplication::topLevelWidgets()) open |= widget->isVisible();
    if (open) QApplication::exec();
    // The loop has ended: no event reaches a handler any more, and the
    // servers close their connections, which also ends every send still
    // waiting for a board, so nothing that follows can hang on one.
    set_events_enabled(false);
    if (g_form)
        for (const auto& entry : g_form->controls)
            if (entry.server) entry.server->shutdown();
}

void unload_window(Window& window) {
    if (!g_form || g_form->window != &window) return;
    for (const auto& entry : g_form->controls) {
        if (entry.server) entry.server->shutdown();
        else entry.control->detach();
    }
    QWidget* widget = window.widget();
    window.detach();
    delete widget;
}

}  // namespace platform
