// Engine factories for the behaviour tests every engine must pass
// (suite ConnectionEngine, in ConnectionEngineTest.cpp).
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <ostream>

#include "core/db/Connection.h"

namespace pellavo::test {

// `open` gives a connection to a new, empty database each time it is called;
// the database lives at least as long as the connection.
struct EngineCase {
    const char* name;
    std::function<std::shared_ptr<db::Connection>()> open;
};

inline std::ostream& operator<<(std::ostream& os, const EngineCase& c) { return os << c.name; }

struct EngineCaseName {
    std::string operator()(const ::testing::TestParamInfo<EngineCase>& info) const { return info.param.name; }
};

// Column types written once for both engines: {ID} auto-numbered key, {INT},
// {DOUBLE}, {CURRENCY}, {TEXT}, {DATE}, {YESNO}.
inline QString portableDdl(db::Engine engine, QString ddl) {
    const bool sqlite = engine == db::Engine::Sqlite;
    ddl.replace(QStringLiteral("{ID}"),
                sqlite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT") : QStringLiteral("INT AUTO_INCREMENT PRIMARY KEY"));
    ddl.replace(QStringLiteral("{INT}"), sqlite ? QStringLiteral("INTEGER") : QStringLiteral("INT"));
    ddl.replace(QStringLiteral("{DOUBLE}"), QStringLiteral("DOUBLE"));
    ddl.replace(QStringLiteral("{CURRENCY}"), sqlite ? QStringLiteral("CURRENCY") : QStringLiteral("DECIMAL(19,4)"));
    ddl.replace(QStringLiteral("{TEXT}"), QStringLiteral("VARCHAR(255)"));
    ddl.replace(QStringLiteral("{DATE}"), QStringLiteral("DATETIME"));
    ddl.replace(QStringLiteral("{YESNO}"), sqlite ? QStringLiteral("YESNO") : QStringLiteral("SMALLINT"));
    return ddl;
}

}  // namespace pellavo::test

// Fixture of the suite: a table Articulos with three rows on a new database.
class ConnectionEngine : public ::testing::TestWithParam<pellavo::test::EngineCase> {
protected:
    void SetUp() override {
        conn = GetParam().open();
        ddl("create table Articulos (id {ID}, nombre {TEXT}, precio {DOUBLE}, fecha {DATE}, activo {YESNO}, "
            "cantidad {INT})");
        const QString ins = QStringLiteral(
            "insert into articulos (nombre, precio, fecha, activo, cantidad) values (?, ?, ?, ?, ?)");
        conn->execute(ins, {QStringLiteral("Maíz"), 10.5, QDate(2020, 2, 1), true, 3});
        conn->execute(ins, {QStringLiteral("Soja"), 20.25, QDateTime(QDate(2020, 2, 3), QTime(8, 30)), false, 7});
        conn->execute(ins, {QStringLiteral("Heno"), QVariant(), QVariant(), false, QVariant()});
    }
    void ddl(const char* text) { conn->execute(pellavo::test::portableDdl(conn->engine(), QString::fromUtf8(text))); }
    qint64 count(const QString& where = {}) {
        return conn->scalar("select count(*) from articulos" + (where.isEmpty() ? QString() : " where " + where))
            .toLongLong();
    }

    std::shared_ptr<pellavo::db::Connection> conn;
};

