#include "trips/planning/ReadingCompletion.h"

#include <QtCore/QSet>
#include <QtCore/QTime>
#include <cmath>
#include <limits>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::planning {

using db::Engine;

namespace {

db::Connection& principalReadingCompletion() {
    const std::shared_ptr<db::Connection>& c = G().Conexion_Principal;
    if (!c) raise(err::ObjectNotSet);
    return *c;
}

// A herd id of a prescription read as the number the reading lines keep:
// its leading number ("07" is 7, "A12" and "" are 0), whole.
qint32 herdNumber(const QVariant& id) {
    const double v = std::round(Val(id.toString()));
    if (!(std::abs(v) <= double(std::numeric_limits<qint32>::max()))) raise(err::Overflow);
    return static_cast<qint32>(v);
}

// A herd id text as a number, in the engine's SQL, the way herdNumber reads
// it. MySQL refuses a text without a number in a statement that writes
// (strict mode), so only the leading number is cast there.
QString numericHerdId(const QString& column, Engine engine) {
    if (engine == Engine::Sqlite) return "CAST(" + column + " AS REAL)";
    return "CAST(COALESCE(NULLIF(REGEXP_SUBSTR(TRIM(" + column +
           "), '^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?'), ''), IF(" + column +
           " IS NULL, NULL, '0')) AS DOUBLE)";
}

QString textOf(const QString& column, Engine engine) {
    return "CAST(" + column + (engine == Engine::Sqlite ? " AS TEXT)" : " AS CHAR)");
}

// The line's reading is completed: of a prescription and one of its trips,
// not of shift 99. Asked line by line of the lines still missing their
// kilos (an index holds just those), so that a history with none missing
// costs nothing however long it is.
QString completable(const QString& lines) {
    return "EXISTS (SELECT 1 FROM lectura_viajes r WHERE r.id = " + lines +
           ".id_viaje AND r.turno <> 99 AND r.id_pres IS NOT NULL AND r.id_prg IS NOT NULL)";
}

struct PrescribedUnload {
    QVariant idCorral, nomCorral, cabezas, idCat, actividad, corral, kilos;
};

}  // namespace

