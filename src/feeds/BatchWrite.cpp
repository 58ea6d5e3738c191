/*
 * Splits large deletes, inserts and updates into statements of at most kValoresPorSentencia bound
 * values, unless a single row is wider than that. Each chunk is its own execute() and no
 * transaction is opened here, so a caller that needs all or nothing opens one around the call.
 * Empty input runs no statement.
 */
#include "feeds/BatchWrite.h"

#include "core/db/Connection.h"

namespace pellavo::feeds {

namespace {

QString marcas(qsizetype n) {
    QString s;
    s.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

}  // namespace

// 20000 values go as three statements of 8000, 8000 and 4000.
void borrarEnLista(db::Connection& conn, const QString& tabla, const QString& columna, const QVariantList& valores) {
    for (qsizetype i = 0; i < valores.size(); i += kValoresPorSentencia) {
        const QVariantList parte = valores.mid(i, kValoresPorSentencia);
        conn.execute("delete from " + tabla + " where " + columna + " in (" + marcas(parte.size()) + ')', parte);
    }
}

void insertarFilas(db::Connection& conn, const QString& tabla, const QString& columnas,
                   const std::vector<QVariantList>& filas) {
    if (filas.empty()) return;
    // The first row sets the width for all of them, so every row must carry one value per column.
    // With 7 columns a statement takes 8000 / 7 = 1142 rows, 7994 values.
    const qsizetype ancho = filas.front().size();
    const qsizetype porSentencia = std::max<qsizetype>(1, kValoresPorSentencia / std::max<qsizetype>(1, ancho));
    const QString fila = '(' + marcas(ancho) + ')';
    for (size_t i = 0; i < filas.size(); i += size_t(porSentencia)) {
        const size_t fin = std::min(filas.size(), i + size_t(porSentencia));
        QString sql = "insert into " + tabla + " (" + columnas + ") values ";
        db::Params params;
        params.reserve(qsizetype(fin - i) * ancho);
        for (size_t k = i; k < fin; ++k) {
            if (k > i) sql += QStringLiteral(", ");
            sql += fila;
            params += filas[k];
        }
        conn.execute(sql, params);
    }
}

void actualizarPorId(db::Connection& conn, const QString& tabla, const QString& clave, const QString& columna,
                     const std::vector<std::pair<QVariant, QVariant>>& valores) {
    // Each row binds three values, its key twice and the new value once: 2666 rows, 7998 values.
    const size_t porSentencia = kValoresPorSentencia / 3;
    for (size_t i = 0; i < valores.size(); i += porSentencia) {
        const size_t fin = std::min(valores.size(), i + porSentencia);
        QString casos;
        db::Params params, ids;
        for (size_t k = i; k < fin; ++k) {
            casos += QStringLiteral(" when ? then ?");
            params << valores[k].first << valores[k].second;
            ids << valores[k].first;
        }
        // The ids go after all the when/then pairs because their marks come last in the statement.
        // The where clause matters too: a case without else would set the column to null in the
        // other rows.
        params += ids;
        conn.execute("update " + tabla + " set " + columna + " = case " + clave + casos + " end where " + clave +
                         " in (" + marcas(ids.size()) + ')',
                     params);
    }
}

}  // namespace pellavo::feeds
