/*
 * Checks an edited recipe and writes it to the database. validarReceta returns the first broken
 * rule without touching the database. Grabar_Receta does not call it, so a caller runs it first;
 * otherwise a bad quantity raises in the middle of the save. The save archives the old version,
 * writes the header, replaces the lines and, on request, recomputes the bunk readings from those
 * new lines, all in one transaction.
 */
#include "recipes/RecipeSave.h"

#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QPair>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "recipes/RecipeHistory.h"

namespace pellavo::recipes {

namespace {

// A quantity cell: empty counts 0; any other text must be a number.
double numero(const QString& texto) {
    // Blanks are cut first, so a cell of spaces counts as empty and gives 0 instead of a
    // conversion error.
    const QString t = texto.trimmed();
    return t.isEmpty() ? 0.0 : CDbl(t);
}

bool nuloRecipeSave(const QVariant& v) { return !v.isValid() || v.isNull(); }

}  // namespace

// Shared by the save loop and mirrored by a check in validarReceta, so the two must change
// together. The as fed cell only has to be filled: \"0\" is stored, an empty cell is not.
bool lineaSeGuarda(const LineaReceta& l) {
    const QString cod = l.cod.trimmed();
    return !cod.isEmpty() && Val(cod) != 0 && !l.kgTc.trimmed().isEmpty();
}

// Text that does not read as a number also gives 0; validarReceta turns such text away beforehand.
double nominalDe(const QString& texto) {
    const QString t = texto.trimmed();
    return t.isEmpty() ? 0.0 : readTypedNumber(t, TypedPoint::AsLocale).value_or(0);
}

std::optional<RechazoReceta> validarReceta(const RecetaEditada& r) {
    using Foco = RechazoReceta::Foco;
    if (r.descripcion.isEmpty()) return RechazoReceta{QStringLiteral("El campo Descripcion no puede ser nulo"), Foco::Descripcion};
    if (r.lineas.empty()) return RechazoReceta{QStringLiteral("No Puede guardar una receta sin alimentos")};
    // A quantity that is no number is named before anything is read as one.
    for (size_t i = 0; i < r.lineas.size(); ++i) {
        const LineaReceta& l = r.lineas[i];
        // The pairs point at the line's own strings and carry the column caption for the message.
        // This pass must come before the loops below, where numero would raise on the same text
        // without saying which row it is in.
        const std::pair<const QString*, const char*> celdas[] = {{&l.kgMs, "KgMS/Cab"}, {&l.kgTc, "KgTC/Cab"}};
        for (const auto& [texto, columna] : celdas)
            if (!texto->trimmed().isEmpty() && !IsNumeric(texto->trimmed()))
                return RechazoReceta{QStringLiteral("La fila %1 (%2) tiene en %3 un valor que no es un número: %4")
                                         .arg(i + 1)
                                         .arg(l.alimento, QString::fromLatin1(columna), *texto)};
    }
    for (const LineaReceta& l : r.lineas) {
        const double kgMs = numero(l.kgMs), kgTc = numero(l.kgTc), cod = numero(l.cod);
        // One quantity above 0 is enough, and a line whose code is 1 or less is exempt. Code 25
        // with both cells empty is rejected, code 1 with both empty passes.
        if (!(kgMs > 0 || kgTc > 0 || cod <= 1))
            return RechazoReceta{QStringLiteral("No Puede guardar una receta con alimentos sin proporcionar kg tc o ms")};
    }
    // A line with a feed and dry matter but no kilograms as fed would be left out.
    for (size_t i = 0; i < r.lineas.size(); ++i) {
        const LineaReceta& l = r.lineas[i];
        const QString cod = l.cod.trimmed();
        // Code 12 with 3.5 kg of dry matter and an empty as fed cell stops here, because
        // lineaSeGuarda would skip it and the stored recipe would lack that feed.
        if (!cod.isEmpty() && Val(cod) != 0 && numero(l.kgMs) > 0 && l.kgTc.trimmed().isEmpty())
            return RechazoReceta{QStringLiteral("La fila %1 (%2) tiene KgMS/Cab pero no tiene KgTC/Cab: complete los "
                                                "Kg tal cual de esa fila antes de guardar")
                                     .arg(i + 1)
                                     .arg(l.alimento)};
    }
    if (r.delpro && r.lineas.size() > 1)
        return RechazoReceta{QStringLiteral("La receta de fosa en delpro solo puede contener un alimento")};
    const QString nominal = r.nominal.trimmed();
    // Empty counts as 0 and passes; an optional without a value means the text could not be read.
    // Both 0 and 100 are accepted.
    const std::optional<double> n = nominal.isEmpty() ? 0.0 : readTypedNumber(nominal, TypedPoint::AsLocale);
    if (!n || *n < 0 || *n > 100)
        return RechazoReceta{QStringLiteral("El campo MS Nominal debe ser un número entre 0 y 100"), Foco::Nominal};
    return std::nullopt;
}

qint64 Grabar_Receta(db::Connection& conn, const RecetaEditada& r, qint64 idDieta, bool actualizarLectura) {
    // Built once, so a repeated transaction writes the same values. The order must match the
    // placeholders of both the insert and the update, which appends the id as its last one. Header
    // flags are stored as -1 or 0.
    const db::Params cabecera{r.descripcion, QDate::currentDate(), r.calculaKgtc ? -1 : 0, nominalDe(r.nominal),
                              r.delpro ? -1 : 0};
    qint64 id = idDieta;
    // Another desk's lock runs the save again whole.
    db::runTransaction(conn, [&] {
        // A run that was undone may have left the id of its own insert here, so each run starts
        // from the caller's id.
        id = idDieta;
        if (idDieta == 0) {
            conn.execute(QStringLiteral("insert into dietas (descripcion, fecha, ms, nominal, delpro) values (?, ?, ?, ?, ?)"),
                         cabecera);
            // Read before the lines are inserted, since it must be the id of the header row.
            id = conn.lastInsertId();
            if (id <= 0) raise(err::InvalidProcedureCall, QStringLiteral("La base no devolvió el número de la receta nueva"));
        } else {
            // The version being replaced goes to the history first.
            if (Guarda_Historial(conn, idDieta) == 0)
                raise(err::BofOrEof, QStringLiteral("La receta %1 ya no existe").arg(idDieta));
            conn.execute(QStringLiteral("update dietas set descripcion = ?, fecha = ?, ms = ?, nominal = ?, delpro = ? "
                                        "where id_dieta = ?"),
                         db::Params(cabecera) << idDieta);
        }
        // Lines are not compared with the stored ones: all are removed and the kept ones inserted
        // anew, so a line taken out in the editor disappears as well.
        conn.execute(QStringLiteral("delete from detalle_dieta where id_dieta = ?"), {id});
        for (const LineaReceta& l : r.lineas) {
            if (!lineaSeGuarda(l)) continue;
            conn.execute(QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                        "no_modif) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                         {id, qint64(CDbl(l.cod.trimmed())), numero(l.kgMs), numero(l.pctMs), qint64(numero(l.orden)),
                          numero(l.kgTc), numero(l.pctTc), l.fijo ? 1 : 0});
        }
        // Must follow the inserts, because it sums the dry matter from detalle_dieta and would
        // otherwise use no lines at all.
        if (actualizarLectura) Actualizar_Lectura(conn, id);
    });
    return id;
}

