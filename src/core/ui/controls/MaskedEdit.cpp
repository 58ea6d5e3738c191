#include "core/ui/controls/MaskedEdit.h"

namespace pellavo::ui {

MaskedEdit::MaskedEdit(QWidget* parent) : QLineEdit(parent) {}

MaskedEdit::MaskedEdit(const QString& mask, QWidget* parent) : QLineEdit(parent) { setMask(mask); }

QString MaskedEdit::qtInputMask(const QString& mask) {
    if (mask.isEmpty()) return {};
    static const QString meta = QStringLiteral("AaNnXx90DdHhBb><!{}[]\\;#");
    QString out;
    for (QChar c : mask) {
        if (c == u'#')
            out += u'0';
        else if (meta.contains(c))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out + u';' + kPrompt;
}

void MaskedEdit::setMask(const QString& mask) {
    m_mask = mask;
    setInputMask(qtInputMask(mask));
    QLineEdit::setText(QString());
}

QString MaskedEdit::value() const { return m_mask.isEmpty() ? text() : displayText(); }

void MaskedEdit::setValue(const QString& text) {
    if (m_mask.isEmpty()) {
        QLineEdit::setText(text);
        return;
    }
    // Digits go to the places in order; literals of the mask are skipped.
    QString shown;
    qsizetype i = 0;
    for (QChar m : m_mask) {
        if (m != u'#') {
            shown += m;
            if (i < text.size() && text.at(i) == m) ++i;
            continue;
        }
        while (i < text.size() && !text.at(i).isDigit() && text.at(i) != kPrompt) ++i;
        if (i < text.size()) {
            shown += text.at(i);
            ++i;
        } else {
            shown += kPrompt;
        }
    }
    QLineEdit::setText(shown);
}

QString MaskedEdit::clipText() const {
    if (m_mask.isEmpty()) return text();
    const QString shown = displayText();
    QString out;
    for (qsizetype i = 0; i < m_mask.size() && i < shown.size(); ++i)
        if (m_mask.at(i) == u'#' && shown.at(i) != kPrompt) out += shown.at(i);
    return out;
}

bool MaskedEdit::isComplete() const {
    if (m_mask.isEmpty()) return true;
    const QString shown = displayText();
    for (qsizetype i = 0; i < m_mask.size(); ++i)
        if (m_mask.at(i) == u'#' && (i >= shown.size() || shown.at(i) == kPrompt)) return false;
    return true;
}

}  // namespace pellavo::ui
