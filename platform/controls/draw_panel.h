// DrawPanel: the drawing panel (to be completed with drawing and pictures).
#pragma once

#include <cstdint>

#include "platform/controls/control.h"

namespace platform {

class DrawPanel : public Control {
public:
    DrawPanel();
    ~DrawPanel() override;

    QWidget* build(const ControlEntry& entry, QWidget* parent) override;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace platform
