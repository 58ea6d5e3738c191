#include "core/ui/controls/DatePicker.h"

#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>

namespace pellavo::ui {

DatePicker::DatePicker(QWidget* parent) : QDateEdit(QDate::currentDate(), parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
}

bool DatePicker::validate() {
    if (!m_validate || m_validating) return true;
    m_validating = true;
    bool cancel = false;
    m_validate(cancel);
    m_validating = false;
    return !cancel;
}

void DatePicker::focusOutEvent(QFocusEvent* event) {
    QDateEdit::focusOutEvent(event);
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
        return;  // the focus stays within the picker or the window went to the back
    default:
        break;
    }
    if (!validate()) QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
}

}  // namespace pellavo::ui
