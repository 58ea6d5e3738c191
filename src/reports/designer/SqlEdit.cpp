#include "reports/designer/SqlEdit.h"

#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextDocument>

#include "core/db/TextBounds.h"
#include "core/ui/Messages.h"

namespace pellavo::reports {

namespace {

// Whether the text holds a run of characters without a blank so long that
// laying it out at word boundaries would cost the editor a search to the
// run's end for every line it fills.
bool palabraLarga(QStringView texto) {
    constexpr qsizetype kLarga = 1000;
    qsizetype corrida = 0;
    for (const QChar c : texto) {
        corrida = c.isSpace() ? 0 : corrida + 1;
        if (corrida > kLarga) return true;
    }
    return false;
}

}  // namespace

SqlEdit::SqlEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (added > 0 || removed > 0) ajustarCorte(toPlainText());
    });
}

void SqlEdit::ponerTexto(const QString& texto) {
    ajustarCorte(texto);
    setPlainText(texto);
}

void SqlEdit::ajustarCorte(QStringView texto) {
    const QTextOption::WrapMode modo =
        palabraLarga(texto) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != modo) setWordWrapMode(modo);
}

void SqlEdit::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) return QPlainTextEdit::insertFromMimeData(source);
    const QString texto = source->text();
    if (!cabe(texto.size(), QStringLiteral("Con el texto pegado, la consulta"), QStringLiteral("no se pega")))
        return;
    // The wrapping is set before the text is laid out.
    if (palabraLarga(texto)) setWordWrapMode(QTextOption::WrapAnywhere);
    QPlainTextEdit::insertFromMimeData(source);
}

void SqlEdit::keyPressEvent(QKeyEvent* e) {
    // A character typed, a line end or a tab: each adds to the text.
    const QString t = e->text();
    const bool agrega = !t.isEmpty() && (t.at(0).isPrint() || t.at(0) == u'\r' || t.at(0) == u'\t');
    if (agrega && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        !cabe(t.size(), QStringLiteral("La consulta"), QStringLiteral("no se puede escribir más")))
        return;
    QPlainTextEdit::keyPressEvent(e);
}

bool SqlEdit::cabe(qsizetype agregados, const QString& que, const QString& resultado) {
    const QTextCursor c = textCursor();
    const qsizetype total =
        qsizetype(document()->characterCount()) - 1 - (c.selectionEnd() - c.selectionStart()) + agregados;
    if (total <= db::kLongestReportText) return true;
    ui::MsgBox(db::textTooLongText(total, que, resultado), ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle,
               window());
    return false;
}

}  // namespace pellavo::reports
