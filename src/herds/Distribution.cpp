/*
 * Works out how much feed as fed each of a herd's unloads carries, and what follows from it.
 * Cargar_Recetas comes first, since the kilogram calculations look up dry matter in its list.
 * Cargar_Distribucion then builds the rows from stored unloads, and calcularFila reworks a row
 * from its texts after a change. Both use kg = T x P / D, with T from the heads and the scenario's
 * final reading. lecturasDesdeRecetas goes the other way and derives the readings from the
 * recipes, so rows must be recalculated after it to reflect the new finals.
 */
#include "herds/Distribution.h"

#include <QtCore/QDateTime>
#include <cmath>

#include "core/db/Connection.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "feeds/BatchWrite.h"
#include "feeds/RecipeCalc.h"
#include "herds/HerdValues.h"

namespace pellavo::herds {

namespace {

const QString k0 = QStringLiteral("#,##0");

const feeds::NombresCalculo& nombresCalculo() {
    static const feeds::NombresCalculo n{QStringLiteral("Calcular_Ms"), QStringLiteral("FrmRodeos"),
                                         QStringLiteral("FrmRodeos")};
    return n;
}

// The value of a shown number, rounded as it is shown.
double redondeado(double v, const QString& patron) { return numeroDe(Format(v, patron)).value_or(0.0); }

}  // namespace

// The kilogram calculations read this text back as D, so they divide by the two decimals shown and
// not by the full value.
QString RecetaLista::msTexto() const { return ms ? Format(*ms, k2) : QString(); }

const RecetaLista* ListaRecetas::porNombre(const QString& nombre) const {
    for (const RecetaLista& r : recetas)
        if (r.nombre == nombre) return &r;
    return nullptr;
}

const RecetaLista* ListaRecetas::porId(qint64 id) const {
    for (const RecetaLista& r : recetas)
        if (r.id == id) return &r;
    return nullptr;
}

ListaRecetas Cargar_Recetas(db::Connection& conn) {
    struct Receta {
        qint64 id;
        QString nombre;
        double nominal;
    };
    std::vector<Receta> leidas;
    {
        auto rs = conn.open(QStringLiteral("select id_dieta, descripcion, nominal from dietas order by Descripcion"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            leidas.push_back({rs->value(0).toLongLong(), texto(rs->value(1)),
                              nulo(rs->value(2)) ? 0.0 : rs->value(2).toDouble()});
    }
    // The lines of every recipe in the order they are stored (the water
    // line moved is the first one).
    QHash<qint64, std::vector<feeds::LineaDieta>> lineas;
    {
        // One query fetches the lines of all recipes, grouped here by recipe id, instead of one
        // query per recipe.
        auto rs = conn.open("select " + feeds::kColumnasLineaDieta + " from detalle_dieta", {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            feeds::LineaDieta l = feeds::lineaDieta(*rs);
            lineas[l.idDieta].push_back(std::move(l));
        }
    }
    const feeds::MsPorAlimento ms = feeds::leerMsAlimentos(conn);

    ListaRecetas lista;
    QVariantList movidas;
    std::vector<QVariantList> filas;
    for (const Receta& r : leidas) {
        RecetaLista e{r.id, r.nombre, std::nullopt};
        // A copy the calculation may change; a recipe without lines gets an empty vector.
        std::vector<feeds::LineaDieta> ls = lineas.value(r.id);
        // NaN stands for "no dry matter": if the calculation leaves it in place, the recipe's ms
        // stays empty.
        double pct = std::nan("");
        const bool movio = feeds::calcularLineas(ls, ms, pct, r.nominal, nombresCalculo());
        if (!std::isnan(pct)) e.ms = pct;
        // Queues an id only once, so that a repeated recipe cannot have its lines inserted twice.
        if (movio && !movidas.contains(r.id)) {
            movidas << r.id;
            // Every line of the recipe is queued, not just the water line, because the write below
            // replaces them by id_dieta.
            for (const feeds::LineaDieta& l : ls)
                filas.push_back({l.idDieta, l.idAlim, l.cantidad, l.porc, l.orden, l.ctc, l.ptc, l.noModif});
        }
        lista.recetas.push_back(std::move(e));
    }
    // Delete and insert share one transaction, so a failure between them cannot leave a recipe
    // without its lines. When no recipe moved, nothing is written.
    if (!movidas.isEmpty())
        db::runTransaction(conn, [&] {
            feeds::borrarEnLista(conn, QStringLiteral("detalle_dieta"), QStringLiteral("id_dieta"), movidas);
            feeds::insertarFilas(conn, QStringLiteral("detalle_dieta"),
                                 QStringLiteral("id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, no_modif"), filas);
        });
    return lista;
}

double cabezasDe(const QString& txtCab) { return Val(txtCab); }

// The time can arrive as a time, a date and time, or another type. The last goes through CDate,
// and a value CDate rejects is shown as its own text.
QString horaTexto(const QVariant& hora) {
    if (nulo(hora)) return {};
    if (hora.typeId() == QMetaType::QTime) return hora.toTime().toString(QStringLiteral("HH:mm"));
    if (hora.typeId() == QMetaType::QDateTime) return hora.toDateTime().time().toString(QStringLiteral("HH:mm"));
    try {
        return CDate(hora).time().toString(QStringLiteral("HH:mm"));
    } catch (const VbError&) {
        return hora.toString();
    }
}

QTime horaDeCelda(const QString& celda) { return QTime::fromString(celda, QStringLiteral("HH:mm")); }

void calcularFila(FilaDistribucion& f, const std::vector<FilaLectura>& lecturas, double cabezas,
                  const ListaRecetas& lista) {
    // The loop has no break, so of several readings with the same scenario name the last one
    // counts.
    double k = 0;
    for (const FilaLectura& l : lecturas)
        if (l.escenario == f.escenario) k = numeroDe(l.final).value_or(0.0);
    // T is rounded before it is used, so the kilograms follow from the two-decimal figure kept in
    // the row.
    const double t = redondeado(cabezas * k, k2);
    f.t = t;
    const std::optional<double> p = numeroDe(f.porc);
    const RecetaLista* r = lista.porNombre(f.receta);
    const std::optional<double> d = r && r->ms ? numeroDe(r->msTexto()) : std::nullopt;
    // Testing D as shown also catches a dry matter such as 0.004, which reads back as 0. T has
    // already been set at this point.
    if (!p || !d || *d == 0) {
        f.kg.clear();
        return;
    }
    // 100 heads at 7.2 kg give T = 720; with a share of 50 and a dry matter of 60 the row carries
    // 720 x 50 / 60 = 600 kg.
    f.kg = Format(t * *p / *d, k0);
}

void Calcular_Distribucion(std::vector<FilaDistribucion>& filas, const std::vector<FilaLectura>& lecturas,
                           const QString& txtCab, const ListaRecetas& lista) {
    const double h = cabezasDe(txtCab);
    for (FilaDistribucion& f : filas) calcularFila(f, lecturas, h, lista);
}

std::vector<FilaDistribucion> Cargar_Distribucion(db::Connection& conn, const QString& idRodeo,
                                                  const std::vector<FilaLectura>& lecturas, const QString& txtCab,
                                                  const ListaRecetas& lista) {
    std::vector<FilaDistribucion> out;
    // The inner joins drop unloads whose trip or recipe is gone, while the left join keeps those
    // whose scenario is gone. The trip id orders trips with the same start time.
    auto rs = conn.open(QStringLiteral("select d.porc, v.receta, di.descripcion, v.turno, v.escenario, v.hora, d.id_via, "
                                       "d.agrupa, e.id, e.descripcion "
                                       "from ((viajes_descarga d inner join viajes v on d.id_via = v.id) "
                                       "inner join dietas di on di.id_dieta = v.receta) "
                                       "left join escenarios e on e.id = v.escenario "
                                       "where d.id_corral = ? order by v.hora, v.id"),
                        {idRodeo}, db::LockType::ReadOnly);
    const double h = cabezasDe(txtCab);
    for (; !rs->eof(); rs->moveNext()) {
        FilaDistribucion f;
        f.hora = horaTexto(rs->value(5));
        f.escenario = nulo(rs->value(8)) ? QStringLiteral("Inexistente") : texto(rs->value(9));
        f.turno = texto(rs->value(3));
        f.receta = texto(rs->value(2));
        f.porc = Format(rs->value(0).toDouble(), k2);
        f.agrupa = !nulo(rs->value(7)) && rs->value(7).toInt() != 0;
        f.idVia = texto(rs->value(6));
        // The row's own recipe by id, as stored.
        double k = 0;
        for (const FilaLectura& l : lecturas)
            if (l.escenario == f.escenario) k = numeroDe(l.final).value_or(0.0);
        const double t = redondeado(h * k, k2);
        f.t = t;
        // Looked up by id because names can repeat; calcularFila has only the name and takes the
        // first recipe that bears it.
        const RecetaLista* r = lista.porId(rs->value(1).toLongLong());
        const std::optional<double> d = r && r->ms ? numeroDe(r->msTexto()) : std::nullopt;
        // Uses the share as stored, whereas calcularFila reads the two-decimal text: a stored
        // 33.333 counts as 33.33 there.
        if (d && *d != 0) f.kg = Format(rs->value(0).toDouble() * t / *d, k0);
        out.push_back(std::move(f));
    }
    if (out.empty()) out.emplace_back();
    return out;
}

std::vector<TotalEscenario> totales(const std::vector<FilaDistribucion>& filas) {
    std::vector<TotalEscenario> out;
    for (const FilaDistribucion& f : filas) {
        auto it = std::find_if(out.begin(), out.end(), [&](const TotalEscenario& t) { return t.escenario == f.escenario; });
        if (it == out.end()) {
            // Copied as text, so a scenario with a single row and no kilograms keeps an empty
            // total instead of showing 0.
            out.push_back({f.escenario, f.porc, f.kg});
            continue;
        }
        // These texts came from Format, so they are read as shown numbers: where the point groups,
        // "1.000" plus "500" must give 1500, not 501.
        it->porc = Format(numeroMostrado(it->porc).value_or(0.0) + numeroMostrado(f.porc).value_or(0.0), k2);
        it->kg = Format(numeroMostrado(it->kg).value_or(0.0) + numeroMostrado(f.kg).value_or(0.0), k0);
    }
    return out;
}

HoraTipeada leerHora(const QString& entrada) {
    static const QString kInvalida = QStringLiteral("Ingrese una Hora Valida");
    static const QString kCero = QStringLiteral("00:00");
    const qsizetype n = entrada.size();
    if (n < 2 || n > 4) return {kCero, QStringLiteral("solo puede ingresar 4 digitos")};
    // isDigit also accepts digits of other scripts, hence the ASCII limit. Signs, spaces and
    // colons are refused as well.
    for (QChar c : entrada)
        if (!c.isDigit() || c.unicode() > 127) return {kCero, kInvalida};
    const int valor = entrada.toInt();
    // The last two digits are the minutes: "730" gives 7 and 30, shown as "07:30", and "45" gives
    // "00:45".
    const int minutos = valor % 100, horas = valor / 100;
    if (minutos > 59 || horas > 23) return {kCero, kInvalida};
    return {Format(double(valor), QStringLiteral("00:00")), QString()};
}

QHash<QString, double> kgMsPorReceta(db::Connection& conn) {
    QHash<QString, double> out;
    // Grouping by id as well gives one sum per recipe; the += below then adds up those that share
    // a name.
    auto rs = conn.open(QStringLiteral("select d.descripcion, sum(dt.cantidad) from dietas d, detalle_dieta dt "
                                       "where d.id_dieta = dt.id_dieta group by d.id_dieta, d.descripcion"),
                        {}, db::LockType::ReadOnly);
    // The sum is Null when no line of the recipe has an amount, and such a recipe adds no entry.
    for (; !rs->eof(); rs->moveNext())
        if (!nulo(rs->value(1))) out[texto(rs->value(0))] += rs->value(1).toDouble();
    return out;
}

bool lecturasDesdeRecetas(const std::vector<FilaDistribucion>& filas, std::vector<FilaLectura>& lecturas,
                          const QHash<QString, double>& kgPorReceta) {
    bool cambio = false;
    QStringList hechos;
    for (const FilaDistribucion& r : filas) {
        // Each scenario is handled once, at its first row; rows without a scenario are left out.
        if (r.escenario.isEmpty() || hechos.contains(r.escenario)) continue;
        hechos << r.escenario;
        double suma = 0;
        int n = 0;
        for (const FilaDistribucion& q : filas) {
            if (q.escenario != r.escenario) continue;
            suma += kgPorReceta.value(q.receta, 0.0);
            ++n;
        }
        // n is at least 1, because row r itself matches. Two rows with recipes of 10 and 6 kg give
        // a mean of 8.
        const double media = suma / n;
        for (FilaLectura& a : lecturas) {
            if (a.escenario != r.escenario) continue;
            const FilaLectura antes = a;
            a.kg = Format(media, k2);
            double l = 100;
            if (a.lectura.isEmpty()) a.lectura = Format(100.0, k2);
            else l = numeroDe(a.lectura).value_or(0.0);
            // Uses the unrounded mean, not the kg text just written: a mean of 8 at a reading of
            // 90 gives 7.2.
            a.final = Format(l * media / 100, k2);
            // Compares the texts, so a difference too small to show does not count as a change.
            cambio = cambio || a.kg != antes.kg || a.lectura != antes.lectura || a.final != antes.final;
        }
    }
    return cambio;
}

}  // namespace pellavo::herds
