/*
 * Reads typed head counts and priorities, writes them to the herd rows, and copies head counts
 * over from the latest milking. The readers return a value or a refusal text without touching the
 * database; the writers check nothing themselves, so a caller reads first and writes only what was
 * accepted. The sync gathers the milking's lines into a map, pairs them with the herds by number
 * and then updates the matching rows, with a file-wide flag turning away a second call meanwhile.
 */
#include "herds/HeadCount.h"

#include <QtCore/QScopeGuard>
#include <cmath>
#include <limits>
#include <vector>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "herds/BunkReadings.h"
#include "trips/planning/UnloadOrder.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

// This must pass before a cast to qint32, because converting a double outside that range is
// undefined. NaN fails both comparisons and is refused too.
bool cabeEn32(double v) {
    return v >= double(std::numeric_limits<qint32>::min()) && v <= double(std::numeric_limits<qint32>::max());
}

}  // namespace

Entrada leerCabezas(const QString& texto) {
    const std::optional<double> n = numeroDe(texto);
    if (!n || *n < 0 || *n != std::floor(*n) || !cabeEn32(*n))
        return {0, QStringLiteral("Las cabezas deben ser un número entero, cero o mayor")};
    return {qint32(*n), {}};
}

Entrada leerPrioridad(const QString& texto) {
    const std::optional<double> n = numeroDe(texto);
    if (!n) return {0, QStringLiteral("La prioridad de descarga debe ser un número entero")};
    // The range is tested after rounding: 2147483647,4 becomes 2147483647 and passes, while
    // 2147483647,5 becomes 2147483648 and is refused.
    const double r = std::nearbyint(*n);  // halves to even
    if (!cabeEn32(r))
        return {0, QStringLiteral("La prioridad de descarga debe estar entre -2.147.483.648 y 2.147.483.647")};
    return {qint32(r), {}};
}

void grabarCabezas(db::Connection& conn, const QString& idRodeo, qint32 cabezas) {
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("update rodeos set cabezas = ? where id = ?"), {cabezas, idRodeo});
    });
}

void grabarPrioridad(db::Connection& conn, const QString& idRodeo, qint32 prioridad) {
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("update rodeos set Prioridad = ? where id = ?"), {prioridad, idRodeo});
        planning::Reordena_Rodeos(conn, idRodeo, prioridad);
    });
}

namespace {

// Guards against re-entry, when a progress callback lets an event start another sync.
bool s_sincronizando = false;

// The sync's reads and writes, inside the caller's transaction.
Sincronizacion sincronizarEnCurso(db::Connection& conn, const AvanceCabezas& avance) {
    Sincronizacion s;
    QVariant idOrdenie, fecha;
    {
        // Milkings without lines are skipped, and of two on the same date the higher id wins,
        // since only the first row is read.
        auto rs = conn.open(QStringLiteral("select p.Id, p.Fecha from Produccion_Lactea p where exists "
                                           "(select d.Id from Detalle_Produccion_Lactea d where d.Id = p.Id) "
                                           "order by p.Fecha desc, p.Id desc"),
                            {}, db::LockType::ReadOnly);
        if (rs->eof()) return s;
        idOrdenie = rs->value(0);
        fecha = rs->value(1);
    }
    s.hayDatos = true;
    s.fecha = nulo(fecha) ? QString() : CStr(fecha);

    // The heads of the first line of each herd number.
    QHash<double, qint64> cabezas;
    {
        auto rs = conn.open(QStringLiteral("select Rodeo, Cabezas from Detalle_Produccion_Lactea where Id = ?"),
                            {idOrdenie}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const double n = Val(texto(rs->value(0)));
            // The first line read wins: two lines for herd 7 with 50 and 60 heads, in that order,
            // give 50. A null count becomes 0, which is written to the herd.
            if (!cabezas.contains(n)) cabezas.insert(n, nulo(rs->value(1)) ? 0 : rs->value(1).toLongLong());
        }
    }
    // Every herd in turn; the name only of those that take a count.
    struct Rodeo {
        QString id, descripcion;
        std::optional<qint64> cabezas;
    };
    std::vector<Rodeo> rodeos;
    {
        auto rs = conn.open(QStringLiteral("select id, cabezas, Descripcion from rodeos"), {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            Rodeo r{texto(rs->value(0)), {}, {}};
            const auto it = cabezas.constFind(Val(r.id));
            // An empty optional marks a herd without a line, which is different from a count of 0.
            // Matching by number lets "07" meet "7".
            if (it != cabezas.constEnd()) {
                r.cabezas = *it;
                r.descripcion = texto(rs->value(2));
            } else if (avance.rodeo) {
                r.descripcion = texto(rs->value(2));
            }
            rodeos.push_back(std::move(r));
        }
    }
    if (avance.inicio) avance.inicio(int(rodeos.size()));
    for (const Rodeo& r : rodeos) {
        if (avance.rodeo) avance.rodeo(r.descripcion, r.cabezas.has_value());
        if (!r.cabezas) continue;
        conn.execute(QStringLiteral("update rodeos set cabezas = ? where id = ?"), {*r.cabezas, r.id});
        s.rodeos << r.descripcion + QStringLiteral(": ") + QString::number(*r.cabezas) + QStringLiteral(" Cabezas");
    }
    return s;
}

}  // namespace

Sincronizacion sincronizarCabezas(db::Connection& conn, const AvanceCabezas& avance) {
    Sincronizacion s;
    if (s_sincronizando) {
        s.ocupada = true;
        return s;
    }
    s_sincronizando = true;
    // Frees the flag even when the transaction throws; otherwise later calls would keep answering
    // ocupada. It is set up after the early return, so a refused call does not clear the running
    // sync's flag.
    const auto libre = qScopeGuard([] { s_sincronizando = false; });
    db::runTransaction(conn, [&] {
        s = sincronizarEnCurso(conn, avance);
    });
    return s;
}

}  // namespace pellavo::herds
