// Editable combo box that completes what is typed from its list, filled from
// one column of a table. A class of its own so form helpers can tell it from
// plain combo boxes.
#pragma once
#include <QtWidgets/QComboBox>
#include <memory>

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {

class AutoCombo : public QComboBox {
    Q_OBJECT
public:
    explicit AutoCombo(QWidget* parent = nullptr);

    // Replaces the list with the non-empty values of the column, in table
    // order, each once. The table and column are program constants (letters,
    // digits and "_"; anything else raises 5). A closed connection or a
    // failing query leaves the list empty and returns false. The typed text
    // is kept, and so is a prompt the box showed.
    bool fill(db::Connection* conn, const QString& table, const QString& column);
    bool fill(const std::shared_ptr<db::Connection>& conn, const QString& table, const QString& column) {
        return fill(conn.get(), table, column);
    }

    QString text() const { return currentText(); }
    // A text the program puts in the box that is none of the list's values
    // ("Seleccione...") is a prompt, not a value (see ComboPrompt.h): the
    // first key typed replaces it whole.
    void setText(const QString& text);
    // Whether the box shows the program's prompt, untouched by the user.
    bool showsPrompt() const;
};

}  // namespace pellavo::ui
