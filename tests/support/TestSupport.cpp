#include "TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QUuid>
#include <gtest/gtest.h>

#include "core/vb/VbError.h"

namespace pellavo::test {

int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return e.number();
    }
    return 0;
}

QVariantList firstRow(db::Connection& conn, const QString& sql) {
    QVariantList r;
    auto rs = conn.open(sql, {}, db::LockType::ReadOnly);
    if (!rs->isOpen() || rs->eof()) return r;
    for (int i = 0; i < rs->fieldCount(); ++i) r << rs->value(i);
    return r;
}

ProgramDir::ProgramDir() {
    m_hadPrevious = qEnvironmentVariableIsSet("PELLAVO_DIR");
    m_previous = qgetenv("PELLAVO_DIR");
    qputenv("PELLAVO_DIR", m_dir.path().toLocal8Bit());
}

ProgramDir::~ProgramDir() {
    if (m_hadPrevious)
        qputenv("PELLAVO_DIR", m_previous);
    else
        qunsetenv("PELLAVO_DIR");
}

void ProgramDir::write(const QString& name, const QByteArray& content) const {
    QFile f(file(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write test file");
    f.write(content);
}

QByteArray ProgramDir::read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

db::MySqlParams mysqlServer() {
    db::MySqlParams p;
    const QByteArray port = qgetenv("PELLAVO_TEST_MYSQL_PORT");
    if (port.isEmpty())
        throw std::runtime_error(
            "PELLAVO_TEST_MYSQL_PORT is not set: run the tests through ./test.sh, which starts MariaDB");
    p.host = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_HOST"));
    if (p.host.isEmpty()) p.host = QStringLiteral("127.0.0.1");
    p.port = port.toInt();
    p.user = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_USER"));
    p.password = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_PASSWORD"));
    return p;
}

MySqlSchema::MySqlSchema() : m_params(mysqlServer()) {
    const QString name = "t_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    auto admin = db::openMySql(m_params);
    admin->execute("CREATE DATABASE " + name);
    m_params.database = name;
    m_params.accessSql = true;  // a company database, opened as the program opens it
}

MySqlSchema::~MySqlSchema() {
    try {
        db::MySqlParams p = m_params;
        p.database.clear();
        db::openMySql(p)->execute("DROP DATABASE IF EXISTS " + m_params.database);
    } catch (...) {
    }
}

std::shared_ptr<db::Connection> MySqlSchema::connect() const { return db::openMySql(m_params); }

}  // namespace pellavo::test
