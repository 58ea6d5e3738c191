#include "core/db/FailedNest.h"

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"

namespace pellavo::db {

void FailedNest::raise() const {
    const QString text = QStringLiteral("La base de datos anuló la transacción después de un error (%1): no quedó "
                                        "grabado ninguno de sus cambios y ninguna instrucción puede continuarla. "
                                        "Deshágala y repita la operación.")
                             .arg(m_cause);
    if (m_byLock) throw LockConflict(err::AdoTransactionAborted, text);
    pellavo::raise(err::AdoTransactionAborted, text);
}

QString FailedNest::endedByThisError() {
    return QStringLiteral(" La base de datos anuló la transacción en curso: no quedó grabado ninguno de sus cambios.");
}

}  // namespace pellavo::db
