#include "platform/controls/edit_box.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "platform/controls/font_size.h"
#include "platform/controls/plain_edit.h"
#include "platform/controls/qt_convert.h"
#include "platform/controls/text_view.h"

namespace platform {

struct EditBox::Impl {
    // Guarded by the control's mutex.
    Text content;
    size_t synced = 0;        // bytes of `content` the widget shows already
    bool full_sync = false;   // the widget must take the whole text again
    bool append_scrolls = false;
    bool update_posted = false;  // a queued update is on its way
    FontSpec font;

    // GUI thread only.
    bool multi_line = false;
    bool writing = false;     // a program write is changing the widget
    QLineEdit* line = nullptr;
    PlainEdit* plain = nullptr;
    TextView* view = nullptr;   // a read-only box whose lines run on
    Handler changed;
};

EditBox::EditBox() : impl_(new Impl) {}
EditBox::~EditBox() { delete impl_; }

Text EditBox::content() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->content;
}

void EditBox::raise_changed() {
    if (on_gui_thread()) raise_event(impl_->changed);
    // Without a handler the event runs nothing: nothing to queue.
    else if (impl_->changed) post_to_gui([this] { raise_event(impl_->changed); });
}

namespace {
// Brings the widget to the model: the whole text when asked for, else only
// the bytes appended since the last update.
void sync_text(EditBox::Impl& d, std::mutex& mutex) {
    Text whole, tail;
    bool full, scroll, grown;
    {
        std::lock_guard<std::mutex> lock(mutex);
        full = d.full_sync;
        scroll = d.append_scrolls;
        grown = d.synced < d.content.size();
        // The view reads the model itself; the other widgets take a copy.
        if (!d.view) {
            if (full) whole = d.content;
            else if (grown) tail = d.content.substr(d.synced);
        }
        d.synced = d.content.size();
        d.full_sync = false;
        d.append_scrolls = false;
        d.update_posted = false;
    }
    if (!full && !grown) return;
    d.writing = true;
    if (d.view) {
        d.view->take_text(full);
        if (scroll) d.view->scroll_to_end();
    } else if (d.line) {
        if (full) d.line->setText(to_qstring(whole));
        else d.line->setText(d.line->text() + to_qstring(tail));
    } else if (d.plain) {
        if (full) d.plain->set_text(to_display_lines(whole));
        else d.plain->append_text(to_display_lines(tail));
        if (scroll) {
            QTextCursor caret = d.plain->textCursor();
            caret.movePosition(QTextCursor::End);
            d.plain->setTextCursor(caret);
            d.plain->ensureCursorVisible();
        }
    }
    d.writing = false;
}

// The widget's font for the box's: a box the operator types lines into
// skips shaping where it can (see PlainEdit).
QFont widget_font(const EditBox::Impl& d, const FontSpec& spec) {
    const QFont font = to_qfont(spec, QApplication::font());
    return d.plain ? PlainEdit::box_font(font) : font;
}

}  // namespace

// At once on the GUI thread. From another thread one queued update at a
// time, which takes every change made until it runs: a worker appending
// character by character does not flood the event queue.
void EditBox::follow_text() {
    if (on_gui_thread()) {
        if (widget_) sync_text(*impl_, mutex_);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (impl_->update_posted) return;
        impl_->update_posted = true;
    }
    post_to_gui([this] { sync_text(*impl_, mutex_); });
}

void EditBox::set_content(const Text& text) {
    {
        // The old text's storage goes with it (an assignment would keep it
        // for the new, shorter text): clearing a long log frees its memory.
        // Declared before the lock, so freed after the lock is released.
        Text old;
        std::lock_guard<std::mutex> lock(mutex_);
        old.swap(impl_->content);
        impl_->content = text;
        impl_->full_sync = true;
    }
    follow_text();
    raise_changed();
}

void EditBox::extend_content(const Text& suffix) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->content += suffix;
    }
    follow_text();
    raise_changed();
}

