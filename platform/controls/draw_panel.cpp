#include "platform/controls/draw_panel.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QMetaObject>
#include <QPainter>
#include <algorithm>

#include "platform/controls/font_size.h"
#include "platform/controls/panel_paint.h"
#include "platform/controls/qt_convert.h"
#include "platform/picture/picture.h"

namespace platform {

// Shared by the handle and its widget, so that neither outlives the state
// the other one uses.
struct DrawPanel::State {
    mutable std::mutex mutex;
    // All below guarded by `mutex`.
    QImage surface;  // the client area as shown; null while there is no widget
    uint32_t back_color = 0x00FFFFFF;
    std::shared_ptr<const Bytes> picture;  // file bytes not decoded yet; shared, not copied, while decoding
    uint64_t picture_serial = 0;           // changes with every picture write
    QImage decoded;                        // null: not decoded (yet), or no picture
    QImage scaled;                         // `decoded` at its centred size
    int mode = 0;
    FontSpec font;
    uint32_t text_color = 0;
    uint32_t text_back_color = panel::transparent;
    int text_x = 0, text_y = 0;
    bool repaint_pending = false;
    int repaints = 0;
    QWidget* widget = nullptr;  // set and cleared on the GUI thread
};

namespace {

using State = DrawPanel::State;

QEvent::Type repaint_event_type() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

panel::Background background_of(State& s) {
    panel::Background background;
    background.back_color = s.back_color;
    background.picture = s.decoded.isNull() ? nullptr : &s.decoded;
    background.mode = s.mode;
    background.scaled = &s.scaled;
    return background;
}

// Lets the widget show what changed on the surface. Lock held.
void show_changes(State& s) {
    QWidget* widget = s.widget;
    if (!widget) return;
    if (on_gui_thread()) widget->update();
    else QMetaObject::invokeMethod(widget, [widget] { widget->update(); }, Qt::QueuedConnection);
}

// Asks for one repaint of the whole client area; requests made before it
// runs make no second one. The event has low priority, so the repaint comes
// when the GUI thread has nothing else waiting. Lock held.
void request_repaint(State& s) {
    if (s.repaint_pending || !s.widget) return;
    s.repaint_pending = true;
    QCoreApplication::postEvent(s.widget, new QEvent(repaint_event_type()), Qt::LowEventPriority);
}

// Decodes picture bytes that have not been decoded yet, then lets the
// bytes go: the decoded picture is all the panel keeps, and bytes that are
// no picture are simply dropped. The decoding runs without the lock, so
// pixel reads go on meanwhile.
void ensure_decoded(State& s) {
    for (;;) {
        std::shared_ptr<const Bytes> bytes;  // the last owner: freed on leaving, after the lock
        uint64_t serial;
        uint32_t back_color;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (!s.picture || s.picture->empty() || !s.decoded.isNull()) return;
            bytes = s.picture;
            serial = s.picture_serial;
            back_color = s.back_color;
        }
        QImage image = picture::decode(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size(),
                                       back_color);
        // Premultiplied once here, so no fill converts it again (in place: no second copy).
        if (!image.isNull()) image.convertTo(QImage::Format_ARGB32_Premultiplied);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (serial != s.picture_serial) continue;  // replaced meanwhile: decode the new bytes
        s.picture.reset();
        if (!image.isNull()) {
            s.decoded = std::move(image);
            s.scaled = QImage();
        }
        return;
    }
}

// The asked-for repaint: background fill of the whole client area, which
// erases the text drawn before.
void repaint_panel(State& s) {
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // A request made from here on asks for a repaint of its own.
        s.repaint_pending = false;
        if (s.surface.isNull()) return;
    }
    ensure_decoded(s);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.surface.isNull()) return;
    panel::fill_background(s.surface, s.surface.rect(), background_of(s));
    ++s.repaints;
    show_changes(s);
}

// The panel's window: a one-pixel frame around the client surface.
//
// The surface is retained: it is what the screen shows, so when the window
// system exposes the widget (after it was covered, minimised or off-screen)
// paintEvent copies the surface out as it is. Such an expose is not a
// repaint of the panel and erases nothing; only the repaints that the panel
// itself asks for (picture and mode writes) fill the background again.
class PanelWidget : public QFrame {
public:
    PanelWidget(std::shared_ptr<State> state, QWidget* parent) : QFrame(parent), state_(std::move(state)) {
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(1);
        setFocusPolicy(Qt::NoFocus);
    }
    ~PanelWidget() override {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->widget == this) {
            state_->widget = nullptr;
            state_->surface = QImage();
            state_->repaint_pending = false;
        }
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == repaint_event_type()) {
            repaint_panel(*state_);
            return true;
        }
        return QFrame::event(event);
    }

    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QImage shown;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            shown = state_->surface;  // shared copy: the lock is not held while painting
        }
        if (shown.isNull()) return;
        QPainter painter(this);
        painter.drawImage(contentsRect().topLeft(), shown);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace

