// EditBox: a single- or multi-line text box holding a GBK text.
#pragma once

#include "platform/controls/control.h"

namespace platform {

class EditBox : public Control {
public:
    EditBox();
    ~EditBox() override;

    // EditBox.content: the whole text. A write replaces it and raises
    // content_changed once, before it returns, even when the text is the same.
    Text content() const;
    void set_content(const Text& text);

    // The same as set_content(content() + suffix), without copying the
    // text: the box grows by the suffix, the view stays where it is, and the
    // cost does not depend on the length of the text already held.
    void extend_content(const Text& suffix);

    // EditBox.font members: face name (GBK) and size in points. The box
    // shows its text in the new font at once; no content_changed.
    void set_font_name(const Text& face);
    void set_font_size_points(int points);
    Text font_name() const;
    int font_pixel_height() const;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
    bool bind(Event event, Handler handler) override;
    void detach() override;

    struct Impl;

private:
    friend void edit_append_text(EditBox& box, const Text& text);
    void follow_text();
    void raise_changed();
    void apply_font();
    Impl* impl_;
};

// Appends the text after the box's last character, wherever the caret is,
// and scrolls to it. Safe from any thread; complete when it returns (the
// widget follows at once on the GUI thread, queued from other threads).
void edit_append_text(EditBox& box, const Text& text);

}  // namespace platform
