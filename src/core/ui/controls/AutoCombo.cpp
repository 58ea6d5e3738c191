/*
 * Fills an editable combo box from one table column while keeping what the box showed, be it a
 * user's value or a prompt. A fill saves the text and prompt state, rebuilds the list, then puts
 * the text back through setText(), which either selects a matching entry or shows the text as a
 * prompt. The prompt mark is therefore settled last.
 */
#include "core/ui/controls/AutoCombo.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtWidgets/QCompleter>

#include "core/db/Connection.h"
#include "core/ui/controls/ComboPrompt.h"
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
    // The completer exists only once the box is editable, so setEditable(true) has to come first.
    QCompleter* c = completer();
    c->setCaseSensitivity(Qt::CaseInsensitive);
    c->setCompletionMode(QCompleter::InlineCompletion);
}

bool AutoCombo::fill(db::Connection* conn, const QString& table, const QString& column) {
    // The names are joined into the SQL text, so they are checked before the list is touched.
    if (!isIdentifier(table) || !isIdentifier(column)) pellavo::raise(err::InvalidProcedureCall);
    const QString typed = currentText();
    const bool prompt = showsPrompt();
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
                // Rows "B", null, "A", "B" give B, A; values differing only in case both stay.
                if (!s.isEmpty() && !seen.contains(s)) {
                    seen.insert(s);
                    values << s;
                }
                rs->moveNext();
            }
            rs->close();
            ok = true;
        } catch (const VbError&) {
            // Rows read before the failure are dropped, so no partial list is shown.
            values.clear();
        }
    }
    addItems(values);
    // Adding items to an empty box selects the first one; this replaces that selection.
    setText(typed);
    // What the user typed stays a value even when the new list lacks it.
    if (!prompt) forgetPrompt(this);
    return ok;
}

void AutoCombo::setText(const QString& text) {
    const int i = findText(text, Qt::MatchExactly);
    if (i < 0) {
        showPrompt(this, text);
        return;
    }
    setCurrentIndex(i);
    // The entry found may differ in case from the text; set again unchanged,
    // the text would show its end.
    if (currentText() != text) setEditText(text);
    forgetPrompt(this);
}

bool AutoCombo::showsPrompt() const { return ui::showsPrompt(this); }

}  // namespace pellavo::ui