void Cargar_Descarga_Viaje(db::Connection& conn, qint32 idLectura, qint32 idPrg, qint32 idPres) {
    const QString select = QStringLiteral(
        "SELECT d.id_corral, d.nom_corral, r.cabezas, r.id_cat, r.actividad, r.corral, d.kilos "
        "FROM prescripcion_descarga d, ");
    const auto read = [&](const QString& herds) {
        QList<PrescribedUnload> out;
        auto rs = conn.open(select + herds, {idPres, idPrg}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            out.append({rs->value(0), rs->value(1), rs->value(2), rs->value(3), rs->value(4), rs->value(5),
                        rs->value(6)});
        return out;
    };
    // The herds as the prescription saw them; the live herds only when the
    // snapshot holds none of the trip's herds.
    QList<PrescribedUnload> unloads =
        read(QStringLiteral("prescripcion_rodeos r WHERE r.id_prescripcion = d.id_prescripcion AND r.id = d.id_corral "
                            "AND d.id_prescripcion = ? AND d.id_viaje = ?"));
    if (unloads.isEmpty())
        unloads = read(QStringLiteral("rodeos r WHERE r.id = d.id_corral AND d.id_prescripcion = ? AND d.id_viaje = ?"));
    if (unloads.isEmpty()) return;

    QSet<qint64> present;
    {
        auto rs = conn.open(QStringLiteral("SELECT id_rodeo FROM lectura_descarga WHERE id_viaje = ?"), {idLectura},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            if (!rs->value(0).isNull()) present.insert(std::llround(rs->value(0).toDouble()));
    }
    const QString insert = QStringLiteral(
        "INSERT INTO lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Categoria, Actividad, Corral, "
        "Kg_Sug, Kg_Real, Hora, Operario, Kg_Prescriptos, estado) VALUES (?, ?, ?, ?, ?, ?, ?, 0, 0, ?, 0, ?, 'E')");
    for (const PrescribedUnload& u : unloads) {
        const qint32 herd = herdNumber(u.idCorral);
        if (present.contains(herd)) continue;
        conn.execute(insert, {idLectura, herd, u.nomCorral, u.cabezas, u.idCat, u.actividad, u.corral, QTime(0, 0),
                              u.kilos});
        present.insert(herd);
    }
}

void Completar_Kg_Prescriptos(db::Connection& conn) {
    const Engine e = conn.engine();
    const QString missing = QStringLiteral("(Kg_Prescriptos = 0 OR Kg_Prescriptos IS NULL)");
    // The prescribed line of a load or unload, through its reading.
    const QString lineOf = QStringLiteral(
        "FROM lectura_viajes v, %1 p WHERE v.id = %2.id_viaje AND p.id_prescripcion = v.id_pres "
        "AND p.id_viaje = v.id_prg AND ");
    const QString cargas = lineOf.arg(QStringLiteral("prescripcion_detalle_alimentos"), QStringLiteral("lectura_carga"));
    const QString descargas = lineOf.arg(QStringLiteral("prescripcion_descarga"), QStringLiteral("lectura_descarga"));

    db::runTransaction(conn, [&] {
        // Trip totals.
        conn.execute(QStringLiteral(
            "UPDATE lectura_viajes SET Kg_Tot_Pres = COALESCE((SELECT p.kilos FROM prescripcion_viajes p "
            "WHERE p.id_prescripcion = lectura_viajes.id_pres AND p.id_viaje = lectura_viajes.id_prg LIMIT 1), 0) "
            "WHERE (Kg_Tot_Pres = 0 OR Kg_Tot_Pres IS NULL) AND turno <> 99 AND id_pres IS NOT NULL "
            "AND id_prg IS NOT NULL"));
        // The mixes made (shift 99) get no prescription: a missing total is 0.
        conn.execute(QStringLiteral("UPDATE lectura_viajes SET Kg_Tot_Pres = 0 WHERE Kg_Tot_Pres IS NULL AND turno = 99"));
        // Loads, by feed.
        conn.execute("UPDATE lectura_carga SET Kg_Prescriptos = COALESCE((SELECT p.kilos " + cargas +
                     "p.id_alimento = lectura_carga.id_alim LIMIT 1), 0) WHERE " + missing + " AND " +
                     completable(QStringLiteral("lectura_carga")));
        // Unloads, by the herd id as a number: the same text first (the
        // usual case, found through the index), else the same number.
        conn.execute("UPDATE lectura_descarga SET Kg_Prescriptos = COALESCE((SELECT p.kilos " + descargas +
                     "p.id_corral = " + textOf(QStringLiteral("lectura_descarga.id_rodeo"), e) +
                     " LIMIT 1), (SELECT p.kilos " + descargas + numericHerdId(QStringLiteral("p.id_corral"), e) +
                     " = lectura_descarga.id_rodeo LIMIT 1), 0) WHERE " + missing + " AND " +
                     completable(QStringLiteral("lectura_descarga")));
    });
}

void Cargar_Descarga_Viaje(qint32 idLectura, qint32 idPrg, qint32 idPres) {
    Cargar_Descarga_Viaje(principalReadingCompletion(), idLectura, idPrg, idPres);
}

void Completar_Kg_Prescriptos() { Completar_Kg_Prescriptos(principalReadingCompletion()); }

void installReadingUpgradeHooks() {
    schema::UpgradeHooks& h = schema::upgradeHooks();
    h.Completar_Kg_Prescriptos = [](db::Connection& conn) { Completar_Kg_Prescriptos(conn); };
    h.Cargar_Descarga_Viaje = [](db::Connection& conn, qint32 id, qint32 idPrg, qint32 idPres) {
        Cargar_Descarga_Viaje(conn, id, idPrg, idPres);
    };
}

}  // namespace pellavo::planning
