/*
 * Reads the herds for the list and the detail, fills the combos, proposes the next priority and
 * deletes herds. The list and the detail join the same three catalogues with left joins, so a herd
 * stays visible when its category, activity or pen is missing, and a placeholder name is chosen
 * when the joined key is null. The reads open no transaction of their own; the delete does.
 */
#include "herds/HerdRegister.h"

#include <limits>

#include "core/db/Connection.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

// Null becomes 0, so in the detail an id of 0 stands for nothing assigned; validarRodeo refuses a
// category of 0.
qint64 entero(const QVariant& v) { return nulo(v) ? 0 : v.toLongLong(); }

// The query must select the id first and the name second; they are swapped here because Opcion
// holds the text first.
std::vector<Opcion> opciones(db::Connection& conn, const QString& sql, const db::Params& p = {}) {
    std::vector<Opcion> out;
    auto rs = conn.open(sql, p, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) out.push_back({texto(rs->value(1)), entero(rs->value(0))});
    return out;
}

}  // namespace

// The expression goes into the SQL as it is, so it must be a column name written in code and not
// typed text. Ordering by the number puts "9" before "10", which text order would reverse.
QString comoNumero(const db::Connection& conn, const QString& e) {
    return conn.engine() == db::Engine::Sqlite ? QStringLiteral("VAL(") + e + QStringLiteral(")")
                                               : QStringLiteral("CAST(") + e + QStringLiteral(" AS DECIMAL(20,4))");
}

// Both forms of a stored yes count; any other number, such as 2, reads as no. Grabar writes -1 or
// 0.
bool marcado(const QVariant& v) {
    if (nulo(v)) return false;
    const int n = v.toInt();
    return n == -1 || n == 1;
}

std::vector<RodeoListado> Cargar_Datos(db::Connection& conn) {
    std::vector<RodeoListado> out;
    // The values are read by position below, so a column added in the middle shifts the ones after
    // it. The plain r.id at the end of the order settles ties such as "7" and "07".
    auto rs = conn.open(
        QStringLiteral("select r.id, r.descripcion, c.id_cat, c.categoria, a.id, a.descripcion, co.id_corral, "
                       "co.descripcion, r.cabezas, r.Prioridad, r.consumo, r.produce, r.entrega, r.id_cat "
                       "from ((rodeos r left join categorias_hacienda c on c.id_cat = r.id_cat) "
                       "left join actividad a on a.id = r.actividad) "
                       "left join corral co on co.id_corral = r.corral order by ") +
            comoNumero(conn, QStringLiteral("r.id")) + QStringLiteral(", r.id"),
        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        RodeoListado r;
        r.id = texto(rs->value(0));
        r.descripcion = texto(rs->value(1));
        // The test is on the catalogue's key, not on its name, so a category that exists without a
        // name does not take the placeholder.
        r.categoria = nulo(rs->value(2)) ? kSinCategoria : texto(rs->value(3));
        r.actividad = nulo(rs->value(4)) ? kSinActividad : texto(rs->value(5));
        r.corral = nulo(rs->value(6)) ? kSinCorral : texto(rs->value(7));
        r.cabezas = rs->value(8);
        r.prioridad = rs->value(9);
        r.consumo = texto(rs->value(10));
        r.produce = marcado(rs->value(11));
        r.entrega = marcado(rs->value(12));
        r.idCat = rs->value(13);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<Opcion> categorias(db::Connection& conn) {
    return opciones(conn, QStringLiteral("select id_cat, categoria from categorias_hacienda order by categoria"));
}

std::vector<Opcion> actividades(db::Connection& conn) {
    return opciones(conn, QStringLiteral("select id, descripcion from actividad order by descripcion"));
}

std::vector<Opcion> corrales(db::Connection& conn, qint64 idActividad) {
    return opciones(conn,
                    QStringLiteral("select id_corral, descripcion from corral where id_actividad = ? order by descripcion"),
                    {idActividad});
}

std::optional<DetalleRodeo> leerRodeo(db::Connection& conn, const QString& id) {
    auto rs = conn.open(
        QStringLiteral("select r.id, r.id_cat, r.descripcion, r.produce, r.consumo, r.entrega, r.cabezas, r.actividad, "
                       "r.corral, r.Prioridad, r.id_exp, c.id_cat, c.categoria, a.id, a.descripcion, co.id_corral, "
                       "co.descripcion "
                       "from ((rodeos r left join categorias_hacienda c on c.id_cat = r.id_cat) "
                       "left join actividad a on a.id = r.actividad) "
                       "left join corral co on co.id_corral = r.corral where r.id = ?"),
        {id}, db::LockType::ReadOnly);
    if (rs->eof()) return std::nullopt;
    DetalleRodeo d;
    d.id = texto(rs->value(0));
    // The ids come from the herd's own row: one that points to a deleted category keeps its number
    // here while the name shows kSinCategoria.
    d.idCat = entero(rs->value(1));
    d.descripcion = texto(rs->value(2));
    d.produce = marcado(rs->value(3));
    d.consumo = texto(rs->value(4));
    d.entrega = marcado(rs->value(5));
    d.cabezas = texto(rs->value(6));
    d.idActividad = entero(rs->value(7));
    d.idCorral = entero(rs->value(8));
    d.prioridad = rs->value(9);
    d.exportacion = texto(rs->value(10));
    d.categoria = nulo(rs->value(11)) ? kSinCategoria : texto(rs->value(12));
    d.actividad = nulo(rs->value(13)) ? kSinActividad : texto(rs->value(14));
    d.corral = nulo(rs->value(15)) ? kSinCorral : texto(rs->value(16));
    return d;
}

qint32 proximaPrioridad(db::Connection& conn) {
    const QVariant v = conn.scalar(QStringLiteral("select max(Prioridad) from rodeos"));
    // The maximum is null when there are no herds or none has a priority.
    if (nulo(v)) return 1;
    // The sum is done in 64 bits, so a highest priority of 2147483647 gives 2147483648 without
    // overflow and is brought back to 2147483647.
    return qint32(std::min<qint64>(v.toLongLong() + 1, std::numeric_limits<qint32>::max()));
}

void eliminarRodeos(db::Connection& conn, const QStringList& ids) {
    db::runTransaction(conn, [&] {
        // An id that matches no row deletes nothing and raises no refusal.
        for (const QString& id : ids) {
            conn.execute(QStringLiteral("delete from rodeos where id = ?"), {id});
            conn.execute(QStringLiteral("delete from lectura_comederos where id_cor = ?"), {id});
            conn.execute(QStringLiteral("delete from sobrantes_x_rodeos where id_rodeo = ?"), {id});
        }
    });
}

}  // namespace pellavo::herds
