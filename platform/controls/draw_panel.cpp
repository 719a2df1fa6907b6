#include "platform/controls/draw_panel.h"

#include <QFrame>

namespace platform {

struct DrawPanel::Impl {};

DrawPanel::DrawPanel() : impl_(new Impl) {}
DrawPanel::~DrawPanel() { delete impl_; }

QWidget* DrawPanel::build(const ControlEntry& entry, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame->setLineWidth(1);
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, Qt::white);
    frame->setPalette(palette);
    frame->setFocusPolicy(Qt::NoFocus);
    adopt(entry, frame);
    return frame;
}

}  // namespace platform
