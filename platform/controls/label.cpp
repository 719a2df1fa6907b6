/*
 * Builds the caption-only controls on Qt widgets. Label keeps its caption and background colour
 * under the control's mutex; each setter stores a value, then has apply_look copy both onto the
 * QLabel, which build also calls last. TransLabel is a Label with transparent_ set, so no
 * background is filled and clicks pass through. GroupBox is set up once from its entry, and
 * GroupFrame paints the frame and caption itself.
 */
#include "platform/controls/label.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>

#include "platform/controls/qt_convert.h"

namespace platform {

Label::Label() = default;
Label::~Label() = default;

Text Label::caption() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return caption_;
}

void Label::set_caption(const Text& caption) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        caption_ = caption;
    }
    update_widget([this] { apply_look(); });
}

uint32_t Label::back_color() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return back_color_;
}

void Label::set_back_color(uint32_t color) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        back_color_ = color;
    }
    update_widget([this] { apply_look(); });
}

// Reads each value through its locking getter, so the lock is never held while the QLabel changes.
// A transparent label skips auto-fill and keeps its palette's Window colour, and default_color
// takes the application's Button colour.
void Label::apply_look() {
    auto* label = static_cast<QLabel*>(widget_);
    const Text text = caption();
    const uint32_t color = back_color();
    label->setText(to_qstring(text));
    label->setAutoFillBackground(!transparent_);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    if (!transparent_) {
        palette.setColor(QPalette::Window, color == default_color
                                               ? QApplication::palette().color(QPalette::Button)
                                               : to_qcolor(color));
    }
    label->setPalette(palette);
}

QWidget* Label::build(const ControlEntry& entry, QWidget* parent) {
    caption_ = ansi(entry.caption);
    back_color_ = entry.back_color;
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    label->setFont(to_qfont(entry.font, QApplication::font()));
    label->setFocusPolicy(Qt::NoFocus);
    adopt(entry, label);
    apply_look();
    return label;
}

QWidget* TransLabel::build(const ControlEntry& entry, QWidget* parent) {
    // Set before Label::build, because the apply_look that ends it must already see it.
    transparent_ = true;
    QWidget* label = Label::build(entry, parent);
    // See-through for the mouse too: a click reaches what lies beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

GroupBox::GroupBox() = default;
GroupBox::~GroupBox() = default;

namespace {

// Paints itself: the whole box in its background colour, an etched frame
// line from the middle of the caption's height down, the black caption at
// the top left over a gap in the line. (The style's own group box tints
// the inside darker.)
class GroupFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        const QFontMetrics metrics(font());
        const QString caption = title();
        // The frame's top edge runs through the middle of the caption's line: with a font 16
        // pixels high it lies at y 8.
        const int line_y = metrics.height() / 2;
        constexpr int caption_x = 8, gap = 2;
        const QRect text_rect(caption_x, 0, metrics.horizontalAdvance(caption), metrics.height());
        // The caption's rectangle, widened by gap on each side, is cut out of the clip, so the
        // frame lines break there; an empty caption leaves the frame whole.
        if (!caption.isEmpty())
            painter.setClipRegion(QRegion(rect()).subtracted(
                QRegion(text_rect.adjusted(-gap, 0, gap, 0))));
        // Shadow line, then the light line one pixel right and down.
        const QRect frame(0, line_y, width() - 2, height() - line_y - 2);
        // The frame stops two pixels short of the right and bottom edges, so the light copy one
        // pixel further still falls inside the widget.
        painter.setPen(QColor(160, 160, 160));
        painter.drawRect(frame);
        painter.setPen(Qt::white);
        painter.drawRect(frame.translated(1, 1));
        // Clipping is turned off so the caption itself is drawn in the gap cut for it.
        painter.setClipping(false);
        painter.setPen(Qt::black);
        painter.drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    }
};

}  // namespace

QWidget* GroupBox::build(const ControlEntry& entry, QWidget* parent) {
    auto* box = new GroupFrame(to_qstring(ansi(entry.caption)), parent);
    box->setFont(to_qfont(entry.font, QApplication::font()));
    box->setFocusPolicy(Qt::NoFocus);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    // default_color leaves the style's Window colour in place.
    if (entry.back_color != default_color) palette.setColor(QPalette::Window, to_qcolor(entry.back_color));
    palette.setColor(QPalette::WindowText, Qt::black);
    box->setPalette(palette);
    adopt(entry, box);
    return box;
}

}  // namespace platform
