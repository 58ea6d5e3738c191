// The box a report's SQL text is edited or picked from: a text longer than
// a report's text may be cannot be pasted, dropped or typed into it (a box
// says so and the text stays as it was), and a text with a very long run
// without blanks (a statement pasted on one line) wraps anywhere, so that
// the box answers however long it is.
#pragma once
#include <QtWidgets/QPlainTextEdit>

namespace pellavo::reports {

class SqlEdit : public QPlainTextEdit {
public:
    explicit SqlEdit(QWidget* parent);

    // Puts `texto` in the box, its wrapping chosen before it is laid out.
    void ponerTexto(const QString& texto);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void ajustarCorte(QStringView texto);
    // Whether `agregados` more characters in place of the selection keep the
    // text within its length; a box says it when they do not.
    bool cabe(qsizetype agregados, const QString& que, const QString& resultado);
};

}  // namespace pellavo::reports
