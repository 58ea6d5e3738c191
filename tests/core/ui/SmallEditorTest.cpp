/*
 * Runs an in-memory copy of a small table through edits and saves against a real database, on
 * SQLite and on MySQL. Rows are read into the copy and then changed, added or removed there, and
 * the table stays as it was until a save hands the pending work to three statements supplied by
 * the fixture. A save that fails has to leave the table and the copy as they were, so the same
 * copy can be corrected and saved again.
 */
#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>

#include "TestSupport.h"
#include "core/db/Engines.h"
#include "core/ui/SmallEditor.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using ui::EditorRow;
using ui::EditorRows;

namespace {

// A small editor's copy over a scratch table of names, whose names are
// unique: a save that meets a name already there fails part-way.
class SmallEditorModel : public ::testing::TestWithParam<db::Engine> {
protected:
    // SQLite gets a new file in the temporary directory; MySQL gets a scratch schema, which the
    // fixture holds for as long as the test uses its connection.
    void SetUp() override {
        if (GetParam() == db::Engine::Sqlite) {
            conn = db::openSqlite(dir.filePath(QStringLiteral("t.mdb")), db::OpenMode::Create);
        } else {
            schema = std::make_unique<test::MySqlSchema>();
            conn = schema->connect();
        }
        conn->execute(test::portableDdl(GetParam(), QStringLiteral("create table nombres (id {ID}, nombre {TEXT})")));
        // This index is what makes the second test's save fail: the engine itself refuses a
        // repeated name.
        conn->execute(QStringLiteral("create unique index nombres_unico on nombres (nombre)"));
    }

    // Writes straight to the table with a chosen id, bypassing the copy, so a test knows its
    // starting ids.
    void store(qint64 id, const QString& nombre) {
        conn->execute(QStringLiteral("insert into nombres (id, nombre) values (?, ?)"), {id, nombre});
    }
    // The table as "id=name", by id.
    QStringList table() {
        QStringList out;
        auto rs = conn->open(QStringLiteral("select id, nombre from nombres order by id"));
        for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString() + "=" + rs->value(1).toString();
        return out;
    }
    void read(EditorRows& rows) {
        rows.clear();
        auto rs = conn->open(QStringLiteral("select id, nombre from nombres order by id"));
        for (; !rs->eof(); rs->moveNext()) rows.addStored(rs->value(0).toLongLong(), {rs->value(1)});
    }
    // The statements a save runs. They use the connection they are handed, and the insert returns
    // the id the engine gave, or nullopt for an empty name, which leaves that row unstored and
    // still new.
    ui::EditorWrite write() {
        ui::EditorWrite w;
        w.remove = [](db::Connection& c, qint64 id) {
            c.execute(QStringLiteral("delete from nombres where id = ?"), {id});
        };
        w.update = [](db::Connection& c, const EditorRow& r) {
            c.execute(QStringLiteral("update nombres set nombre = ? where id = ?"), {r.value(0), r.id});
        };
        w.insert = [](db::Connection& c, const EditorRow& r) -> std::optional<qint64> {
            if (r.value(0).toString().isEmpty()) return std::nullopt;
            c.execute(QStringLiteral("insert into nombres (nombre) values (?)"), {r.value(0)});
            return c.lastInsertId();
        };
        return w;
    }

    // Members are destroyed in reverse order, so the connection is let go before the schema and
    // the directory it depends on.
    QTemporaryDir dir;
    std::unique_ptr<test::MySqlSchema> schema;
    std::shared_ptr<db::Connection> conn;
};

}  // namespace