// Works in three steps: dry matter per recipe, totals per scenario and pen, then one update per
// affected pen. The given recipe only selects the pens; the other recipes unloaded there count in
// the mean too. A pen with one unload of 8 kg and one of 10 kg gets 9.
void Actualizar_Lectura(db::Connection& conn, qint64 idDieta) {
    // Kilograms of dry matter per head of every recipe a planned trip names.
    QHash<qint64, double> kgReceta;
    auto rs = conn.open(QStringLiteral("select dt.id_dieta, sum(dt.cantidad) from dietas d, detalle_dieta dt "
                                       "where d.id_dieta = dt.id_dieta and dt.id_dieta in (select receta from viajes) "
                                       "group by dt.id_dieta"),
                        {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        if (!nuloRecipeSave(rs->value(1))) kgReceta.insert(rs->value(0).toLongLong(), rs->value(1).toDouble());
    rs->close();

    // Every unload of the scenarios' trips, gathered by scenario and pen.
    struct Corral {
        double total = 0;
        int descargas = 0;
        bool deLaReceta = false;
    };
    QHash<QPair<qint64, QString>, Corral> corrales;
    auto rd = conn.open(QStringLiteral("select v.escenario, d.id_corral, v.receta from escenarios e, viajes v, "
                                       "viajes_descarga d where v.id = d.id_via and v.escenario = e.id"),
                        {}, db::LockType::ReadOnly);
    for (; !rd->eof(); rd->moveNext()) {
        const QVariant p = rd->value(1);
        const QString pen = nuloRecipeSave(p) ? QString() : CStr(p);
        if (pen.isEmpty()) continue;
        // The first unload of a scenario and pen creates its entry with zero totals; later ones
        // add to it.
        Corral& c = corrales[{rd->value(0).toLongLong(), pen}];
        const qint64 receta = rd->value(2).toLongLong();
        // A recipe without a sum adds 0 but is still counted as an unload, so it lowers the mean:
        // 10 kg and a recipe without lines give 5.
        c.total += kgReceta.value(receta, 0.0);
        ++c.descargas;
        if (receta == idDieta) c.deLaReceta = true;
    }
    rd->close();

    for (auto it = corrales.cbegin(); it != corrales.cend(); ++it) {
        // Pens this recipe does not reach keep their reading. The division below cannot meet a
        // zero count, since an entry is created only together with its first counted unload.
        if (!it->deLaReceta) continue;
        conn.execute(QStringLiteral("update lectura_comederos set kgcab = ? where id_cor = ? and escenario = ?"),
                     {it->total / it->descargas, it.key().second, it.key().first});
    }
}

// The lines go before their header, and the shared transaction keeps a failure from leaving one
// without the other.
void Eliminar_Receta(db::Connection& conn, qint64 idDieta) {
    db::runTransaction(conn, [&] {
        conn.execute(QStringLiteral("delete from detalle_dieta where id_dieta = ?"), {idDieta});
        conn.execute(QStringLiteral("delete from dietas where id_dieta = ?"), {idDieta});
    });
}

}  // namespace pellavo::recipes
