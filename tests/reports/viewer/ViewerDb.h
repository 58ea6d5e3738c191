// A company database on each engine for the report window tests, with the
// small tables the fixture reports read and a way to store definitions:
// one database per suite and engine, the report tables and the sample rows
// written again before each test, message boxes scripted, the program
// folder a temporary one.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QDate>
#include <map>

#include "../../feeds/FeedsDb.h"
#include "core/Globals.h"
#include "core/vb/Format.h"

namespace pellavo::test {

// One option row of detalle_reporte.
struct OpcionFixture {
    // This number goes into the text column Opcion through QString::number, unless opcionTexto
    // holds a value, which then takes its place.
    int opcion = 0;
    QString nombre;
    QVariant sql;
    struct F {
        QString nombre, tipo, reemplazo, sql;
    };
    // The position decides the column numbers: entry 0 fills Filtro1, Tipo1, reemplazo1 and SQL1.
    std::vector<F> filtros;  // slots 1.. in order
    QString subSql;
    QVariant opcionTexto;  // stored Opcion when not the number
};

// Each test has its own fixture object, but the databases live in a static map behind databases(),
// keyed by engine. SetUp borrows the connection for the engine of the parameter, and the helpers
// below write report definitions through it. A definition lasts until the next SetUp empties the
// tables.
class ViewerDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // Suites derived from this class share the one map, so emptying it here makes the next suite
    // create its own databases.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // The reference matters: operator[] puts a null pointer in the map on first use, and the
        // assignment below must fill that very entry for later tests to find.
        auto& slot = databases()[GetParam()];
        // The rv_ tables outlive a test, so creating them belongs to the first use only; a second
        // "create table" on the same database would fail.
        if (!slot) {
            slot = CompanyDb::create(GetParam());
            auto& c = *slot->conn;
            c.execute(QStringLiteral("create table rv_cargas (id integer primary key, fecha date, receta varchar(30), "
                                     "alimento varchar(30), kilos double, sugerido double)"));
            c.execute(QStringLiteral("create table rv_tot (id integer primary key, a varchar(10), k double, "
                                     "p double, d double)"));
            c.execute(QStringLiteral("create table rv_merge (orden integer primary key, g varchar(10), v double)"));
        }
        m_conn = slot->conn;
        // Has to match the engine of the connection just taken, because code under test reads the
        // kind from global state and not from the connection.
        setConnectionKind(GetParam() == db::Engine::Sqlite ? QStringLiteral("Acces") : QStringLiteral("Mysql"));
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().Fecha_Datos_Reales = QDate(2024, 1, 5);
        // The rows go but the tables stay. Without this the fixed ids below would collide with the
        // primary keys left by the previous test.
        for (const char* t : {"detalle_reporte", "detalle_reporte_grafico", "detalle_reporte_agrupa",
                              "detalle_reporte_totaliza", "reportes", "rv_cargas", "rv_tot", "rv_merge"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        // The figures are chosen to be told apart. R1 has loads 1, 2 and 4 in January: 150 kilos
        // on the 1st (100 + 50) and 80 on the 3rd, 230 in all.
        carga(1, QDate(2024, 1, 1), "R1", "Maiz", 100, 110);
        carga(2, QDate(2024, 1, 1), "R1", "Silo", 50, 40);
        carga(3, QDate(2024, 1, 2), "R2", "Maiz", 30, 30);
        carga(4, QDate(2024, 1, 3), "R1", "Maiz", 80, 90);
        // The apostrophe in the recipe name is there for code that puts a chosen value into SQL
        // text.
        carga(5, QDate(2024, 1, 3), "O'Neil", "Heno", 7, 7);
        // This recipe has the same name as the literal 'columna0' in the drill-down query of
        // consumoDiario().
        carga(6, QDate(2024, 1, 4), "columna0", "Heno", 3, 2);
        // Lies outside the January range of the stored queries; its 999 kilos would stand out in
        // any total that lost the date condition.
        carga(7, QDate(2024, 2, 1), "R1", "Maiz", 999, 999);
        m_conn->execute(QStringLiteral("insert into rv_tot values (1, 'x', 10, 10, 10)"));
        // The nulls separate "no value" from zero: k adds up to 12.5, while p averages 15 over its
        // two values but would give 10 over three rows.
        m_conn->execute(QStringLiteral("insert into rv_tot values (2, 'y', null, 20, 20)"));
        m_conn->execute(QStringLiteral("insert into rv_tot values (3, 'z', 2.5, null, null)"));
        int o = 0;
        // A returns after B, so merging equal neighbours differs from merging equal values: the
        // first gives A 3, B 5, A 3, the second A 6, B 5. Only the first element spells out
        // std::pair, which fixes the type of the list.
        for (auto [g, v] : {std::pair{"A", 1.0}, {"A", 2.0}, {"B", 5.0}, {"A", 3.0}})
            m_conn->execute(QStringLiteral("insert into rv_merge values (?, ?, ?)"), {++o, QString::fromLatin1(g), v});
    }
    // Drops only the global reference to the connection; the map keeps the database open for the
    // next test. Kind and separator go back to fixed values whichever engine ran.
    void TearDown() override {
        G().Conexion_Principal.reset();
        setConnectionKind(QStringLiteral("Acces"));
        G().Separador_Decimal = QStringLiteral(",");
    }

    // Values are bound as parameters, so a name such as O'Neil needs no escaping.
    void carga(int id, QDate fecha, const char* receta, const char* alimento, double kilos, double sugerido) {
        m_conn->execute(QStringLiteral("insert into rv_cargas values (?, ?, ?, ?, ?, ?)"),
                        {id, fecha, QString::fromUtf8(receta), QString::fromUtf8(alimento), kilos, sugerido});
    }

    // A date literal of the engine in use, as the designer leaves it in SQL.
    static QString fecha(QDate d) {
        // Delimiter and format are read at each call, so the text is right only while the
        // connection kind set in SetUp holds.
        return G().Delimitador_Fecha + Format(d, G().Formato_Fecha) + G().Delimitador_Fecha;
    }

    // Stores the report row first, because the option rows need its id, then one detalle_reporte
    // row per option. Returns the id that grafico(), agrupa() and totaliza() take.
    qint64 reporte(const QString& nombre, const std::vector<OpcionFixture>& opciones, const QVariant& hijo = {}) {
        // Without a hijo a null typed as LongLong is bound, so the parameter still carries an
        // integer type.
        m_conn->execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, '3', ?)"),
                        {nombre, hijo.isValid() ? hijo : QVariant(QMetaType(QMetaType::LongLong))});
        // Reads the id back by name in SQL both engines accept; max picks the newest when a test
        // stores the same name twice.
        const qint64 id =
            m_conn->scalar(QStringLiteral("select max(Id) from reportes where Nombre = ?"), {nombre}).toLongLong();
        for (const OpcionFixture& o : opciones) {
            // Column names and parameters grow side by side and must stay in the same order. With
            // three filters there are 4 + 12 + 1 = 17 of each.
            QStringList cols{"id", "Opcion", "Nombre", "SQLdb"};
            db::Params p{id, o.opcionTexto.isValid() ? o.opcionTexto : QVariant(QString::number(o.opcion)), o.nombre,
                         o.sql};
            for (size_t f = 0; f < o.filtros.size(); ++f) {
                // Filter columns count from 1, the vector from 0.
                const QString k = QString::number(f + 1);
                cols << QStringLiteral("Filtro") + k << QStringLiteral("Tipo") + k << QStringLiteral("reemplazo") + k
                     << QStringLiteral("SQL") + k;
                p.push_back(o.filtros[f].nombre);
                p.push_back(o.filtros[f].tipo);
                p.push_back(o.filtros[f].reemplazo);
                p.push_back(o.filtros[f].sql);
            }
            cols << QStringLiteral("subSqlDb");
            p.push_back(o.subSql);
            // The placeholders are counted from cols, so a column added without its parameter
            // breaks the statement. Binding also lets the stored SQL contain quotes.
            m_conn->execute(QStringLiteral("insert into detalle_reporte (") + cols.join(u',') +
                                QStringLiteral(") values (") +
                                QStringList(cols.size(), QStringLiteral("?")).join(u',') + u')',
                            p);
        }
        return id;
    }
    void grafico(qint64 id, int opcion, const QString& tipo, const QString& eje, const QString& campo) {
        // No column list here, so the values depend on the column order of the table.
        m_conn->execute(QStringLiteral("insert into detalle_reporte_grafico values (?, ?, ?, ?, ?)"),
                        {id, opcion, tipo, eje, campo});
    }
    void agrupa(qint64 id, int opcion, const QString& campo, const QString& operacion) {
        m_conn->execute(
            QStringLiteral("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) values (?, ?, ?, ?)"),
            {id, opcion, campo, operacion});
    }
    void totaliza(qint64 id, int opcion, int idCampo, const QString& campo, const QString& operacion) {
        // Positional as well: idCampo comes third, before the field name.
        m_conn->execute(QStringLiteral("insert into detalle_reporte_totaliza values (?, ?, ?, ?, ?)"),
                        {id, opcion, idCampo, campo, operacion});
    }

    // "Consumo diario": option 0 per day with a date, a text and a numeric
    // filter, a stored equation and chart settings; option 1 per recipe with
    // a drill-down to the loads. The option buttons' names: "Por dia",
    // "Por receta".
    qint64 consumoDiario() {
        OpcionFixture dia;
        dia.nombre = QStringLiteral("Por dia");
        // Over the sample rows this yields two days: 1 January with 150, 150, 75, 0 and key 1, and
        // 3 January with 80, 90, 80, -10 and key 4.
        dia.sql = QString(QStringLiteral("select fecha as Fecha, sum(kilos) as [Kilos'], sum(sugerido) as [Sugerido'], "
                                 "avg(kilos) as [Prom^], sum(kilos) - sum(sugerido) as [~Dif'], min(id) as [~Clave] "
                                 "from rv_cargas where fecha between ") +
                  fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") + fecha(QDate(2024, 1, 31)) +
                  QStringLiteral(" and receta like 'R1' and kilos > 0 group by fecha order by fecha"));
        // The third text of each filter occurs word for word in dia.sql; change one and the other
        // has to follow. The query of the numeric filter finds no rows, since the sample ids start
        // at 1.
        dia.filtros = {
            {"Fecha", "Fecha",
             QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") +
                 fecha(QDate(2024, 1, 31)),
             ""},
            {"Receta", "Texto", "receta like 'R1'", "select distinct receta from rv_cargas order by receta"},
            {"Kilos mayor a", "Numerico", "kilos > 0", "select kilos from rv_cargas where id < 0"},
        };
        OpcionFixture receta;
        receta.opcion = 1;
        receta.nombre = QStringLiteral("Por receta");
        // January gives R1 230, R2 30, O'Neil 7 and columna0 3.
        receta.sql = QString(QStringLiteral("select receta as Receta, sum(kilos) as [Kilos'] from rv_cargas where fecha "
                                    "between ") +
                     fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") + fecha(QDate(2024, 1, 31)) +
                     QStringLiteral(" group by receta order by receta"));
        receta.filtros = {{"Fecha", "Fecha",
                           QStringLiteral("fecha between ") + fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") +
                               fecha(QDate(2024, 1, 31)),
                           ""}};
        // Run as stored, this finds load 6 alone (Heno, 3 kilos).
        receta.subSql = QStringLiteral("select alimento as Alimento, kilos as Kilos from rv_cargas where receta = "
                                       "'columna0' and fecha between ") +
                        fecha(QDate(2024, 1, 1)) + QStringLiteral(" and ") + fecha(QDate(2024, 1, 31)) +
                        QStringLiteral(" order by id");
        const qint64 id = reporte(QStringLiteral("Consumo diario"), {dia, receta});
        // The field is the column alias with its closing mark but without the brackets.
        grafico(id, 0, QStringLiteral("Barras"), QStringLiteral("Y"), QStringLiteral("Kilos'"));
        grafico(id, 0, QStringLiteral("Barras"), QStringLiteral("Y"), QStringLiteral("Prom^"));
        // The numbers 1, 2 and 4 are the positions of these columns in dia.sql counted from 0,
        // where Fecha is 0; moving a column there means renumbering here.
        totaliza(id, 0, 1, QStringLiteral("Kilos'"), QString());
        totaliza(id, 0, 2, QStringLiteral("Sugerido'"), QStringLiteral("(1)/(2)*100"));
        totaliza(id, 0, 4, QStringLiteral("~Dif'"), QStringLiteral("Promedia"));
        totaliza(id, 1, 1, QStringLiteral("Kilos'"), QStringLiteral("(1)*2"));
        return id;
    }

    // "Totales": a sum, an average and a per-day average column.
    qint64 totales() {
        OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        o.sql = QStringLiteral("select a as Nombre, k as [Kg'], p as [Prom^], d as [Por-Dia^] from rv_tot order by id");
        return reporte(QStringLiteral("Totales"), {o});
    }

    // "Mezcla": grouping entries, the first column groups, the second sums,
    // the third averages.
    qint64 mezcla() {
        OpcionFixture o;
        o.nombre = QStringLiteral("Unica");
        // The same figure is selected twice so that one set of rows shows both operations: A has
        // 1, 2 and 3, thus sum 6 and average 2.
        o.sql = QStringLiteral("select g as G, v as [V'], v as [P^] from rv_merge order by orden");
        const qint64 id = reporte(QStringLiteral("Mezcla"), {o});
        // Each entry finds its column by alias, so these texts must equal the ones in the query
        // above.
        agrupa(id, 0, QStringLiteral("G"), QStringLiteral("agrupa"));
        agrupa(id, 0, QStringLiteral("V'"), QStringLiteral("Suma"));
        agrupa(id, 0, QStringLiteral("P^"), QStringLiteral("Promedia"));
        return id;
    }

    // Where another desk (test::ChildProcess) finds this company: its file,
    // or "mysql:" and its schema (test::openDesksCompany).
    QString donde() const {
        // at() throws when no database exists for the engine, where operator[] would add a null
        // entry to be dereferenced.
        const CompanyDb& c = *databases().at(GetParam());
        return c.dir ? c.dir->filePath(QStringLiteral("empresa.mdb"))
                     : QStringLiteral("mysql:") + c.schema->params().database;
    }

    // The table name is joined into the statement, so it must be a plain identifier.
    qint64 count(const QString& table) {
        return m_conn->scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
    }

    // Members are destroyed in reverse order, so the connection reference is released before the
    // scripted messages and the program folder go.
    ProgramDir m_dir;
    ui::ScopedScriptedMessages m_msgs;
    std::shared_ptr<db::Connection> m_conn;

private:
    // A static inside the function is built on first use, which keeps it independent of the order
    // in which other globals start.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
