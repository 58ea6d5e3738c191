// Helpers shared by the test programs.
#pragma once
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <memory>

#include "core/db/Connection.h"

namespace pellavo::test {

// The number of the VbError a call raises; 0 when it raises none.
int errorNumberOf(const std::function<void()>& f);

// The values of the first row a query returns; empty when it returns none.
QVariantList firstRow(db::Connection& conn, const QString& sql);

// A temporary program folder: PELLAVO_DIR points at it while the object lives.
class ProgramDir {
public:
    ProgramDir();
    ~ProgramDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    void write(const QString& name, const QByteArray& content) const;
    QByteArray read(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// The private MariaDB server started by the test script. A missing server is
// a test failure, never a skip.
db::MySqlParams mysqlServer();

// A new, empty schema on the private server, dropped when the object goes;
// connect() opens it as a company database (Access SQL on).
class MySqlSchema {
public:
    MySqlSchema();
    ~MySqlSchema();
    const db::MySqlParams& params() const { return m_params; }
    std::shared_ptr<db::Connection> connect() const;

private:
    db::MySqlParams m_params;
};

}  // namespace pellavo::test
