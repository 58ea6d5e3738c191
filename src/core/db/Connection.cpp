#include "core/db/Connection.h"

#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <thread>

#include "core/db/CrashSeam.h"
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

QString lockGiveUpText(Engine engine, int attempts, const QString& engineWords, const QString& inUse) {
    // A local file is held by any desk that reads it (a long report holds
    // it for minutes); a server holds only the rows another desk writes.
    const QString who = engine != Engine::Sqlite
                            ? QStringLiteral("que tiene tomados los registros que esta operación necesita")
                        : inUse.isEmpty() ? QStringLiteral("que está usando la empresa (un reporte largo, por ejemplo)")
                                          : QStringLiteral("que está usando ") + inUse;
    QString text = QStringLiteral("La base de datos está ocupada por otro puesto, %1: la operación no se pudo "
                                  "completar después de %2 intentos y no quedó grabado ninguno de sus cambios. "
                                  "Espere unos segundos y vuelva a intentarlo.")
                       .arg(who)
                       .arg(attempts);
    if (engine == Engine::MySql && !engineWords.isEmpty()) text += QStringLiteral(" (") + engineWords + u')';
    return text;
}

void runTransaction(Connection& conn, const std::function<void()>& body, const RetryPolicy& policy,
                    const QString& inUse) {
    const auto once = [&] {
        Transaction t(conn);
        body();
        t.commit();
    };
    if (conn.transactionLevel() > 0) {
        once();
        return;
    }
    const int attempts = std::max(1, policy.attempts);
    int pause = std::max(0, policy.firstPauseMs);
    for (int run = 1;; ++run) {
        try {
            once();
            return;
        } catch (const LockConflict& e) {
            // The conflict's own description already asks the user to wait:
            // the give-up text is said afresh rather than wrapped around it.
            if (run >= attempts || conn.transactionLevel() > 0)
                raise(err::AdoProvider, lockGiveUpText(conn.engine(), attempts, e.engineWords(), inUse));
        }
        seam::reach(seam::Point::Retry, conn.engine());
        // Desks that met here do not all come back at the same moment.
        const int wait = pause + int(QRandomGenerator::global()->bounded(pause + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        pause *= 2;
    }
}

}  // namespace pellavo::db
