// QuietScrollBar: a scroll bar that repaints only when its look changes. A
// long log grows its range with every entry while the slider stays the same
// pixels; the repaint of the bar (and of what lies beneath it) would cost
// more than the entry itself. Internal to platform/.
#pragma once

#include <QRect>
#include <QScrollBar>

namespace platform {

class QuietScrollBar : public QScrollBar {
public:
    explicit QuietScrollBar(Qt::Orientation orientation) : QScrollBar(orientation) {}

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What the bar shows: where the slider is and whether it is at an end.
    struct Look {
        QRect slider;
        bool at_minimum, at_maximum;
        bool operator==(const Look& o) const {
            return slider == o.slider && at_minimum == o.at_minimum && at_maximum == o.at_maximum;
        }
    };
    Look look() const;

    Look painted_look_{};
    bool painted_ = false;
};

}  // namespace platform
