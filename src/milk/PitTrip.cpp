/*
 * Finds the prescribed trip of the pit recipe and writes a reading of it from imported herd rows.
 * recordPitRation calls findPitSource, which fills the arguments step by step and stops at the
 * first thing it cannot find, and goes on to Dar_Viaje_Fosa only when the result is Found. That
 * function writes the trip, its unloads and its load, tied together by the trip's id. Look-up and
 * writing share one outer transaction, in which the trip's own transaction is nested.
 */
#include "milk/PitTrip.h"

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>
#include <cmath>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::milk {

namespace {

// Bound twice in each unload and in the load, as id_tablet and as nom_tablet.
const QString kTablet = QStringLiteral("Fosa Delpro");

// A herd id that is a plain number ("7", " 07 ", "7.0").
bool numericId(const QString& text, double& n) {
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?\\d+(\\.\\d+)?\\s*$"));
    if (!re.match(text).hasMatch()) return false;
    n = text.trimmed().toDouble();
    return true;
}

// Two herd ids name one herd when both read as numbers and the numbers are
// equal, or else when the texts are equal.
bool sameHerd(const QString& a, const QString& b) {
    // "07" and "7.0" are the same herd, since both read as 7. If either is not a number the
    // trimmed texts must match exactly, upper and lower case included.
    double x = 0, y = 0;
    if (numericId(a, x) && numericId(b, y)) return x == y;
    return a.trimmed() == b.trimmed();
}

// Category, activity and pen stay as read, nulls included, until smallNumber turns them into
// figures for an unload.
struct HerdInfo {
    QString id;
    QString description;
    QVariant category, activity, pen;
};

// The herd a row names (the first in table order); none for an empty id.
const HerdInfo* findHerd(const std::vector<HerdInfo>& herds, const QString& id) {
    // Without this test an empty id would match a herd whose own id is blank. The pointer returned
    // points into the vector, so it holds only while the vector is unchanged.
    if (id.trimmed().isEmpty()) return nullptr;
    for (const HerdInfo& h : herds)
        if (sameHerd(h.id, id)) return &h;
    return nullptr;
}

QVariant nullLong() { return QVariant(QMetaType(QMetaType::LongLong)); }

// id_rodeo holds numbers: a numeric herd id as its number, anything else as
// nothing.
QVariant herdColumn(const QString& id) {
    double n = 0;
    // "7.5" passes as a number but is not whole, so it is stored as null rather than cut to 7.
    if (numericId(id, n) && n == std::floor(n)) return static_cast<qint64>(n);
    return nullLong();
}

qint16 smallNumber(const QVariant& v) { return v.isNull() ? 0 : CInt(v); }

// The prescribed start as "HH:mm" (seconds dropped); unreadable or missing
// gives 00:00.
QTime startTime(const QVariant& v) {
    QTime t;
    if (v.isNull()) return QTime(0, 0);
    switch (v.metaType().id()) {
    case QMetaType::QTime: t = v.toTime(); break;
    case QMetaType::QDateTime:
    case QMetaType::QDate: t = v.toDateTime().time(); break;
    default: {
        const QString s = v.toString().trimmed();
        // The whole text must fit a pattern, so "6:30:15" fails the first and is read by the
        // second, giving 06:30. Other forms are left to the general date conversion.
        t = QTime::fromString(s, QStringLiteral("H:m"));
        if (!t.isValid()) t = QTime::fromString(s, QStringLiteral("H:m:s"));
        if (!t.isValid() && IsDate(v)) t = CDate(v).time();
    }
    }
    if (!t.isValid()) return QTime(0, 0);
    return QTime(t.hour(), t.minute());
}

}  // namespace

