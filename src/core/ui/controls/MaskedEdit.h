// Masked edit box: "#" is a digit place, any other mask character is a
// literal; unfilled places show the prompt character "_". Without a mask it
// is a plain text box.
#pragma once
#include <QtWidgets/QLineEdit>

namespace pellavo::ui {

class MaskedEdit : public QLineEdit {
    Q_OBJECT
public:
    static inline const QString kDateMask = QStringLiteral("##/##/####");
    static inline const QString kTimeMask = QStringLiteral("##:##");
    static constexpr QChar kPrompt = u'_';

    explicit MaskedEdit(QWidget* parent = nullptr);
    MaskedEdit(const QString& mask, QWidget* parent);

    // Setting a mask, or clearing it with "", empties the box.
    void setMask(const QString& mask);
    QString mask() const { return m_mask; }

    // The text as shown: with a mask, the literals and a "_" for every place
    // not filled ("12__-________"); without one, the plain text.
    QString value() const;
    // Fills the places from the given text (literals and "_" in it may be
    // included); without a mask, the text as given.
    void setValue(const QString& text);
    // The filled places only, without literals and prompts.
    QString clipText() const;
    // Every place filled (always true without a mask).
    bool isComplete() const;

    // The mask in Qt's input-mask notation.
    static QString qtInputMask(const QString& mask);

private:
    QString m_mask;
};

}  // namespace pellavo::ui
