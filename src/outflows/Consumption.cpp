#include "outflows/Consumption.h"

#include <QtCore/QHash>
#include <QtCore/QPair>
#include <cmath>
#include <map>

#include "core/db/Connection.h"
#include "core/db/RecordsetBase.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "trips/planning/TripCalc.h"

namespace pellavo::outflows {

namespace {

bool nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }
double numero(const QVariant& v) { return nulo(v) ? 0.0 : CDbl(v); }
QDate fechaDe(const QVariant& v) {
    if (nulo(v)) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return CDate(v).date();
}
QVariant inicio(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

const QString k1 = QStringLiteral("#,##0.0");

// The shared part of the queries: trips of the range joined to the ticked
// herds' unloads, with the operator when one is chosen.
QString filtroDescargas(const FiltroConsumo& f, db::Params& p) {
    QString marcas;
    for (qsizetype i = 0; i < f.rodeos.size(); ++i) {
        marcas += i ? QStringLiteral(", ?") : QStringLiteral("?");
    }
    QString sql = QStringLiteral(" v.fecha >= ? and v.fecha < ? and d.descripcion in (") + marcas + QLatin1Char(')');
    p << inicio(f.desde) << inicio(f.hasta.addDays(1));
    for (const QString& r : f.rodeos) p << r;
    if (f.operario != 0) {
        sql += QStringLiteral(" and d.Operario = ?");
        p << f.operario;
    }
    return sql;
}

// The trips of the range lead the joins (SQLite keeps the order of a cross
// join), so a short range reads only its own trips' lines.

// A date line's key: the pen (Null apart) and the day.
using Clave = QPair<QString, QDate>;

class TablaMemoria final : public db::RecordsetBase {
public:
    TablaMemoria(QStringList campos, std::vector<QVariantList> filas) : m_filas(std::move(filas)) {
        m_fieldNames = std::move(campos);
    }
    bool isOpen() const override { return m_abierta; }
    void close() override { m_abierta = false; }
    bool eof() const override { return m_pos >= qint64(m_filas.size()); }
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

    // Heads per pen, date and herd (each herd once), and the herds of each line.
    QHash<Clave, double> cabezas;
    QHash<Clave, QList<qint64>> rodeosDe;
    {
        db::Params p;
        const QString w = filtroDescargas(f, p);
        auto rs = conn.open("select d.Corral, v.fecha, d.id_rodeo, max(d.Cabezas) from lectura_viajes v "
                            "cross join lectura_descarga d where d.id_viaje = v.id and v.kg_tot_" + kg + " <> 0 and" + w +
                                " group by d.Corral, v.fecha, d.id_rodeo",
                            p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const Clave c(nulo(rs->value(0)) ? QString() : CStr(rs->value(0)), fechaDe(rs->value(1)));
            cabezas[c] += numero(rs->value(3));
            rodeosDe[c].append(rs->value(2).toLongLong());
        }
    }
    // Litres per day and herd.
    QHash<QPair<QDate, qint64>, double> litros;
    {
        auto rs = conn.open(QStringLiteral("select p.Fecha, d.Rodeo, sum(d.Litros) from Produccion_Lactea p "
                                           "inner join Detalle_Produccion_Lactea d on d.Id = p.Id "
                                           "where p.Fecha >= ? and p.Fecha < ? group by p.Fecha, d.Rodeo"),
                            {inicio(f.desde), inicio(f.hasta.addDays(1))}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            const QString rodeo = nulo(rs->value(1)) ? QString() : CStr(rs->value(1));
            litros[{fechaDe(rs->value(0)), qint64(Val(rodeo))}] += numero(rs->value(2));
        }
    }

    // The feeds' kilograms per pen and date, in pen and date order.
    db::Params p;
    const QString w = filtroDescargas(f, p);
    auto rs = conn.open("select d.Corral, v.fecha, c.Descripcion, sum(c.Kg_" + kg + " * d.Kg_" + kg + " / v.kg_tot_" +
                            kg + "), max(a.ms) from lectura_viajes v "
                                 "cross join lectura_descarga d cross join lectura_carga c "
                                 "left join alimentos a on a.id = c.id_alim "
                                 "where d.id_viaje = v.id and c.id_viaje = v.id and v.kg_tot_" +
                            kg + " <> 0 and" + w +
                            " group by d.Corral, v.fecha, c.Descripcion order by d.Corral, v.fecha",
                        p, db::LockType::ReadOnly);
    struct Fila {
        QVariant corral;
        QDate fecha;
        QString alimento;
        double q, m;
    };
    std::vector<Fila> filas;
    QHash<QString, int> columna;
    for (; !rs->eof(); rs->moveNext()) {
        Fila x{rs->value(0), fechaDe(rs->value(1)), nulo(rs->value(2)) ? QString() : CStr(rs->value(2)),
               numero(rs->value(3)), numero(rs->value(4))};
        if (!columna.contains(x.alimento)) {
            columna.insert(x.alimento, int(out.alimentos.size()));
            out.alimentos << x.alimento;
        }
        filas.push_back(std::move(x));
    }
    const int n = int(out.alimentos.size());

    size_t i = 0;
    while (i < filas.size()) {
        const bool sinCorral = nulo(filas[i].corral);
        const QString corral = sinCorral ? QString() : CStr(filas[i].corral);
        CorralConsumo cc;
        cc.texto = sinCorral ? kNoProgramado : corral;
        // The date lines of this pen; a pen left empty is never merged.
        do {
            const QDate fecha = filas[i].fecha;
            const Clave clave(corral, fecha);
            LineaConsumo l;
            l.fecha = fecha;
            l.cabezas = cabezas.value(clave);
            double b = 0;
            for (const qint64 r : rodeosDe.value(clave)) b += litros.value({fecha, r});
            l.promedio = l.cabezas >= 1 ? planning::redondeo(b / l.cabezas, 1) : 0.0;
            l.alimentos.assign(size_t(n), std::nullopt);
            const double h = l.cabezas;
            // Rows of the same pen and date; a row without pen stands alone.
            for (;;) {
                const Fila& x = filas[i++];
                if (x.q != 0 && h != 0) {
                    double celda = x.q;
                    if (materiaSeca) celda *= x.m;
                    if (!totales) celda /= h;
                    l.alimentos[size_t(columna.value(x.alimento))] = celda;
                    l.kgTc += x.q / h;
                    l.kgMs += x.m * x.q / h;
                }
                if (sinCorral || i >= filas.size() || filas[i].fecha != fecha || nulo(filas[i].corral) ||
                    CStr(filas[i].corral) != corral)
                    break;
            }
            if (l.kgTc != 0) l.pctMs = l.kgMs / l.kgTc * 100;
            if (l.promedio != 0 && l.kgMs != 0) l.conversion = l.promedio / l.kgMs;
            cc.lineas.push_back(std::move(l));
        } while (!sinCorral && i < filas.size() && !nulo(filas[i].corral) && CStr(filas[i].corral) == corral);
        out.corrales.push_back(std::move(cc));
    }
    return out;
}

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
        if (!nulo(rs->value(0))) out << CStr(rs->value(0));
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
            if (!nombres.contains(id)) nombres.insert(id, nulo(rs->value(1)) ? QString() : CStr(rs->value(1)));
        }
    }
    auto rs = conn.open(QStringLiteral("select distinct operario from lectura_descarga order by operario"), {},
                        db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        if (nulo(rs->value(0))) continue;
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
        for (qsizetype k = 1; k < campos.size(); ++k) cab << QVariant();
        filas.push_back(cab);
        for (const LineaConsumo& l : c.lineas) {
            QVariantList f{QVariant(), Format(l.fecha, QStringLiteral("dd/mm/yyyy")), l.cabezas, l.promedio,
                           planning::redondeo(l.kgTc, 1), planning::redondeo(l.kgMs, 1),
                           l.pctMs ? QVariant(planning::redondeo(*l.pctMs, 1)) : QVariant(),
                           l.conversion ? QVariant(planning::redondeo(*l.conversion, 3)) : QVariant()};
            for (const auto& a : l.alimentos) f << (a ? QVariant(planning::redondeo(*a, 1)) : QVariant());
            filas.push_back(f);
        }
    }
    return std::make_unique<TablaMemoria>(campos, std::move(filas));
}

}  // namespace pellavo::outflows