DrawPanel::DrawPanel() : state_(std::make_shared<State>()) {}
DrawPanel::~DrawPanel() = default;

uint32_t DrawPanel::back_color() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->back_color;
}

void DrawPanel::set_back_color(uint32_t color) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->back_color = color;
}

Bytes DrawPanel::picture() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->picture ? *state_->picture : Bytes();
}

void DrawPanel::set_picture(Bytes bytes) {
    auto taken = std::make_shared<const Bytes>(std::move(bytes));
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.picture.swap(taken);  // the bytes replaced are freed after the lock
    ++s.picture_serial;
    s.decoded = QImage();
    s.scaled = QImage();
    request_repaint(s);
}

int DrawPanel::picture_mode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->mode;
}

void DrawPanel::set_picture_mode(int mode) {
    mode = std::clamp(mode, 0, 2);
    State& s = *state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (mode == s.mode) return;
    s.mode = mode;
    request_repaint(s);
}

void DrawPanel::set_font_name(const Text& face) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->font.named = true;
    state_->font.face = name_utf8(face);
}

void DrawPanel::set_font_size_points(int points) {
    const int pixels = points_to_pixels(points);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->font.named = true;
    state_->font.pixel_height = pixels;
}

Text DrawPanel::font_name() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return name_text(state_->font.face);
}

int DrawPanel::font_pixel_height() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->font.pixel_height;
}

void DrawPanel::set_text_back_color(uint32_t color) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->text_back_color = color;
}

int DrawPanel::text_x() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->text_x;
}

int DrawPanel::text_y() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->text_y;
}

int DrawPanel::repaint_count() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->repaints;
}

QWidget* DrawPanel::build(const ControlEntry& entry, QWidget* parent) {
    auto* widget = new PanelWidget(state_, parent);
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, to_qcolor(entry.back_color));
    widget->setPalette(palette);
    {
        State& s = *state_;
        std::lock_guard<std::mutex> lock(s.mutex);
        s.back_color = entry.back_color;
        s.picture.reset();
        ++s.picture_serial;
        s.decoded = QImage();
        s.scaled = QImage();
        s.mode = std::clamp(entry.picture_mode, 0, 2);
        s.font = entry.font;
        s.text_color = entry.text_color;
        s.text_back_color = entry.text_back_color;
        s.text_x = s.text_y = 0;
        s.repaint_pending = false;
        s.repaints = 0;
        s.surface = QImage(panel::client_width, panel::client_height, QImage::Format_RGB32);
        s.surface.fill(to_qcolor(s.back_color));
        s.widget = widget;
    }
    adopt(entry, widget);
    return widget;
}

void DrawPanel::detach() {
    Control::detach();
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->widget = nullptr;
    state_->surface = QImage();
    state_->repaint_pending = false;
}

void panel_clear(DrawPanel& panel, std::optional<int> x, std::optional<int> y, std::optional<int> width,
                 std::optional<int> height) {
    State& s = *panel.state_;
    const int left = x.value_or(0), top = y.value_or(0);
    // In 64 bits: no overflow for any argument.
    const int64_t right = width ? int64_t{left} + *width : int64_t{panel::client_width};
    const int64_t bottom = height ? int64_t{top} + *height : int64_t{panel::client_height};
    const int64_t x1 = std::max<int64_t>(left, 0), y1 = std::max<int64_t>(top, 0);
    const int64_t x2 = std::min<int64_t>(right, panel::client_width);
    const int64_t y2 = std::min<int64_t>(bottom, panel::client_height);
    const QRect area = x2 > x1 && y2 > y1 ? QRect(static_cast<int>(x1), static_cast<int>(y1),
                                                  static_cast<int>(x2 - x1), static_cast<int>(y2 - y1))
                                          : QRect();
    if (!area.isEmpty()) ensure_decoded(s);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.text_x = left;
    s.text_y = top;
    if (s.surface.isNull() || area.isEmpty()) return;
    panel::fill_background(s.surface, area, background_of(s));
    show_changes(s);
}

void panel_write_at(DrawPanel& panel, std::optional<int> x, std::optional<int> y, const Text& value) {
    State& s = *panel.state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.surface.isNull() || value.empty()) return;
    panel::TextStyle style;
    style.font = to_qfont(s.font, QApplication::font());
    style.color = s.text_color;
    style.back_color = s.text_back_color;
    panel::draw_text(s.surface, x.value_or(s.text_x), y.value_or(s.text_y), style, value);
    show_changes(s);
}

uint32_t panel_get_pixel(const DrawPanel& panel, int x, int y) {
    const State& s = *panel.state_;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.surface.isNull() || x < 0 || y < 0 || x >= s.surface.width() || y >= s.surface.height())
        return 0xFFFFFFFF;
    const QRgb c = s.surface.pixel(x, y);
    return static_cast<uint32_t>(qRed(c)) | (static_cast<uint32_t>(qGreen(c)) << 8) |
           (static_cast<uint32_t>(qBlue(c)) << 16);
}

}  // namespace platform
