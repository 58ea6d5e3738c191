/*
 * Copies a recipe's header and lines into the history tables and lists the stored entries with
 * their lines. The copy is one transaction, so an entry is not left without its lines when the
 * second insert fails. The listing runs two queries over the same filter, one for entries and one
 * for lines, and joins them in memory by entry id.
 */
#include "recipes/RecipeHistory.h"

#include <QtCore/QHash>
#include <cmath>

#include "core/db/Connection.h"
#include "feeds/RecipeCalc.h"

namespace pellavo::recipes {

namespace {

// The typed beginning of a name as a LIKE pattern, its wildcards taken literally.
QString patronInicio(const QString& texto) {
    QString p;
    for (const QChar c : texto) {
        // The "!" has to match the escape clause in Cargar_H_Recetas and is itself escaped. "50%"
        // becomes "50!%%", where only the last "%" is a wildcard.
        if (c == u'!' || c == u'%' || c == u'_' || c == u'[') p += u'!';
        p += c;
    }
    return p + u'%';
}

// The nominal as the whole number the history keeps, halves away from zero.
QVariant nominalEntero(const QVariant& v) {
    // A missing nominal stays null instead of turning into 0; 12.5 is kept as 13.
    if (!v.isValid() || v.isNull()) return {};
    return qint64(std::round(v.toDouble()));
}

}  // namespace

qint64 Guarda_Historial(db::Connection& conn, qint64 idDieta) {
    auto rs = conn.open(QStringLiteral("select id_dieta, descripcion, fecha, ms, nominal from dietas where id_dieta = ?"),
                        {idDieta}, db::LockType::ReadOnly);
    if (rs->eof()) return 0;
    // Taken out of the recordset before it closes, in the column order of the insert below. Any
    // nonzero ms is stored as -1.
    const db::Params cabecera = {rs->value(0), rs->value(1), rs->value(2), rs->value(3).toInt() != 0 ? -1 : 0,
                                 nominalEntero(rs->value(4))};
    rs->close();

    qint64 id = 0;
    db::runTransaction(conn, [&] {
        conn.execute(
            QStringLiteral("insert into H_dietas (Id_Dieta, Descripcion, Fecha, Ms, Nominal) values (?, ?, ?, ?, ?)"),
            cabecera);
        id = conn.lastInsertId();
        // When the connection reports no id, the highest one, read in the same transaction, is
        // taken as the new row's. This holds as long as ids only grow.
        if (id == 0) id = conn.scalar(QStringLiteral("select id from h_dietas order by id desc")).toLongLong();
        // The left join keeps lines whose feed no longer exists and names them "Eliminado". The
        // parameters follow the question marks: entry id, that name, recipe id.
        conn.execute(QStringLiteral("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim, Cantidad, Porc, "
                                    "orden, CTC, PTC) "
                                    "select ?, d.id_dieta, case when a.id is null then ? else a.descripcion end, "
                                    "d.id_alim, d.cantidad, d.porc, d.orden, d.CTC, d.ptc "
                                    "from detalle_dieta d left join alimentos a on a.id = d.id_alim "
                                    "where d.id_dieta = ?"),
                     {id, QStringLiteral("Eliminado"), idDieta});
    });
    return id;
}

qint64 Guarda_Historial(qint64 idDieta) { return Guarda_Historial(feeds::conexionPrincipal(), idDieta); }

std::vector<EntradaHistorial> Cargar_H_Recetas(db::Connection& conn, const QDate& desde, const QDate& hasta,
                                               const QString& nombre) {
    // Shared by both queries with the same parameters. In the second it sits in a subselect on
    // H_dietas, so the bare descripcion is not confused with the one in alimentos.
    QString filtro = QStringLiteral("fecha between ? and ?");
    db::Params params = {desde, hasta};
    if (!nombre.isEmpty()) {
        filtro += QStringLiteral(" and descripcion like ? escape '!'");
        params << patronInicio(nombre);
    }

    std::vector<EntradaHistorial> entradas;
    QHash<qint64, size_t> indice;
    auto rs = conn.open("select Id, Id_Dieta, Descripcion, Fecha, Ms, Nominal from H_dietas where " + filtro +
                            " order by Descripcion",
                        params, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        EntradaHistorial e;
        e.id = rs->value(0).toLongLong();
        e.idDieta = rs->value(1).toLongLong();
        e.descripcion = rs->value(2).toString();
        e.fecha = rs->value(3);
        const int ms = rs->value(4).toInt();
        e.calculaKgtc = ms == 1 || ms == -1;
        e.nominal = rs->value(5);
        // Keeps the position and not a pointer, since push_back may move the entries.
        indice.insert(e.id, entradas.size());
        entradas.push_back(std::move(e));
    }
    rs->close();
    if (entradas.empty()) return entradas;

    // The lines of every listed entry in one query.
    auto rl = conn.open("select d.ID, d.Id_Alim, d.Cantidad, d.CTC, a.concentrado from Detalle_H_dieta d, alimentos a "
                        "where a.id = d.Id_Alim and d.ID in (select Id from H_dietas where " +
                            filtro + ") order by d.ID, d.orden",
                        params, db::LockType::ReadOnly);
    for (; !rl->eof(); rl->moveNext()) {
        const auto it = indice.constFind(rl->value(0).toLongLong());
        // Lines of an entry stored between the two queries have no place in the index and are
        // skipped.
        if (it == indice.constEnd()) continue;
        entradas[*it].lineas.push_back({rl->value(1).toLongLong(), rl->value(2).toDouble(), rl->value(3).toDouble(),
                                        rl->value(4).toInt() != 0});
    }
    return entradas;
}

}  // namespace pellavo::recipes
