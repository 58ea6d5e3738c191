// The working copy of a small editor screen (animal categories, the
// activity, scenario and shift catalogues, pens, leftovers): the rows it
// shows, the rows added and the stored rows deleted while it is open.
//
// How the small editors work:
// - Opening reads the table into an EditorRows; the grid shows it, each grid
//   record carrying its row's key as its tag.
// - Edits change the row's values, the add button appends a new row and the
//   delete button removes a row. Nothing reaches the database meanwhile, so
//   no transaction is held while the user types and no other desk waits.
// - A new row is told apart by its isNew flag, never by its id: its ID cell
//   only shows kNewRowIdText ("99"), and a stored row whose id is 99 is a
//   stored row like any other.
// - "Grabar" writes everything in one short transaction (save()): the
//   deletions, then every row in grid order, stored rows updated and new
//   rows added. When any statement fails the transaction is rolled back
//   whole and the copy is left as it was, new rows still new, so a second
//   "Grabar" adds each of them once.
// - "Cancelar" and the close box drop the copy: the table stays as it was.
#pragma once
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::ui {

// What the ID cell of a row not stored yet shows.
inline const QString kNewRowIdText = QStringLiteral("99");

struct EditorRow {
    int key = 0;          // names the row while the screen is open
    bool isNew = true;    // added in this opening and not stored yet
    qint64 id = 0;        // the stored id; 0 while new
    QVariantList values;  // the screen's own cells, in its own order

    // The text of the ID cell: the marker for a new row, the id otherwise.
    QString idText(const QString& newRowText = kNewRowIdText) const;
    QVariant value(int i) const { return i >= 0 && i < values.size() ? values.at(i) : QVariant(); }
    void setValue(int i, const QVariant& v);
};

// How a screen writes its rows; each part runs on the connection inside the
// save's transaction. The transaction may be run again whole when another
// desk's lock stops it, so start() resets whatever a part gathers.
struct EditorWrite {
    std::function<void(db::Connection&)> start;
    // A stored row deleted in this opening.
    std::function<void(db::Connection&, qint64 id)> remove;
    // A stored row, whether changed or not.
    std::function<void(db::Connection&, const EditorRow&)> update;
    // A new row: the id the table gave it, or nothing when the row is not
    // to be stored (an empty description).
    std::function<std::optional<qint64>(db::Connection&, const EditorRow&)> insert;
    // After the last row.
    std::function<void(db::Connection&)> finish;
};

class EditorRows {
public:
    void clear();
    EditorRow& addStored(qint64 id, const QVariantList& values);
    EditorRow& addNew(const QVariantList& values = {});
    // A stored row is remembered for deletion at the save; a new row just
    // goes. False when no row has the key.
    bool remove(int key);

    EditorRow* find(int key);
    const EditorRow* find(int key) const;
    std::vector<EditorRow>& rows() { return m_rows; }
    const std::vector<EditorRow>& rows() const { return m_rows; }
    qsizetype size() const { return qsizetype(m_rows.size()); }
    // Ids of the stored rows deleted, in the order they were deleted.
    const std::vector<qint64>& deleted() const { return m_deleted; }

    // Writes the copy in one transaction and commits it. On success the new
    // rows that were stored take their ids and the deletions are done; on
    // failure the error is raised (after the rollback) and nothing changes.
    void save(db::Connection& conn, const EditorWrite& write);

private:
    std::vector<EditorRow> m_rows;
    std::vector<qint64> m_deleted;
    int m_nextKey = 1;
};

}  // namespace pellavo::ui
