#include "core/db/Connection.h"

#include "core/vb/VbError.h"

namespace pellavo::db {

Recordset::~Recordset() = default;
Connection::~Connection() = default;

QVariant Recordset::value(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) raise(err::SubscriptOutOfRange);
    return value(i);
}

void Recordset::setValue(const QString& name, const QVariant& v) {
    const int i = fieldIndex(name);
    if (i < 0) raise(err::SubscriptOutOfRange);
    setValue(i, v);
}

QVariant Connection::scalar(const QString& sql, const Params& params) {
    auto rs = open(sql, params, LockType::ReadOnly);
    if (!rs->isOpen() || rs->fieldCount() == 0 || rs->eof()) return {};
    return rs->value(0);
}

Transaction::Transaction(Connection& conn) : m_conn(conn) { m_conn.beginTrans(); }

Transaction::~Transaction() {
    if (!m_done && m_conn.isOpen()) {
        try {
            m_conn.rollbackTrans();
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    m_conn.commitTrans();
    m_done = true;
}

}  // namespace pellavo::db
