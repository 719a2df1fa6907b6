// The combo box's widget: a drop-down list's field shows black text on
// white, as an edit field does, and Enter in an edit field does nothing.
// Internal to platform/.
#pragma once

#include <QComboBox>

namespace platform {

class ComboWidget : public QComboBox {
public:
    explicit ComboWidget(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace platform
