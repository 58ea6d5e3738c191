/*
 * Checks that Registrar_Suceso adds a row with its date and text to the sucesos table, and that
 * its errors reach the caller. It works through the shared connection in G().Conexion_Principal,
 * so a test has to fill that pointer first, and the rows are read back through it. The same round
 * trip runs on a SQLite file and on a MySQL server.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/services/Sucesos.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

// Puts a connection in Conexion_Principal for the test's lifetime.
struct MainConnection {
    // Declared after the folder or schema it uses, so it is destroyed first and gives up the
    // connection before they go.
    explicit MainConnection(std::shared_ptr<db::Connection> c) { G().Conexion_Principal = std::move(c); }
    ~MainConnection() { G().Conexion_Principal.reset(); }
};

}  // namespace

TEST(Sucesos, InsertsDateAndTextAsGiven) {
    test::ProgramDir dir;
    MainConnection main(db::openSqlite(dir.file("Empresa.mdb"), db::OpenMode::Create));
    G().Conexion_Principal->execute(
        "create table sucesos (id integer primary key autoincrement, Fecha datetime, Descripcion text(255))");

    const QDateTime when(QDate(2024, 3, 9), QTime(14, 5, 30));
    // The quote would end a literal if the text were pasted into the SQL; coming back unchanged
    // shows that it is stored as data.
    const QString text = QString::fromUtf8("Se leyó el archivo 'ordeñe 1.csv'; drop table sucesos; --");
    Registrar_Suceso(when, text);
    Registrar_Suceso(when.addDays(1), "segundo");

    auto rs = G().Conexion_Principal->open("select id, Fecha, Descripcion from sucesos order by id");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(1).toDateTime(), when);
    EXPECT_EQ(rs->value(2).toString(), text);
    rs->moveNext();
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(1).toDateTime(), when.addDays(1));
    EXPECT_EQ(rs->value(2).toString(), "segundo");
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
}

TEST(Sucesos, FailuresReachTheCaller) {
    test::ProgramDir dir;
    {
        MainConnection main(db::openSqlite(dir.file("Empresa.mdb"), db::OpenMode::Create));
        // No sucesos table: the engine's refusal propagates.
        EXPECT_THROW(Registrar_Suceso(QDateTime::currentDateTime(), "x"), VbError);
    }
    // The block above has already reset the shared pointer, so this call finds no connection at
    // all.
    try {
        Registrar_Suceso(QDateTime::currentDateTime(), "x");
        FAIL() << "no error without a main connection";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::ObjectNotSet);
    }
}

TEST(Sucesos, MySqlServer) {
    test::MySqlSchema schema;
    MainConnection main(schema.connect());
    G().Conexion_Principal->execute(
        "create table sucesos (id integer primary key auto_increment, Fecha datetime, Descripcion varchar(255))");
    const QDateTime when(QDate(2023, 12, 31), QTime(23, 59, 1));
    Registrar_Suceso(when, "Archivo 'DelPro' leído");
    // Without id in the select, the date is column 0 here.
    auto rs = G().Conexion_Principal->open("select Fecha, Descripcion from sucesos");
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(0).toDateTime(), when);
    EXPECT_EQ(rs->value(1).toString(), QString::fromUtf8("Archivo 'DelPro' leído"));
}
