// ComboBox: a drop-down with an edit field, or a drop-down list.
#pragma once

#include <vector>

#include "platform/controls/control.h"

namespace platform {

class ComboBox : public Control {
public:
    ComboBox();
    ~ComboBox() override;

    // ComboBox.content: the edit field's text (a drop-down list: the selected
    // item's text). A write sets it, adds no item, selects none and raises
    // no event.
    Text content() const;
    void set_content(const Text& text);

    // ComboBox.selection: 0-based index of the selected item, -1 for none.
    int selection() const;
    int item_count() const;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    bool bind(Event event, Handler handler) override;
    void detach() override;

    struct Impl;

private:
    friend void combo_clear(ComboBox&);
    friend void combo_add_item(ComboBox&, const Text&);
    friend Text combo_item_text(const ComboBox&, int);
    friend void combo_set_only_item(ComboBox&, const Text&);
    void sync();
    Impl* impl_;
};

// Removes every item and empties the edit field.
void combo_clear(ComboBox& box);
// Appends the text as the last item (the list is not sorted).
void combo_add_item(ComboBox& box, const Text& text);
// The list becomes this one item and the edit field its text, with no item
// selected, in one step: a reader on another thread sees the old state or
// the new one, never the empty field of a clear in between. The widget is
// left alone when the box holds exactly this already.
void combo_set_only_item(ComboBox& box, const Text& text);
// The text of item `index` (from 0); "" when there is no such item.
Text combo_item_text(const ComboBox& box, int index);

}  // namespace platform
