/*
 * Builds the consumption report from separate queries for trips, loads, unloads and milk, and lays
 * it out as texts or as a table. consultarConsumo keeps loads and unloads in hashes by trip id,
 * adds them up per pen, day and feed, sorts the sums, and walks them once to form pens and date
 * lines. textosLinea and tablaConsumo both follow the column order of columnasFijasConsumo with
 * the feeds after it, so the three have to change together. The two leer functions list the herds
 * and operators found in the unloads, which are the values the filter compares with.
 */
#include "outflows/Consumption.h"

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <cmath>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/planning/TripCalc.h"

namespace pellavo::outflows {

namespace {

// Null counts as 0, so a missing weight or head count adds nothing to a sum.
double numero(const QVariant& v) { return IsNull(v) ? 0.0 : CDbl(v); }
// Drops the hour, so readings of one day share one day number whatever type the column delivers.
// Null gives an invalid date.
QDate fechaDe(const QVariant& v) {
    if (IsNull(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return CDate(v).date();
}
// Midnight at the start of the day. The range runs from this on the first day to below this on the
// day after the last: 1 to 3 May means >= 1 May 00:00 and < 4 May 00:00, which keeps every hour of
// 3 May.
QVariant inicio(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

const QString k1 = QStringLiteral("#,##0.0");

// A read-only recordset over rows it owns. The position runs from -1 (before the first row) to the
// row count (past the last), and reading at either end raises BofOrEof. close only changes what
// isOpen reports; the rows stay in place.
class TablaMemoria final : public db::RecordsetBase {
public:
    TablaMemoria(QStringList campos, std::vector<QVariantList> filas) : m_filas(std::move(filas)) {
        m_fieldNames = std::move(campos);
    }
    bool isOpen() const override { return m_abierta; }
    void close() override { m_abierta = false; }
    bool eof() const override { return m_pos >= qint64(m_filas.size()); }
    // An empty table is at both ends at once, so moving in either direction raises, while
    // moveFirst and moveLast do not.
    bool bof() const override { return m_pos < 0 || m_filas.empty(); }
    void moveNext() override {
        if (eof()) raise(err::BofOrEof);
        ++m_pos;
    }
    void movePrevious() override {
        if (bof()) raise(err::BofOrEof);
        --m_pos;
    }
    void moveFirst() override { m_pos = 0; }
    void moveLast() override { m_pos = qint64(m_filas.size()) - 1; }
    qint64 recordCount() override { return qint64(m_filas.size()); }
    QVariant value(int index) const override {
        if (eof() || bof()) raise(err::BofOrEof);
        if (index < 0 || index >= fieldCount()) raise(err::SubscriptOutOfRange);
        return m_filas[size_t(m_pos)].value(index);
    }
    void addNew() override { raise(err::NotUpdatable); }
    void setValue(int, const QVariant&) override { raise(err::NotUpdatable); }
    void update() override { raise(err::NotUpdatable); }
    void cancelUpdate() override {}
    void deleteCurrent() override { raise(err::NotUpdatable); }

private:
    std::vector<QVariantList> m_filas;
    qint64 m_pos = 0;
    bool m_abierta = true;
};

}  // namespace

QStringList columnasFijasConsumo() {
    return {QStringLiteral("Corral"),     QStringLiteral("Fecha"),      QStringLiteral("Cabezas"),
            QStringLiteral("Promedio"),   QStringLiteral("Kgs TC/cab"), QStringLiteral("Kgs MS/cab"),
            QStringLiteral("% MS TMR"),   QStringLiteral("CONVERSION")};
}

InformeConsumo consultarConsumo(db::Connection& conn, const FiltroConsumo& f, bool materiaSeca, bool totales) {
    InformeConsumo out;
    if (f.rodeos.isEmpty() || !f.desde.isValid() || !f.hasta.isValid() || f.desde > f.hasta) return out;
    const QString kg = f.real ? QStringLiteral("real") : QStringLiteral("sug");

    // Loads and unloads are read apart, each by trip, and combined here: a
    // herd's part of a load is the load's kilograms × the herd's unloaded
    // kilograms ÷ the trip's kilograms. Pens and feeds are numbered
    // as they appear so the sums go by small keys.
    const db::Params rango{inicio(f.desde), inicio(f.hasta.addDays(1))};
    // Embedded in the load and unload queries below. Its two placeholders come first in both, so
    // the range has to be bound before other parameters. The <> 0 test also drops Null totals, and
    // it is what lets the trip's kilograms serve as a divisor later.
    const QString viajes = "select id from lectura_viajes where fecha >= ? and fecha < ? and kg_tot_" + kg + " <> 0";

    // The trips of the range, each reading row on its own (old databases
    // repeat ids: every row of an id takes that id's loads and unloads).
    struct Viaje {
        qint64 dia;
        double kg;
    };
    QHash<qint64, QList<Viaje>> viajesDe;
    {
        auto rs = conn.open("select id, fecha, kg_tot_" + kg + " from lectura_viajes where fecha >= ? and fecha < ? "
                            "and kg_tot_" + kg + " <> 0",
                            rango, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            viajesDe[rs->value(0).toLongLong()].append({fechaDe(rs->value(1)).toJulianDay(), numero(rs->value(2))});
    }
    if (viajesDe.isEmpty()) return out;

    // The feeds of the loads. Names compare as the database compares them
    // (ASCII letters without regard to case); a Null name apart, first.
    struct Alimento {
        QString nombre;
        QByteArray clave;
    };
    std::vector<Alimento> alimentos;
    QHash<QByteArray, int> alimentoDe;
    QHash<QString, int> alimentoDeTexto;
    // Gives each feed a small number. The exact text is looked up first, so the folded key is
    // built only once per spelling. "Maiz" and "MAIZ" get one number, and the spelling met first
    // becomes the column's caption.
    const auto numeroAlimento = [&](const QVariant& v) {
        const bool sin = IsNull(v);
        const QString texto = sin ? QString() : CStr(v);
        if (!sin) {
            const auto t = alimentoDeTexto.constFind(texto);
            if (t != alimentoDeTexto.cend()) return *t;
        }
        QByteArray clave;
        if (!sin) {
            // The leading dot keeps an empty name apart from Null, whose key is empty and
            // therefore sorts first. Only the bytes A to Z are folded; the bytes of accented
            // letters in UTF-8 lie outside that range and stay as they are.
            clave = '.' + texto.toUtf8();
            for (char& ch : clave)
                if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
        }
        auto it = alimentoDe.constFind(clave);
        if (it == alimentoDe.cend()) {
            it = alimentoDe.insert(clave, int(alimentos.size()));
            alimentos.push_back({texto, clave});
        }
        if (!sin) alimentoDeTexto.insert(texto, *it);
        return *it;
    };
    // Each trip's loads per feed: kilograms and the feed's dry matter.
    struct Carga {
        int alimento;
        double kg;
        std::optional<double> ms;
    };
    QHash<qint64, std::vector<Carga>> cargasDe;
    {
        // The left join keeps loads whose feed is not in alimentos: their kilograms count, with no
        // dry matter known.
        auto rs = conn.open("select c.id_viaje, c.Descripcion, c.Kg_" + kg + ", a.ms from lectura_carga c "
                            "left join alimentos a on a.id = c.id_alim where c.id_viaje in (" + viajes + ')',
                            rango, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const int k = numeroAlimento(rs->value(1));
            const QVariant kgv = rs->value(2), msv = rs->value(3);
            const std::optional<double> ms = IsNull(msv) ? std::nullopt : std::optional<double>(CDbl(msv));
            std::vector<Carga>& v = cargasDe[rs->value(0).toLongLong()];
            auto c = std::find_if(v.begin(), v.end(), [k](const Carga& x) { return x.alimento == k; });
            if (c == v.end()) c = v.insert(v.end(), {k, 0.0, std::nullopt});
            c->kg += numero(kgv);
            // When one feed appears several times in a trip, the highest dry matter known is kept,
            // and a Null never replaces it.
            if (ms && (!c->ms || *ms > *c->ms)) c->ms = ms;
        }
    }

    // The pens of the unloads, Null apart.
    std::vector<QVariant> corrales;
    QHash<QString, int> corralDe;
    // Stays -1 when no unload lacks a pen, a value that equals no pen number, so the later
    // comparison with it is then false for every pen.
    int corralNulo = -1;
    const auto numeroCorral = [&](const QVariant& v) {
        if (IsNull(v)) {
            if (corralNulo < 0) {
                corralNulo = int(corrales.size());
                corrales.push_back(QVariant());
            }
            return corralNulo;
        }
        const QString t = CStr(v);
        auto it = corralDe.constFind(t);
        if (it == corralDe.cend()) {
            it = corralDe.insert(t, int(corrales.size()));
            corrales.push_back(v);
        }
        return *it;
    };
    // Each trip's unloads of the ticked herds: kilograms per pen, and each
    // herd's heads per pen.
    struct PorCorral {
        int corral;
        double kg;
    };
    struct Cabezas {
        int corral;
        qint64 rodeo;
        double cabezas;
    };
    struct Descargas {
        std::vector<PorCorral> kilos;
        std::vector<Cabezas> cabezas;
    };
    QHash<qint64, Descargas> descargasDe;
    {
        db::Params p = rango;
        QString marcas;
        // One placeholder per herd, so the names travel as parameters and not as SQL text. The
        // list cannot be empty here, since the function has already returned in that case.
        for (qsizetype i = 0; i < f.rodeos.size(); ++i) {
            marcas += i ? QStringLiteral(", ?") : QStringLiteral("?");
            p << f.rodeos[i];
        }
        QString sql = "select d.id_viaje, d.Corral, d.id_rodeo, d.Kg_" + kg + ", d.Cabezas from lectura_descarga d "
                      "where d.id_viaje in (" + viajes + ") and d.descripcion in (" + marcas + QLatin1Char(')');
        // The operator's placeholder is the last in the text, so its value has to be added after
        // the range and the herds.
        if (f.operario != 0) {
            sql += QStringLiteral(" and d.Operario = ?");
            p << f.operario;
        }
        auto rs = conn.open(sql, p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const int c = numeroCorral(rs->value(1));
            const qint64 r = rs->value(2).toLongLong();
            const double cab = numero(rs->value(4));
            Descargas& d = descargasDe[rs->value(0).toLongLong()];
            // Kilograms add up per pen across all ticked herds, while heads below are kept per
            // herd at their highest. Two unloads of 100 kg to a herd of 50 heads give 200 kg and
            // 50 heads, not 100.
            auto k = std::find_if(d.kilos.begin(), d.kilos.end(), [c](const PorCorral& x) { return x.corral == c; });
            if (k == d.kilos.end()) k = d.kilos.insert(d.kilos.end(), {c, 0.0});
            k->kg += numero(rs->value(3));
            auto h = std::find_if(d.cabezas.begin(), d.cabezas.end(),
                                  [c, r](const Cabezas& x) { return x.corral == c && x.rodeo == r; });
            if (h == d.cabezas.end())
                d.cabezas.push_back({c, r, cab});
            else if (cab > h->cabezas)
                h->cabezas = cab;
        }
    }

    // Litres per day and herd.
    QHash<QPair<qint64, qint64>, double> litros;
    {
        auto rs = conn.open(QStringLiteral("select p.Fecha, d.Rodeo, sum(d.Litros) from Produccion_Lactea p "
                                           "inner join Detalle_Produccion_Lactea d on d.Id = p.Id "
                                           "where p.Fecha >= ? and p.Fecha < ? group by p.Fecha, d.Rodeo"),
                            rango, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QString rodeo = IsNull(rs->value(1)) ? QString() : CStr(rs->value(1));
            // Adds instead of assigning, because the query groups by the full Fecha value: two
            // milkings stored with different hours arrive as two rows but share one day here.
            litros[{fechaDe(rs->value(0)).toJulianDay(), qint64(Val(rodeo))}] += numero(rs->value(2));
        }
    }

    // Per pen and date: heads (each herd once, at its most), the herds, and
    // per feed its kilograms and dry matter.
    const auto linea = [](int corral, qint64 dia) { return (quint64(quint32(corral)) << 32) | quint64(dia); };
    // Found by pen number in the upper 32 bits and Julian day in the lower. A present-day Julian
    // day is about 2.46 million, so it does not reach the pen's half.
    struct Linea {
        std::map<qint64, double> cabezas;                 // per herd
        std::vector<std::pair<int, size_t>> alimentos;     // feed, index in acumulados
    };
    struct Acumulado {
        int corral, alimento;
        qint64 dia;
        double q = 0;
        std::optional<double> m;
    };
    std::unordered_map<quint64, Linea> lineas;
    std::vector<Acumulado> acumulados;
    for (auto it = viajesDe.cbegin(); it != viajesDe.cend(); ++it) {
        const auto dd = descargasDe.constFind(it.key());
        // A trip without unloads of the ticked herds adds nothing, not even an empty line.
        if (dd == descargasDe.cend()) continue;
        const auto cc = cargasDe.constFind(it.key());
        for (const Viaje& v : it.value()) {
            for (const Cabezas& h : dd->cabezas) {
                // try_emplace inserts the heads or finds those of an earlier trip, and the larger
                // figure stays: a herd read with 40 and then 42 heads on one day counts as 42.
                double& c = lineas[linea(h.corral, v.dia)].cabezas.try_emplace(h.rodeo, h.cabezas).first->second;
                if (h.cabezas > c) c = h.cabezas;
            }
            // Heads are recorded before this test, so a trip without loads still counts its
            // animals on a line that other trips feed. Without any load the line does not appear,
            // because the report is built from acumulados.
            if (cc == cargasDe.cend()) continue;
            for (const PorCorral& d : dd->kilos) {
                Linea& l = lineas[linea(d.corral, v.dia)];
                for (const Carga& k : *cc) {
                    auto a = std::find_if(l.alimentos.begin(), l.alimentos.end(),
                                          [&](const auto& x) { return x.first == k.alimento; });
                    if (a == l.alimentos.end()) {
                        a = l.alimentos.insert(l.alimentos.end(), {k.alimento, acumulados.size()});
                        acumulados.push_back({d.corral, k.alimento, v.dia, 0.0, std::nullopt});
                    }
                    // The reference is taken only after the possible push_back, which may move the
                    // vector's elements. For the same reason the line stores an index and not a
                    // pointer.
                    Acumulado& x = acumulados[a->second];
                    // The pen's share of the load: 600 kg of a feed in a trip of 1000 kg, of which
                    // the pen received 250 kg, gives 600 * 250 / 1000 = 150 kg.
                    x.q += k.kg * d.kg / v.kg;
                    if (k.ms && (!x.m || *k.ms > *x.m)) x.m = k.ms;
                }
            }
        }
    }

    // In pen, date and feed order, pens without one first.
    std::vector<int> ordenCorral(corrales.size());
    {
        std::vector<int> c(corrales.size());
        for (size_t k = 0; k < c.size(); ++k) c[k] = int(k);
        std::sort(c.begin(), c.end(), [&](int a, int b) {
            const QVariant &x = corrales[size_t(a)], &y = corrales[size_t(b)];
            // Null comes first, and the next test returns false when both are Null, as std::sort
            // needs when an element meets itself. Pens compare as numbers, so 2 precedes 10, and
            // equal numbers written differently fall back to their text.
            if (IsNull(x) != IsNull(y)) return IsNull(x);
            if (IsNull(x)) return false;
            const double nx = numero(x), ny = numero(y);
            if (nx != ny) return nx < ny;
            return CStr(x) < CStr(y);
        });
        // Turns the sorted list around, from position to pen into pen to position, so that the
        // larger sort below compares plain integers. If c is {2, 0, 1}, ordenCorral becomes {1, 2,
        // 0}.
        for (size_t k = 0; k < c.size(); ++k) ordenCorral[size_t(c[k])] = int(k);
    }
    std::vector<size_t> orden(acumulados.size());
    for (size_t k = 0; k < orden.size(); ++k) orden[k] = k;
    // Sorting makes the rows of one pen, and of one date within it, adjacent, which the grouping
    // loops below rely on. Each pen, day and feed occurs once, so there are no ties and the hash
    // order of the trips does not show in the sequence.
    std::sort(orden.begin(), orden.end(), [&](size_t a, size_t b) {
        const Acumulado &x = acumulados[a], &y = acumulados[b];
        if (x.corral != y.corral) return ordenCorral[size_t(x.corral)] < ordenCorral[size_t(y.corral)];
        if (x.dia != y.dia) return x.dia < y.dia;
        return alimentos[size_t(x.alimento)].clave < alimentos[size_t(y.alimento)].clave;
    });

    // Feed columns in order of first appearance.
    std::vector<int> columna(alimentos.size(), -1);
    for (const size_t k : orden) {
        const Acumulado& a = acumulados[k];
        const QString& nombre = alimentos[size_t(a.alimento)].nombre;
        if (columna[size_t(a.alimento)] >= 0) continue;
        // A Null name and an empty one share a column.
        const int ya = int(out.alimentos.indexOf(nombre));
        // Columns are numbered in report order, not in the order the loads were read, and each
        // feed is settled the first time it is met.
        columna[size_t(a.alimento)] = ya >= 0 ? ya : int(out.alimentos.size());
        if (ya < 0) out.alimentos << nombre;
    }
    const int n = int(out.alimentos.size());

    // One index serves the three nested loops and moves only in the innermost, at orden[i++]. Each
    // pass of the outer loops thus uses up at least one row, which guarantees the end.
    size_t i = 0;
    while (i < orden.size()) {
        const int corral = acumulados[orden[i]].corral;
        // Rows without a pen are not merged: each feed row becomes a group of its own with one
        // date line. The heads on it are still those of all the herds without a pen that day.
        const bool sinCorral = corral == corralNulo;
        CorralConsumo cc;
        cc.texto = sinCorral ? kNoProgramado : CStr(corrales[size_t(corral)]);
        // The date lines of this pen; a pen left empty is never merged.
        do {
            const qint64 dia = acumulados[orden[i]].dia;
            const Linea& ln = lineas[linea(corral, dia)];
            LineaConsumo l;
            l.fecha = QDate::fromJulianDay(dia);
            double b = 0;
            for (const auto& [r, cab] : ln.cabezas) {
                l.cabezas += cab;
                // A herd with no milking that day gives 0 litres but its heads still count, which
                // lowers the average. With 900 litres and 40 heads the line shows 22.5.
                b += litros.value({dia, r});
            }
            l.promedio = l.cabezas >= 1 ? planning::redondeo(b / l.cabezas, 1) : 0.0;
            // Every line gets a cell for each feed column, so the columns stay aligned; those not
            // filled below remain empty, not 0.
            l.alimentos.assign(size_t(n), std::nullopt);
            const double h = l.cabezas;
            // Rows of the same pen and date; a row without pen stands alone.
            for (;;) {
                const Acumulado& x = acumulados[orden[i++]];
                const double m = x.m.value_or(0.0);
                // Without heads the whole line keeps empty feed cells and 0 per head, even when
                // totals are asked for.
                if (x.q != 0 && h != 0) {
                    double celda = x.q;
                    // The two switches affect only the feed cells; kgTc and kgMs are per head in
                    // every case. With 150 kg, dry matter 0.5 and 50 heads the cell is 150, or 75
                    // as dry matter, or 3 and 1.5 per head, while kgTc gains 3 and kgMs 1.5.
                    if (materiaSeca) celda *= m;
                    if (!totales) celda /= h;
                    l.alimentos[size_t(columna[size_t(x.alimento)])] = celda;
                    l.kgTc += x.q / h;
                    l.kgMs += m * x.q / h;
                }
                // The bounds test comes before orden[i] is read, since i has already moved past
                // the row just used.
                if (sinCorral || i >= orden.size() || acumulados[orden[i]].dia != dia ||
                    acumulados[orden[i]].corral != corral)
                    break;
            }
            // A ratio of the sums, so each feed weighs by its kilograms: 1.5 of 3 kg gives 50.
            // Both this and the conversion stay empty when their divisor is 0.
            if (l.kgTc != 0) l.pctMs = l.kgMs / l.kgTc * 100;
            if (l.promedio != 0 && l.kgMs != 0) l.conversion = l.promedio / l.kgMs;
            cc.lineas.push_back(std::move(l));
        } while (!sinCorral && i < orden.size() && acumulados[orden[i]].corral == corral);
        out.corrales.push_back(std::move(cc));
    }
    return out;
}

// The first text is empty because the pen is not part of a date line. A line with fewer feeds than
// the requested columns is filled with empty texts.
QStringList textosLinea(const LineaConsumo& l, int alimentos) {
    QStringList t{QString(), Format(l.fecha, QStringLiteral("dd/mm/yyyy")), Format(l.cabezas, QStringLiteral("0")),
                  Format(l.promedio, QStringLiteral("0.0")), Format(l.kgTc, k1), Format(l.kgMs, k1),
                  l.pctMs ? Format(*l.pctMs, k1) + QStringLiteral(" %") : QString(),
                  l.conversion ? Format(*l.conversion, QStringLiteral("#,##0.000")) + QStringLiteral(" ") : QString()};
    for (int k = 0; k < alimentos; ++k) {
        const std::optional<double> v = k < int(l.alimentos.size()) ? l.alimentos[size_t(k)] : std::nullopt;
        t << (v ? Format(*v, k1) : QString());
    }
    return t;
}

QStringList leerRodeosConsumo(db::Connection& conn) {
    QStringList out;
    auto rs = conn.open(QStringLiteral("select distinct descripcion from lectura_descarga order by descripcion"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        if (!IsNull(rs->value(0))) out << CStr(rs->value(0));
    return out;
}

std::vector<std::pair<qint64, QString>> leerOperariosConsumo(db::Connection& conn) {
    std::vector<std::pair<qint64, QString>> out;
    QHash<qint64, QString> nombres;
    {
        auto rs = conn.open(QStringLiteral("select id_ope, Nom_ope from prescripcion_operarios"), {},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const qint64 id = rs->value(0).toLongLong();
            // The first row of a repeated id wins. A Null name is stored as an empty one, so
            // "Desconocido" appears only for ids that have no row at all.
            if (!nombres.contains(id)) nombres.insert(id, IsNull(rs->value(1)) ? QString() : CStr(rs->value(1)));
        }
    }
    auto rs = conn.open(QStringLiteral("select distinct operario from lectura_descarga order by operario"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        if (IsNull(rs->value(0))) continue;
        const qint64 id = rs->value(0).toLongLong();
        out.push_back({id, nombres.value(id, kDesconocido)});
    }
    return out;
}

std::unique_ptr<db::Recordset> tablaConsumo(const InformeConsumo& informe) {
    QStringList campos = columnasFijasConsumo();
    campos += informe.alimentos;
    std::vector<QVariantList> filas;
    for (const CorralConsumo& c : informe.corrales) {
        QVariantList cab;
        cab << c.texto;
        // Fills the pen's row to the full width, so it has a value, here Null, for every field.
        for (qsizetype k = 1; k < campos.size(); ++k) cab << QVariant();
        filas.push_back(cab);
        for (const LineaConsumo& l : c.lineas) {
            // Starts with Null under "Corral", as the pen stands in the row above. Unlike
            // textosLinea, the figures stay numbers and are rounded to the decimals shown there,
            // three for the conversion and one for the others.
            QVariantList f{QVariant(), Format(l.fecha, QStringLiteral("dd/mm/yyyy")), l.cabezas, l.promedio,
                           planning::redondeo(l.kgTc, 1), planning::redondeo(l.kgMs, 1),
                           l.pctMs ? QVariant(planning::redondeo(*l.pctMs, 1)) : QVariant(),
                           l.conversion ? QVariant(planning::redondeo(*l.conversion, 3)) : QVariant()};
            for (const auto& a : l.alimentos) f << (a ? QVariant(planning::redondeo(*a, 1)) : QVariant());
            filas.push_back(f);
        }
    }
    // The table takes over the rows, so it remains usable after the report is gone.
    return std::make_unique<TablaMemoria>(campos, std::move(filas));
}

}  // namespace pellavo::outflows
