/*
 * Checks the menu tables of a company database, first as the blank template holds them and then
 * after the schema upgrade has run on a copy cut back to an older state. Each test works on its
 * own copy, opened over the one connection that all the helpers use. makeOld() edits rows,
 * upgrade() runs the table check, and entry() and count() read back what is there. The upgrade
 * tests need makeOld() before upgrade(), since the expected numbers are measured from the old
 * state.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>

#include "MainWindowSupport.h"
#include "core/schema/Upgrade.h"

using namespace pellavo;

namespace {

class MenuRows : public ::testing::Test {
protected:
    void SetUp() override {
        // upgrade() passes schema::companyCatalog() to the table check, so the catalogue is
        // installed before any test body runs.
        shell::installCompanyCatalog();
        m_path = m_dir.file("vieja.mdb");
        // QFile::copy returns false rather than overwrite a file; the fatal check then ends SetUp
        // before a database is opened.
        ASSERT_TRUE(QFile::copy(test::blankCompanyFile(), m_path));
        m_conn = db::openSqlite(m_path);
    }

    // The database as an older program left it: without the rows the
    // upgrade adds, with the entry it removes.
    void makeOld() {
        m_conn->execute("delete from detalle_menue where comando in ('vifal', 'comppres', 'grafhor', 'cabprod')");
        m_conn->execute("delete from submenu where comando = 'prescripciones'");
        // No column list, so the values follow the table's own order. entry() returns the same
        // positions: 0 is the tab, 1 the clave, 2 the nombre.
        m_conn->execute("insert into detalle_menue values (7, 72, 'Reporte Dinamico', '', 34, 0, 'reportd')");
    }

    void upgrade() { schema::Comprobar_Tablas(*m_conn, schema::companyCatalog(), true); }

    // Gives the first matching row in column order, or an empty list when the key is absent. A
    // duplicate key does not show here; the row counts catch that.
    QVariantList entry(const QString& key) {
        auto rs = m_conn->open("select * from detalle_menue where comando = ?", {key});
        if (rs->eof()) return {};
        QVariantList row;
        for (int i = 0; i < rs->fieldCount(); ++i) row << rs->value(i);
        return row;
    }

    // A null result, such as max() over no rows, reads as 0.
    qint64 count(const QString& sql) { return m_conn->scalar(sql).toLongLong(); }

    test::ProgramDir m_dir;
    QString m_path;
    std::shared_ptr<db::Connection> m_conn;
};

}  // namespace

TEST_F(MenuRows, TemplateHoldsEveryDispatchKeyAndTheFixedCommands) {
    QStringList keys;
    auto rs = m_conn->open("select comando from detalle_menue union all select comando from submenu");
    for (; !rs->eof(); rs->moveNext()) keys << rs->value(0).toString().toLower();
    for (const QString& key : shell::dispatchKeys()) {
        if (key == "reportes" || key == "reportd") continue;  // report buttons; row removed by the upgrade
        EXPECT_TRUE(keys.contains(key)) << key.toStdString();
    }
    // Fixed ids come from entries without a key: control id = icon + 1.
    QList<int> ids;
    // Adding 1 turns the icon into the control id, so fixed id 58 needs an unkeyed row with icon
    // 57.
    rs = m_conn->open("select id_ico from detalle_menue where nombre <> '-' and (comando is null or comando = '') "
                      "union all select id_ico from submenu where comando is null or comando = ''");
    for (; !rs->eof(); rs->moveNext()) ids << rs->value(0).toInt() + 1;
    for (int id : {3, 5, 58, 500, 501, 502, 503, 504, 505, 506, 508, 509, 510}) EXPECT_TRUE(ids.contains(id)) << id;
    // Keyed entries never take a control id the dispatch takes first.
    rs = m_conn->open("select id_ico, comando from detalle_menue where comando <> '' "
                      "union all select id_ico, comando from submenu where comando <> ''");
    for (; !rs->eof(); rs->moveNext()) {
        // A keyed row with icon 1, 2 or 499 to 509 would land on a reserved id.
        const int id = rs->value(0).toInt() + 1;
        EXPECT_FALSE(id == 2 || id == 3 || (id >= 500 && id <= 510)) << rs->value(1).toString().toStdString();
    }
    // The tab the other screens find by key.
    EXPECT_EQ(m_conn->scalar("select clave_menue from menue where id_menu = 7").toString(), "Conlis");
    EXPECT_EQ(m_conn->columnNames("menue").value(2), "clave_menue");
}

TEST_F(MenuRows, UpgradeAppendsNewEntriesAndDropsObsoleteOnes) {
    makeOld();
    // Read after makeOld(), so the inserted clave 72 counts. With top at 72, the four new entries
    // must be 73 to 76, although the upgrade removes row 72 itself.
    const qint64 top = count("select max(clave) from detalle_menue");
    upgrade();
    EXPECT_EQ(count("select count(*) from detalle_menue where nombre = 'Reporte Dinamico'"), 0);

    const QVariantList vifal = entry("vifal");
    // Indexing an empty list is not allowed, so this check must be fatal; the later lookups use
    // value(), which gives an empty QVariant instead.
    ASSERT_FALSE(vifal.isEmpty());
    EXPECT_EQ(vifal[0].toInt(), 7);  // "C&onsultas y Listados"
    EXPECT_GT(vifal[1].toLongLong(), top - 1);
    EXPECT_EQ(vifal[2].toString(), "Viajes Faltantes");
    EXPECT_EQ(vifal[5].toInt(), 0);
    EXPECT_EQ(entry("comppres").value(2).toString(), "Comparativo Prescripto Vs Real");
    EXPECT_EQ(entry("comppres").value(0).toInt(), 7);  // tab 'Conlis'
    EXPECT_EQ(entry("grafhor").value(2).toString(), "Grafico de Horarios");
    EXPECT_EQ(entry("cabprod").value(2).toString(), "Cabezas y Produccion");
    EXPECT_EQ(entry("cabprod").value(0).toInt(), 6);
    // New entries take the next numbers, one after another.
    EXPECT_EQ(count("select count(distinct clave) from detalle_menue where clave > " + QString::number(top)), 4);
    EXPECT_EQ(count("select max(clave) from detalle_menue"), top + 4);

    // The sub-entry under "Mantenimiento de Tablas", with an id of its own.
    auto rs = m_conn->open("select s.nombre, s.id_submenu from submenu s join detalle_menue d on d.menue = s.menue "
                           "and d.clave = s.clave where d.nombre = 'Mantenimiento de Tablas' and s.comando = "
                           "'prescripciones'");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toString(), "Ver Prescripciones");
    EXPECT_GT(rs->value(1).toLongLong(), 0);
    // count(distinct) skips nulls, so a shared id and a null id both make the two counts differ.
    EXPECT_EQ(count("select count(distinct id_submenu) from submenu"), count("select count(*) from submenu"));

    // A second pass changes nothing.
    const qint64 entries = count("select count(*) from detalle_menue");
    const qint64 subs = count("select count(*) from submenu");
    upgrade();
    EXPECT_EQ(count("select count(*) from detalle_menue"), entries);
    EXPECT_EQ(count("select count(*) from submenu"), subs);
    EXPECT_EQ(count("select count(*) from DetallePerfil"), 0);
}

TEST_F(MenuRows, MissingTabOrHolderIsSkipped) {
    makeOld();
    m_conn->execute("delete from menue where clave_menue = 'Prod'");
    m_conn->execute("delete from detalle_menue where nombre = 'Mantenimiento de Tablas'");
    upgrade();
    EXPECT_TRUE(entry("cabprod").isEmpty());
    EXPECT_EQ(count("select count(*) from submenu where comando = 'prescripciones'"), 0);
    // An entry whose tab is still there must arrive even though others were skipped.
    EXPECT_FALSE(entry("vifal").isEmpty());
}