TEST_P(SmallEditorModel, NewRowsAreFlaggedNotToldByTheirIdAndEditsWaitForTheSave) {
    store(7, QStringLiteral("Siete"));
    store(99, QStringLiteral("Noventa y nueve"));
    EditorRows rows;
    read(rows);
    ASSERT_EQ(rows.size(), 2);
    // A stored 99 is a stored row; a new row only shows "99".
    EXPECT_FALSE(rows.rows()[1].isNew);
    EXPECT_EQ(rows.rows()[1].idText(), QStringLiteral("99"));
    EditorRow& nueva = rows.addNew({QString()});
    EXPECT_TRUE(nueva.isNew);
    EXPECT_EQ(nueva.idText(), QStringLiteral("99"));
    // The key, unlike the id or the position, still finds the row after other rows come and go and
    // after the save.
    const int claveNueva = nueva.key;
    nueva.setValue(0, QStringLiteral("Nueva"));
    rows.addNew({QString()});  // left empty: not stored
    const int vacia = rows.rows().back().key;
    rows.rows()[1].setValue(0, QStringLiteral("Renombrada"));
    // Deleting a stored row and a new row: nothing reaches the table yet.
    EXPECT_TRUE(rows.remove(rows.rows()[0].key));
    EditorRow& otra = rows.addNew({QStringLiteral("Otra")});
    EXPECT_TRUE(rows.remove(otra.key));
    EXPECT_FALSE(rows.remove(12345));
    // Row 7 is queued for deletion by its id; the new row removed above had nothing stored, so it
    // adds nothing here.
    EXPECT_EQ(rows.deleted(), (std::vector<qint64>{7}));
    EXPECT_EQ(table(), (QStringList{"7=Siete", "99=Noventa y nueve"}));

    rows.save(*conn, write());
    const QStringList t = table();
    // Row 7 goes, 99 is renamed, "Nueva" is inserted and the empty row is skipped, which leaves
    // two.
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0], QStringLiteral("99=Renombrada"));
    EXPECT_TRUE(t[1].endsWith(QStringLiteral("=Nueva")));
    EXPECT_EQ(conn->transactionLevel(), 0);
    // The stored new row takes its id; the empty one stays new.
    ASSERT_NE(rows.find(claveNueva), nullptr);
    EXPECT_FALSE(rows.find(claveNueva)->isNew);
    EXPECT_EQ(rows.find(claveNueva)->idText() + "=Nueva", t[1]);
    EXPECT_TRUE(rows.find(vacia)->isNew);
    EXPECT_TRUE(rows.deleted().empty());
}

TEST_P(SmallEditorModel, AFailedSaveWritesNothingAndARetryAddsEachRowOnce) {
    store(1, QStringLiteral("Uno"));
    store(2, QStringLiteral("Dos"));
    EditorRows rows;
    read(rows);
    rows.remove(rows.rows()[0].key);
    rows.addNew({QStringLiteral("Tres")});
    EditorRow& choca = rows.addNew({QStringLiteral("Dos")});  // the name is taken: the insert fails
    const int clave = choca.key;
    const auto antes = table();
    EXPECT_NE(test::errorNumberOf([&] { rows.save(*conn, write()); }), 0);
    // Deleting "Uno" and inserting "Tres" must not survive the clash on "Dos".
    EXPECT_EQ(table(), antes);
    EXPECT_EQ(conn->transactionLevel(), 0);
    // The copy is as it was: both rows still new, the deletion still pending.
    EXPECT_TRUE(rows.rows()[1].isNew);
    EXPECT_TRUE(rows.find(clave)->isNew);
    EXPECT_EQ(rows.deleted(), (std::vector<qint64>{1}));

    // With the clash renamed, the same pending work runs again; "Tres" appearing once shows the
    // failed try left no copy behind.
    rows.find(clave)->setValue(0, QStringLiteral("Cuatro"));
    rows.save(*conn, write());
    QStringList nombres;
    for (const QString& r : table()) nombres << r.section('=', 1);
    EXPECT_EQ(nombres, (QStringList{"Dos", "Tres", "Cuatro"}));
}

INSTANTIATE_TEST_SUITE_P(Engines, SmallEditorModel, ::testing::Values(db::Engine::Sqlite, db::Engine::MySql),
                         [](const auto& info) { return info.param == db::Engine::Sqlite ? "Sqlite" : "MySql"; });
