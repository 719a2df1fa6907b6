/*
 * Keeps a combo box's items, edit text and selection in a model under the control's mutex,
 * readable from any thread, and brings a QComboBox to it through sync. Each write changes the
 * model under the lock and then calls sync, which runs on the GUI thread (at once, or queued from
 * another thread) and copies the model out before touching the widget. The widget's signals write
 * the user's changes back into the model. The writing flag makes them ignore anything raised while
 * sync itself changes the widget. build must run first: until then sync finds no widget and does
 * nothing.
 */
#include "platform/controls/combo_box.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include "platform/controls/combo_widget.h"
#include "platform/controls/qt_convert.h"

namespace platform {

struct ComboBox::Impl {
    // Guarded by the control's mutex.
    std::vector<Text> items;
    Text content;
    int selection = -1;

    // GUI thread only.
    bool editable = true;
    // True only while sync changes the widget, so the textEdited and activated handlers ignore any
    // signal raised during that time.
    bool writing = false;
    QComboBox* combo = nullptr;
    Handler selected;
};

ComboBox::ComboBox() : impl_(new Impl) {}
ComboBox::~ComboBox() { delete impl_; }

Text ComboBox::content() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->content;
}

void ComboBox::set_content(const Text& text) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        impl_->content = text;
    }
    sync();
}

int ComboBox::selection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return impl_->selection;
}

int ComboBox::item_count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(impl_->items.size());
}

void combo_clear(ComboBox& box) {
    {
        std::lock_guard<std::mutex> lock(box.mutex_);
        box.impl_->items.clear();
        box.impl_->content.clear();
        box.impl_->selection = -1;
    }
    box.sync();
}

void combo_add_item(ComboBox& box, const Text& text) {
    {
        std::lock_guard<std::mutex> lock(box.mutex_);
        box.impl_->items.push_back(text);
    }
    box.sync();
}

void combo_set_only_item(ComboBox& box, const Text& text) {
    {
        std::lock_guard<std::mutex> lock(box.mutex_);
        ComboBox::Impl& d = *box.impl_;
        // Already in this exact state: no sync, so repeated calls cost no widget update.
        if (d.items.size() == 1 && d.items[0] == text && d.content == text && d.selection == -1) return;
        d.items.assign(1, text);
        d.content = text;
        d.selection = -1;
    }
    box.sync();
}

Text combo_item_text(const ComboBox& box, int index) {
    std::lock_guard<std::mutex> lock(box.mutex_);
    const auto& items = box.impl_->items;
    // A negative or too large index gives an empty Text rather than failing.
    return index >= 0 && static_cast<size_t>(index) < items.size() ? items[static_cast<size_t>(index)] : Text();
}

// Brings the widget to the model: items, selection, then the edit text.
void ComboBox::sync() {
    update_widget([this] {
        Impl& d = *impl_;
        std::vector<Text> items;
        Text content;
        int selection;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied under the lock and applied without it, so writers on other threads never wait
            // for Qt calls; a write made after the copy queues its own sync.
            items = d.items;
            content = d.content;
            selection = d.selection;
        }
        d.writing = true;
        // The list is rebuilt only when the count or any text differs. For example, adding a third
        // item to two equal ones clears the widget and adds all three.
        bool same = d.combo->count() == static_cast<int>(items.size());
        for (int i = 0; same && i < d.combo->count(); ++i)
            same = d.combo->itemText(i) == to_qstring(items[static_cast<size_t>(i)]);
        if (!same) {
            d.combo->clear();
            for (const Text& item : items) d.combo->addItem(to_qstring(item));
        }
        // Adding the first item selects it by itself; the model decides.
        d.combo->setCurrentIndex(selection);
        // A drop-down list has no edit field; its shown text follows the current index.
        if (d.editable) d.combo->setEditText(to_qstring(content));
        d.writing = false;
    });
}

QWidget* ComboBox::build(const ControlEntry& entry, QWidget* parent) {
    Impl& d = *impl_;
    d.editable = !entry.drop_down_list;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        d.items.clear();
        for (const auto& item : entry.items) d.items.push_back(ansi(item));
        d.selection = entry.selection;
        // For a drop-down list the content is the selected item's text, or empty when the
        // selection is out of range (selection 3 with two items gives "").
        d.content = d.editable ? ansi(entry.caption)
                    : (entry.selection >= 0 && static_cast<size_t>(entry.selection) < d.items.size()
                           ? d.items[static_cast<size_t>(entry.selection)] : Text());
    }
    d.combo = new ComboWidget(parent);
    d.combo->setEditable(d.editable);
    d.combo->setMaxVisibleItems(8);
    if (d.editable) {
        // Enter in the field must not add the typed text as an item.
        d.combo->setInsertPolicy(QComboBox::NoInsert);
        d.combo->setCompleter(nullptr);
        // Typed text goes straight into the model and raises no event.
        QObject::connect(d.combo->lineEdit(), &QLineEdit::textEdited, d.combo, [this](const QString& text) {
            if (impl_->writing) return;
            std::lock_guard<std::mutex> lock(mutex_);
            impl_->content = from_qstring(text);
        });
    }
    // Writes selection and content together under one lock. For an index outside the items, only
    // the selection changes.
    QObject::connect(d.combo, qOverload<int>(&QComboBox::activated), d.combo, [this](int index) {
        if (impl_->writing) return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            impl_->selection = index;
            if (index >= 0 && static_cast<size_t>(index) < impl_->items.size())
                impl_->content = impl_->items[static_cast<size_t>(index)];
        }
        // The new selection is current before the handler runs.
        raise_event(impl_->selected);
    });
    d.combo->setFont(to_qfont(entry.font, QApplication::font()));
    // A control with a tab index is reached by Tab and by click; any other only by click.
    d.combo->setFocusPolicy(entry.tab > 0 ? Qt::StrongFocus : Qt::ClickFocus);
    adopt(entry, d.combo);
    // After adopt, because update_widget needs widget_ set; on the GUI thread the widget is
    // brought to the model at once.
    sync();
    return d.combo;
}

bool ComboBox::bind(Event event, Handler handler) {
    if (event != Event::item_selected) return false;
    // Only item_selected can be bound; a second bind replaces the first handler.
    impl_->selected = std::move(handler);
    return true;
}

void ComboBox::detach() {
    Control::detach();
    impl_->combo = nullptr;
}

}  // namespace platform
