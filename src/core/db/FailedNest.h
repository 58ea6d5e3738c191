// A transaction nest the engine ended by itself after an error (deadlock,
// disk full, I/O error, lost connection): the connection's level still says
// a transaction is open, but nothing of it will be stored. Both engines keep
// this state from the error to the outermost rollback.
#pragma once
#include <QtCore/QString>

namespace pellavo::db {

class FailedNest {
public:
    bool failed() const { return m_failed; }
    // The error that ended the transaction; byLock when it was another
    // desk's lock (the whole transaction may succeed when run again).
    void set(const QString& cause, bool byLock) {
        m_failed = true;
        m_cause = cause;
        m_byLock = byLock;
    }
    void clear() {
        m_failed = false;
        m_cause.clear();
        m_byLock = false;
    }
    // AdoTransactionAborted, naming the error that ended the transaction.
    [[noreturn]] void raise() const;

    // Appended to the error that made the engine end the transaction.
    static QString endedByThisError();

private:
    bool m_failed = false;
    bool m_byLock = false;
    QString m_cause;
};

}  // namespace pellavo::db
