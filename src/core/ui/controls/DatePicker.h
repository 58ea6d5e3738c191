// Date picker with a drop-down calendar, "dd/MM/yyyy", and a Validate hook
// run when the focus leaves it for another control; a cancelling hook keeps
// the focus in the picker.
#pragma once
#include <QtWidgets/QDateEdit>
#include <functional>

namespace pellavo::ui {

class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    using ValidateHook = std::function<void(bool& cancel)>;

    explicit DatePicker(QWidget* parent = nullptr);

    QDate value() const { return date(); }
    void setValue(const QDate& d) { setDate(d); }

    void setValidateHook(ValidateHook hook) { m_validate = std::move(hook); }
    // Runs the hook as leaving does; true when the focus may leave.
    bool validate();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    ValidateHook m_validate;
    bool m_validating = false;
};

}  // namespace pellavo::ui