qint64 Dar_Viaje_Fosa(db::Connection& conn, const std::vector<ImportRow>& rows, const PitTripArgs& args) {
    qint64 id = 0;
    db::runTransaction(conn, [&] {
        // New ids count downwards: with none below zero the trip gets -1, and with -4 as the
        // lowest it gets -5. Reading the lowest inside the transaction lets a repeated run choose
        // its id afresh.
        const QVariant lowest = conn.scalar(QStringLiteral("SELECT MIN(id) FROM lectura_viajes WHERE id < 0"));
        id = lowest.isNull() ? -1 : std::llround(lowest.toDouble()) - 1;

        double heads = 0;
        double kilos = 0;  // a whole running total, halves to even after each row
        for (const ImportRow& r : rows) {
            heads += r.heads;
            // Rounding at each step makes small amounts vanish: three rows of 0.4 leave the total
            // at 0, where rounding their sum of 1.2 would give 1.
            kilos = CLng(kilos + r.pitKg);
        }

        std::vector<HerdInfo> herds;
        {
            // The herds are read once for the whole file, and the block closes the recordset
            // before the inserts begin.
            auto rs = conn.open(QStringLiteral("SELECT id, descripcion, id_cat, actividad, corral FROM rodeos"), {},
                                db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext())
                herds.push_back({rs->value(0).toString(), rs->value(1).toString(), rs->value(2), rs->value(3),
                                 rs->value(4)});
        }

        const QTime hora = startTime(args.startTime);
        // The same total goes in as suggested and as real kilograms. With no rows the trip is
        // still written, with 0 heads and 0 kilograms.
        conn.execute(QStringLiteral("INSERT INTO lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                    "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
                     {id, args.shift, args.recipeId, args.recipeDescription, QDateTime(args.date, QTime(0, 0)), heads,
                      kilos, kilos, args.tripId, args.prescriptionId});

        const QString unload = QStringLiteral(
            "INSERT INTO lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, Categoria, Actividad, Corral, "
            "Kg_Sug, Kg_Real, Hora, Operario, id_tablet, nom_tablet, Kg_Prescriptos) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0)");
        for (const ImportRow& r : rows) {
            const HerdInfo* h = findHerd(herds, r.herdId);
            // Because rows and total round differently, the unloads need not add up to the trip:
            // two rows of 2.5 are unloaded as 3 and 3, against a total of 4.
            const double kg = std::round(r.pitKg);  // "0": halves away from zero
            // The row's own id is stored even when no herd matches: an unknown "99" keeps 99 in
            // id_rodeo beside "sin descripcion".
            conn.execute(unload, {id, herdColumn(r.herdId), h ? h->description : QStringLiteral("sin descripcion"),
                                  r.heads, h ? smallNumber(h->category) : 0, h ? smallNumber(h->activity) : 0,
                                  h ? smallNumber(h->pen) : 0, kg, kg, hora, kTablet, kTablet});
        }

        // The load carries the trip's running total, so it agrees with the head and not
        // necessarily with the sum of the unloads.
        conn.execute(QStringLiteral("INSERT INTO lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                    "Kg_Real, Hora, Operario, id_tablet, nom_tablet, Kg_Prescriptos) "
                                    "VALUES (?, ?, ?, 0, ?, ?, ?, 0, ?, ?, 0)"),
                     {id, args.foodId, args.foodDescription, kilos, kilos, hora, kTablet, kTablet});
    });
    return id;
}

// Fields are filled as the search advances, so after NoPrescription only recipeId is new, and
// after NoFood all but the food is. Use them only on Found; the date is left to the caller.
PitSource findPitSource(db::Connection& conn, PitTripArgs& args) {
    const QVariant recipe =
        conn.scalar(QStringLiteral("SELECT id_dieta FROM dietas WHERE delpro = -1 ORDER BY id_dieta"));
    if (recipe.isNull()) return PitSource::NoRecipe;
    args.recipeId = CLng(recipe);

    {
        // The descending order makes the highest id_prescripcion the latest, and only that first
        // row is read. The recipe id is bound as text.
        auto rs = conn.open(QStringLiteral("SELECT id_prescripcion, id_viaje, descripcion, hora, turno "
                                           "FROM prescripcion_viajes WHERE receta = ? ORDER BY id_prescripcion DESC"),
                            {QString::number(args.recipeId)}, db::LockType::ReadOnly);
        if (rs->eof()) return PitSource::NoPrescription;
        args.prescriptionId = CLng(rs->value(0));
        args.tripId = CLng(rs->value(1));
        args.recipeDescription = rs->value(2).toString();
        args.startTime = rs->value(3);
        // A turno of "2 tarde" gives 2, and one that does not start with a number gives 0.
        args.shift = CLng(Val(rs->value(4).toString()));
    }

    // A trip with several foods gives the first row returned, as the query sets no order.
    auto rs = conn.open(QStringLiteral("SELECT id_alimento, Alimento FROM prescripcion_detalle_alimentos "
                                       "WHERE id_prescripcion = ? AND id_viaje = ?"),
                        {args.prescriptionId, args.tripId}, db::LockType::ReadOnly);
    if (rs->eof()) return PitSource::NoFood;
    args.foodId = CLng(rs->value(0));
    args.foodDescription = rs->value(1).toString();
    return PitSource::Found;
}

PitOutcome recordPitRation(db::Connection& conn, const QDate& date, const std::vector<ImportRow>& rows) {
    PitOutcome out;
    db::runTransaction(conn, [&] {
        // A repeated run starts from an empty outcome, so no warning or trip id of an earlier
        // attempt remains.
        out = {};
        PitTripArgs args;
        args.date = date;
        out.source = findPitSource(conn, args);
        switch (out.source) {
        // An error raised here leaves the outer transaction too, so the caller gets the error and
        // no outcome.
        case PitSource::Found: out.tripId = Dar_Viaje_Fosa(conn, rows, args); break;
        case PitSource::NoPrescription: out.warning = kPitNoPrescription; break;
        case PitSource::NoFood: out.warning = kPitNoFood; break;
        case PitSource::NoRecipe: break;
        }
    });
    return out;
}

ErrorMessage pitTripError(const VbError& e) {
    return errorInProcedure(e, QStringLiteral("Dar_Viaje_Fosa"), QStringLiteral("FrmCabProd"),
                            InProcedureTitle::Program);
}

}  // namespace pellavo::milk
