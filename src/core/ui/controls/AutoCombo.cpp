#include "core/ui/controls/AutoCombo.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QLineEdit>

#include "core/db/Connection.h"
#include "core/vb/VbError.h"

namespace pellavo::ui {

namespace {
bool isIdentifier(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}
}  // namespace

AutoCombo::AutoCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    QCompleter* c = completer();
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::InlineCompletion);
}

bool AutoCombo::fill(db::Connection* conn, const QString& table, const QString& column) {
    if (!isIdentifier(table) || !isIdentifier(column)) pellavo::raise(err::InvalidProcedureCall);
    const QString typed = currentText();
    clear();
    bool ok = false;
    QStringList values;
    if (conn && conn->isOpen()) {
        try {
            auto rs = conn->open(QStringLiteral("select ") + column + QStringLiteral(" from ") + table);
            QSet<QString> seen;
            while (!rs->eof()) {
                const QVariant v = rs->value(0);
                const QString s = v.isNull() ? QString() : v.toString();
                if (!s.isEmpty() && !seen.contains(s)) {
                    seen.insert(s);
                    values << s;
                }
                rs->moveNext();
            }
            rs->close();
            ok = true;
        } catch (const VbError&) {
            values.clear();
        }
    }
    addItems(values);
    setText(typed);
    return ok;
}

void AutoCombo::setText(const QString& text) {
    const int i = findText(text, Qt::MatchExactly);
    setCurrentIndex(i);
    setEditText(text);
}

}  // namespace pellavo::ui
