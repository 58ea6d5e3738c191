// A company database on each engine for the report designer tests: one per
// suite and engine, the report tables emptied before each test, message
// boxes scripted, Conexion_Principal set to it.
#pragma once
#include "feeds/FeedsDb.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportDefinition.h"

namespace pellavo::test {

class ReportsDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                              "detalle_reporte_totaliza", "reportes"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
    }
    void TearDown() override { G().Conexion_Principal.reset(); }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }
    int count(const QString& table, qint64 id) {
        return m_conn->scalar(QStringLiteral("select count(*) from ") + table + QStringLiteral(" where id = ?"), {id})
            .toInt();
    }
    int count(const QString& table) {
        return m_conn->scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }
    // A report's rows of the four detail tables without its id and the
    // generated order, as text, sorted: equal for a copy, and what a save
    // wrote, to compare before and after.
    QStringList detail(qint64 id) {
        QStringList out;
        for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                              "detalle_reporte_totaliza"}) {
            auto rs = conn().open(QStringLiteral("select * from %1 where id = ?").arg(t), {id}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                QStringList v;
                for (int i = 1; i < rs->fieldCount(); ++i)
                    if (rs->fieldName(i).compare("orden", Qt::CaseInsensitive) != 0)
                        v << (rs->value(i).isNull() ? "<null>" : rs->value(i).toString());
                out << QString(t) + ": " + v.join('|');
            }
        }
        out.sort();
        return out;
    }

    // A definition with options 0 and 2: filters, drill-down, chart, grouping
    // and totals on option 0; only a name and SQL on option 2.
    static reports::ReportDefinition sample(const QString& nombre = QStringLiteral("Consumo por alimento")) {
        using namespace reports;
        ReportDefinition d;
        d.nombre = nombre;
        d.icono = 7;
        Opcion& o = d.opciones[0];
        o.nombre = QStringLiteral("Por mes");
        o.sql = QStringLiteral("select descripcion as Alimento, 1 as 'Kilos', 2 as '~Clave'\r\n"
                               "-- comentario\r\nfrom alimentos where fecha >= #01/01/2024#");
        o.subSql = QStringLiteral("select * from alimentos");
        o.filtros = {{"Desde", "Fecha", "#01/01/2024#", ""}, {"", "", "", ""}, {"Alimento", "Texto", "05", "select 1"}};
        o.tipoGrafico = QStringLiteral("Barras");
        o.ejeX = QStringLiteral("Alimento");
        listarColumnas(o, {"Alimento", "Kilos'", "~Clave"});
        o.columnas[0].seleccion = true;
        o.columnas[0].calculo = QStringLiteral("Suma");
        o.agrupar = true;
        o.grupos[0].agrupa = true;
        o.grupos[2].operacion = QStringLiteral("Promedia");
        Opcion& o2 = d.opciones[2];
        o2.nombre = QStringLiteral("Tercera");
        o2.sql = QStringLiteral("select 1 as Uno");
        return d;
    }
    // Lists the columns of the sample's statements by their text.
    static QStringList columnas(const QString& sql) {
        if (sql.startsWith(QLatin1String("select descripcion"))) return {"Alimento", "Kilos'", "~Clave"};
        if (sql == QLatin1String("select 1 as Uno")) return {"Uno"};
        raise(err::AdoSyntax, QStringLiteral("Error de sintaxis"));
    }
    reports::ReportDefinition load(qint64 id) {
        const QVariant nombre = scalar(QStringLiteral("select Nombre from reportes where Id = ?"), {id});
        const int icono = scalar(QStringLiteral("select Icono from reportes where Id = ?"), {id}).toInt();
        return reports::cargarReporte(conn(), id, nombre.toString(), icono, &columnas);
    }

    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
