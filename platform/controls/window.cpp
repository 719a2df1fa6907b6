#include "platform/controls/window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/controls/qt_convert.h"
#include "platform/gui_poster.h"

namespace platform {

namespace {

// The top-level widget. Its own size is the client area; the outer size the
// program asks for includes whatever frame the window manager adds, which is
// known only once the window is shown.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(Window* owner) : owner_(owner) {}
    QSize frame_extra() const {
        if (!isVisible()) return extra_;
        QRect outer = frameGeometry(), inner = geometry();
        return QSize(outer.width() - inner.width(), outer.height() - inner.height());
    }

protected:
    bool event(QEvent* e) override {
        // Once the frame is known, keep the outer size the program set.
        // A window manager may report its frame only some time after the
        // window is shown, with a move.
        if (e->type() == QEvent::Show || e->type() == QEvent::WinIdChange || e->type() == QEvent::Move) {
            bool result = QWidget::event(e);
            QSize extra = frame_extra();
            if (extra != extra_) {
                extra_ = extra;
                owner_->set_width(owner_->width());
            }
            return result;
        }
        return QWidget::event(e);
    }

private:
    Window* owner_;
    QSize extra_{0, 0};
};

}  // namespace

struct Window::Impl {
    Text caption;
    Handler created;
};

Window::Window() : impl_(new Impl) {}
Window::~Window() { delete impl_; }

Text Window::caption() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->caption;
}


void Window::close() {
    update_widget([this] { widget_->close(); });
}

QWidget* Window::build_window(const FormDescription& form) {
    auto* widget = new WindowWidget(this);
    widget->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                           Qt::MSWindowsFixedSizeDialogHint);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->caption = ansi(form.caption);
        name_ = form.name;
        width_ = form.width;
        height_ = form.height;
        visible_ = false;
    }
    widget->setWindowTitle(to_qstring(impl_->caption));
    widget->setObjectName(QString::fromStdString(form.name));
    widget->setAttribute(Qt::WA_DeleteOnClose, false);
    // Centred on the primary screen for the size at creation.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        x_ = area.x() + (area.width() - form.width) / 2;
        y_ = area.y() + (area.height() - form.height) / 2;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        widget_ = widget;
        poster_ = new GuiPoster(widget);
    }
    apply_geometry();
    return widget;
}

QWidget* Window::build(const ControlEntry&, QWidget*) { return nullptr; }

bool Window::bind(Event event, Handler handler) {
    if (event != Event::created) return false;
    impl_->created = std::move(handler);
    return true;
}

void Window::raise_created() { raise_event(impl_->created); }


void Window::apply_geometry() {
    auto* widget = static_cast<WindowWidget*>(widget_);
    if (!widget) return;
    int x, y, w, h;
    bool shown;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        x = x_, y = y_, w = width_, h = height_;
        shown = visible_;
    }
    QSize extra = widget->frame_extra();
    // The window cannot be resized by the operator: the size is fixed to
    // what the program sets.
    widget->setFixedSize(std::max(1, w - extra.width()), std::max(1, h - extra.height()));
    if (!widget->isVisible()) widget->move(x, y);
    if (shown && !widget->isVisible()) widget->show();
    if (!shown && widget->isVisible()) widget->hide();
}

}  // namespace platform
