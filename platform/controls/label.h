// Label, TransLabel and GroupBox: controls that show a caption only.
#pragma once

#include <cstdint>

#include "platform/controls/control.h"

namespace platform {

// A one-line caption over a background that fills the whole label.
class Label : public Control {
public:
    Label();
    ~Label() override;

    Text caption() const;
    void set_caption(const Text& caption);
    // Label.back_color: 0x00BBGGRR, or default_color for the button face.
    uint32_t back_color() const;
    void set_back_color(uint32_t color);

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;

protected:
    void apply_look();
    Text caption_;
    uint32_t back_color_ = default_color;
    bool transparent_ = false;
};

// A caption through which the window behind it shows.
class TransLabel : public Label {
public:
    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
};

// A frame line with a caption; the whole box is painted in its background colour.
class GroupBox : public Control {
public:
    GroupBox();
    ~GroupBox() override;
    QWidget* build(const ControlEntry& entry, QWidget* parent) override;
};

}  // namespace platform
