/*
 * Turns a herd's stored readings into rows of display text and reworks the dependent cells when
 * one number is edited. The three edit functions keep one relation, final = kg x reading / 100: an
 * edit of kg or reading recomputes the final, and an edit of the final recomputes the reading.
 * Cells hold text, so an edit parses the other cell back and works from what it shows, not from
 * the stored precision.
 */
#include "herds/BunkReadings.h"

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

double cero(const QString& t) { return numeroDe(t).value_or(0.0); }

}  // namespace

std::optional<double> numeroDe(const QString& texto) { return readTypedNumber(texto); }

std::optional<double> numeroMostrado(const QString& texto) { return readTypedNumber(texto, TypedPoint::AsLocale); }

QString dosDecimales(double v) { return Format(v, k2); }

std::vector<Escenario> Escenarios(db::Connection& conn) {
    std::vector<Escenario> out;
    auto rs = conn.open(QStringLiteral("select id, descripcion from escenarios order by descripcion"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        out.push_back({rs->value(0).toLongLong(), nulo(rs->value(1)) ? QString() : rs->value(1).toString()});
    return out;
}

std::vector<FilaLectura> Cargar_Escenarios(db::Connection& conn, const QString& idRodeo) {
    std::vector<FilaLectura> out;
    auto rs = conn.open(QStringLiteral("select l.id_cor, l.escenario, l.kgcab, l.porc, e.id, e.descripcion "
                                       "from lectura_comederos l left join escenarios e on e.id = l.escenario "
                                       "where l.id_cor = ?"),
                        {idRodeo}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        FilaLectura f;
        f.cor = nulo(rs->value(0)) ? QString() : rs->value(0).toString();
        // A null e.id means the join found no scenario. A scenario that exists with a null
        // description gives an empty name instead, and seGuarda then turns the row down.
        f.escenario = nulo(rs->value(4)) ? QStringLiteral("Inexistente")
                                         : (nulo(rs->value(5)) ? QString() : rs->value(5).toString());
        const double kg = rs->value(2).toDouble(), porc = rs->value(3).toDouble();
        f.kg = Format(kg, k2);
        f.lectura = Format(porc, k2);
        // Worked out from the stored numbers, not from the texts just formatted: 8 kg at 90 %
        // gives 7.2.
        f.final = Format(kg * porc / 100, k2);
        // Taken from the reading itself, so a row shown as "Inexistente" still carries its
        // scenario id and can be saved.
        f.idEscenario = nulo(rs->value(1)) ? QString() : rs->value(1).toString();
        out.push_back(f);
    }
    rs->close();
    if (out.empty()) {
        // Buscar_Escenarios of scenario 1.
        QString nombre = QStringLiteral("Inexistente");
        auto e = conn.open(QStringLiteral("select descripcion from escenarios where id = 1"), {}, db::LockType::ReadOnly);
        if (!e->eof()) nombre = nulo(e->value(0)) ? QString() : e->value(0).toString();
        out.push_back({QStringLiteral("0"), nombre, Format(0.0, k2), Format(100.0, k2), Format(0.0, k2),
                       QStringLiteral("1")});
    }
    return out;
}

void editarKg(FilaLectura& f, const QString& entrada) {
    const double kg = cero(entrada);
    double lectura = 100;
    // An empty reading is filled in as 100, while a text that is no number goes through cero and
    // makes the final 0.
    if (f.lectura.isEmpty()) f.lectura = Format(100.0, k2);
    else lectura = cero(f.lectura);
    f.kg = entrada;
    f.final = Format(kg * lectura / 100, k2);
}

void editarLectura(FilaLectura& f, const QString& entrada) {
    const double lectura = cero(entrada);
    double kg = 0;
    if (f.kg.isEmpty()) f.kg = Format(0.0, k2);
    else kg = cero(f.kg);
    f.lectura = entrada;
    f.final = Format(kg * lectura / 100, k2);
}

void editarFinal(FilaLectura& f, const QString& entrada) {
    const double final = cero(entrada);
    // Works on a copy, so that the raise below leaves the caller's row untouched.
    FilaLectura nueva = f;
    double kg = final;
    // Without kg the entry becomes the kg too, so a final of 6 gives 6 kg at 100 %.
    if (nueva.kg.isEmpty()) nueva.kg = Format(final, k2);
    else kg = cero(nueva.kg);
    if (kg == 0) {
        // 0 / 0 is passed over; any other amount over 0 kg cannot be worked out.
        if (final != 0) raise(err::DivisionByZero);
    } else {
        // With 8 kg, a final of 6 gives a reading of 75.
        nueva.lectura = Format(final / kg * 100, k2);
    }
    nueva.final = entrada;
    f = nueva;
}

bool seGuarda(const FilaLectura& f) {
    return !f.escenario.isEmpty() && !f.idEscenario.isEmpty() && !f.kg.isEmpty() && !f.lectura.isEmpty();
}

}  // namespace pellavo::herds
