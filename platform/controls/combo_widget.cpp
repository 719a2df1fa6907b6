#include "platform/controls/combo_widget.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace platform {

ComboWidget::ComboWidget(QWidget* parent) : QComboBox(parent) {}

void ComboWidget::paintEvent(QPaintEvent* event) {
    if (isEditable()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The frame and field of an edit field (the base colour, white), then
    // the selected item's text over it in the text colour.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.editable = true;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.editable = false;
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

// The edit field is made when the combo becomes editable; every child is
// watched, and only the field's Enter is taken.
void ComboWidget::childEvent(QChildEvent* event) {
    if (event->added()) event->child()->installEventFilter(this);
    QComboBox::childEvent(event);
}

// Enter in the edit field does nothing: Qt would select the item whose text
// matches the field's. An open list handles its own keys.
bool ComboWidget::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == lineEdit()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
    }
    return QComboBox::eventFilter(watched, event);
}

}  // namespace platform