void edit_append_text(EditBox& box, const Text& text) {
    {
        std::lock_guard<std::mutex> lock(box.mutex_);
        box.impl_->content += text;
        box.impl_->append_scrolls = true;
    }
    box.follow_text();
    box.raise_changed();
}

void EditBox::set_font_name(const Text& face) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->font.named = true;
        impl_->font.face = name_utf8(face);
    }
    update_widget([this] { apply_font(); });
}

void EditBox::set_font_size_points(int points) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->font.named = true;
        impl_->font.pixel_height = points_to_pixels(points);
    }
    update_widget([this] { apply_font(); });
}

// The widget takes the model's font; the lock is not held while Qt works.
void EditBox::apply_font() {
    FontSpec font;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        font = impl_->font;
    }
    widget_->setFont(widget_font(*impl_, font));
}

Text EditBox::font_name() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return name_text(impl_->font.face);
}

int EditBox::font_pixel_height() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->font.pixel_height;
}

QWidget* EditBox::build(const ControlEntry& entry, QWidget* parent) {
    Impl& d = *impl_;
    d.multi_line = entry.multi_line;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        d.content = ansi(entry.caption);
        d.synced = d.content.size();
        d.update_posted = false;
        d.font = entry.font;
    }
    QWidget* widget;
    const bool horizontal = entry.scroll_bars == ScrollBars::horizontal || entry.scroll_bars == ScrollBars::both;
    const bool vertical = entry.scroll_bars == ScrollBars::vertical || entry.scroll_bars == ScrollBars::both;
    if (entry.multi_line && entry.read_only && horizontal) {
        // The log: a view of the model's text that lays out only what is in view.
        d.view = new TextView(d.content, mutex_, parent);
        d.view->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        d.view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        widget = d.view;
    } else if (entry.multi_line) {
        // Lines wrap at the box's width unless it scrolls sideways.
        d.plain = new PlainEdit(!horizontal, parent);
        d.plain->setReadOnly(entry.read_only);
        d.plain->setTabChangesFocus(true);
        if (entry.read_only) d.plain->setUndoRedoEnabled(false);
        d.plain->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        d.plain->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        d.plain->set_text(to_display_lines(d.content));
        QObject::connect(d.plain, &QPlainTextEdit::textChanged, d.plain, [this] {
            Impl& d = *impl_;
            if (d.writing) return;
            d.plain->after_edit();
            Text typed = from_display_lines(d.plain->text());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Bytes appended from another thread and not yet shown stay.
                Text pending = d.synced < d.content.size() ? d.content.substr(d.synced) : Text();
                // The widget may signal more than once for one edit; only a
                // change of the text is an edit.
                if (typed + pending == d.content) return;
                d.content = typed + pending;
                d.synced = typed.size();
            }
            raise_event(d.changed);
        });
        widget = d.plain;
    } else {
        d.line = new QLineEdit(parent);
        d.line->setReadOnly(entry.read_only);
        d.line->setText(to_qstring(d.content));
        QObject::connect(d.line, &QLineEdit::textChanged, d.line, [this] {
            Impl& d = *impl_;
            if (d.writing) return;
            Text typed = from_qstring(d.line->text());
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (typed == d.content) return;
                d.content = typed;
                d.synced = typed.size();
            }
            raise_event(d.changed);
        });
        widget = d.line;
    }
    widget->setFont(widget_font(d, entry.font));
    widget->setFocusPolicy(entry.tab > 0 ? Qt::StrongFocus : Qt::ClickFocus);
    adopt(entry, widget);
    return widget;
}

bool EditBox::bind(Event event, Handler handler) {
    if (event != Event::content_changed) return false;
    impl_->changed = std::move(handler);
    return true;
}

void EditBox::detach() {
    Control::detach();
    impl_->line = nullptr;
    impl_->plain = nullptr;
    impl_->view = nullptr;
}

}  // namespace platform
