/*
 * Lets a slider change through only when the slider's rectangle or its at-an-end flags differ from
 * what the last paint showed. paintEvent records that look, and before the first paint every
 * change passes.
 */
#include "platform/controls/quiet_scroll_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

namespace platform {

QuietScrollBar::Look QuietScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

void QuietScrollBar::sliderChange(SliderChange change) {
    if (painted_ && look() == painted_look_) return;
    QScrollBar::sliderChange(change);
}

void QuietScrollBar::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    painted_look_ = look();
    painted_ = true;
}

}  // namespace platform
