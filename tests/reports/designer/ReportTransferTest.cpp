#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
#include "reports/designer/ReportCopy.h"
#include "reports/designer/ReportTextFile.h"
#include "reports/designer/ReportsDb.h"

using namespace pellavo;
using namespace pellavo::reports;

namespace {

class ReportTransfer : public test::ReportsDbTest {
protected:
    qint64 saved(ReportDefinition d, ModoEdicion modo = ModoEdicion::Agregar, qint64 padre = 0) {
        EXPECT_EQ(guardarReporte(conn(), d, modo, padre), Guardado::Guardado);
        return d.id;
    }
    QStringList grupos(qint64 id) {
        QStringList g;
        auto a = conn().open("select campo from detalle_reporte_agrupa where id = ? order by orden", {id},
                             db::LockType::ReadOnly);
        for (; !a->eof(); a->moveNext()) g << a->value(0).toString();
        return g;
    }
    QString path(const QString& name) { return m_dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList names() {
        QStringList n;
        auto rs = conn().open("select Nombre from reportes order by Id", {}, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) n << rs->value(0).toString();
        return n;
    }
    QVariant option(const QString& nombre, int k, const QString& column) {
        return scalar("select d." + column + " from detalle_reporte d join reportes r on r.Id = d.id "
                      "where r.Nombre = ? and d.Opcion = ?",
                      {nombre, QString::number(k)});
    }

    QTemporaryDir m_dir;
};

}  // namespace

// A copy takes every detail row (grouping in its order, drill-down SQL)
// under a new id, as a child of the chosen report or at the top, without
// the marked report's children; each paste gives a new copy.
TEST_P(ReportTransfer, PasteCopiesTheWholeDefinition) {
    const qint64 padre = saved(sample("Padre"));
    const qint64 marcado = saved(sample("Marcado"), ModoEdicion::Sub, padre);
    saved(sample("Nieto"), ModoEdicion::Sub, marcado);
    const int antes = count("reportes");

    const qint64 bajo = pegarReporte(conn(), marcado, padre);
    const qint64 nuevo = pegarReporte(conn(), marcado, 0);
    EXPECT_GT(bajo, marcado);
    EXPECT_GT(nuevo, bajo);
    EXPECT_EQ(count("reportes"), antes + 2);
    EXPECT_EQ(scalar("select Hijo from reportes where Id = ?", {bajo}).toLongLong(), padre);
    EXPECT_TRUE(scalar("select Hijo from reportes where Id = ?", {nuevo}).isNull());
    EXPECT_EQ(scalar("select Nombre from reportes where Id = ?", {nuevo}).toString(), "Marcado");
    EXPECT_EQ(scalar("select count(*) from reportes where Hijo = ?", {nuevo}).toInt(), 0);
    EXPECT_EQ(detail(nuevo), detail(marcado));
    EXPECT_EQ(detail(bajo).size(), 2 + 2 + 3 + 2);
    EXPECT_EQ(grupos(nuevo), QStringList({"Alimento", "Kilos'", "~Clave"}));
    EXPECT_EQ(option("Marcado", 0, "subSqlDb").toString(), "select * from alimentos");
}

// A marked report deleted since gives 0 and adds nothing; a paste that
// fails part way leaves no row of the copy.
TEST_P(ReportTransfer, PasteOfMissingOrFailingAddsNothing) {
    const qint64 id = saved(sample());
    EXPECT_EQ(pegarReporte(conn(), id + 1000, 0), 0);
    EXPECT_EQ(count("reportes"), 1);
    conn().execute("alter table detalle_reporte_totaliza rename to detalle_reporte_totaliza_x");
    EXPECT_THROW(pegarReporte(conn(), id, 0), VbError);
    conn().execute("alter table detalle_reporte_totaliza_x rename to detalle_reporte_totaliza");
    EXPECT_EQ(count("reportes"), 1);
    EXPECT_EQ(count("detalle_reporte"), 2);
    EXPECT_EQ(conn().transactionLevel(), 0);
}

// Two reports out and back in: the file is Windows-1252 with CR LF, starts
// with a line end and has none at the end; a SQL on several lines with a
// "--" comment comes back as typed, a filter after an unnamed one takes
// the first place, every imported report gets three options.
TEST_P(ReportTransfer, ExportAndImportRoundTrip) {
    const qint64 a = saved(sample("Consumo del año"));
    ReportDefinition b = sample("Stock");
    b.opciones[1].sql = "select 2";
    const qint64 idB = saved(b);
    conn().execute("update reportes set Icono = '3' where Id = ?", {idB});

    const Exportacion e = exportarReportes(conn(), {a, idB, idB + 50}, path("r.txt"));
    ASSERT_TRUE(e.escrito);
    const QByteArray bytes = read("r.txt");
    EXPECT_TRUE(bytes.startsWith("\r\nReporte: Consumo del a\xF1o\r\nIcono: 7\r\nOpcion: 0\r\nNombre: Por mes\r\nSql: "));
    EXPECT_TRUE(bytes.endsWith("\r\nSql: select 1 as Uno"));
    EXPECT_TRUE(bytes.contains("\r\nF0 Nom: Desde\r\nF0 Tipo: Fecha\r\nF0 Remp: #01/01/2024#\r\nF0 Sql: \r\nF2 Nom: "));
    EXPECT_FALSE(bytes.contains("F1 Nom"));

    conn().execute("delete from reportes");
    const Importacion i = importarReportes(conn(), path("r.txt"));
    EXPECT_TRUE(i.completa) << i.mensaje().toStdString();
    ASSERT_EQ(i.ids.size(), 2);
    EXPECT_EQ(names(), QStringList({"Consumo del año", "Stock"}));
    EXPECT_EQ(option("Consumo del año", 0, "SQLdb").toString(), sample().opciones[0].sql);
    EXPECT_EQ(option("Consumo del año", 0, "Filtro2").toString(), "Alimento");
    EXPECT_EQ(option("Consumo del año", 0, "reemplazo2").toString(), "05");
    EXPECT_EQ(option("Consumo del año", 0, "Filtro3").toString(), "");
    EXPECT_EQ(option("Consumo del año", 1, "SQLdb").toString(), "");
    EXPECT_EQ(option("Stock", 1, "SQLdb").toString(), "select 2");
    EXPECT_EQ(scalar("select Icono from reportes where Nombre = 'Stock'").toString(), "3");
    EXPECT_EQ(count("detalle_reporte"), 6);
    EXPECT_EQ(count("detalle_reporte_grafico") + count("detalle_reporte_totaliza"), 0);
}

// A character the code page lacks refuses the export, names the report and
// leaves an earlier file as it was.
TEST_P(ReportTransfer, ExportRefusesWhatTheCodePageCannotHold) {
    const qint64 a = saved(sample("Bueno €"));
    const qint64 b = saved(sample("Malo ✓"));
    write("r.txt", "anterior");
    const Exportacion e = exportarReportes(conn(), {a, b}, path("r.txt"));
    EXPECT_FALSE(e.escrito);
    EXPECT_EQ(e.reporte, "Malo ✓");
    EXPECT_TRUE(e.mensaje().contains("\"Malo ✓\"")) << e.mensaje().toStdString();
    EXPECT_EQ(read("r.txt"), "anterior");
    ASSERT_TRUE(exportarReportes(conn(), {a}, path("r.txt")).escrito);
    EXPECT_TRUE(read("r.txt").startsWith("\r\nReporte: Bueno \x80\r\n"));
    ASSERT_TRUE(exportarReportes(conn(), {}, path("vacio.txt")).escrito);
    EXPECT_EQ(read("vacio.txt"), "");
}

PELLAVO_BOTH_ENGINES(ReportTransfer);

namespace {

struct BadFile {
    const char* name;
    QByteArray bytes;
    QStringList saved;     // reports stored, in order
    const char* stoppedAt;  // nullptr: read to the end
    int error;
};

QByteArray opt(int k, const QByteArray& sql, int filtros = 0) {
    QByteArray s = "\r\nOpcion: " + QByteArray::number(k) + "\r\nNombre: op\r\nSql: " + sql;
    for (int f = 0; f < filtros; ++f) {
        const QByteArray t = "\r\nF" + QByteArray::number(f);
        s += t + " Nom: f" + QByteArray::number(f + 1) + t + " Tipo: Texto" + t + " Remp: 'x'" + t + " Sql: select 1";
    }
    return s;
}

const QByteArray kA = "\r\nReporte: A\r\nIcono: 2" + opt(0, "select 1");
// A line as long as a report's text may be.
const qsizetype kLargo = db::kLongestReportText;

}  // namespace

// Malformed files: the reports before the failing one are stored, the
// failing one is not, the message names it; what the format allows is read.
TEST_P(ReportTransfer, ImportOfMalformedFiles) {
    const std::vector<BadFile> cases = {
        {"null icon", kA + "\r\nReporte: B\r\nIcono: " + opt(0, "select 2"), {"A"}, "B", err::TypeMismatch},
        {"option 3", kA + "\r\nReporte: B\r\nIcono: 1" + opt(3, "select 2"), {"A"}, "B", err::SubscriptOutOfRange},
        {"letters as icon", "\r\nReporte: B\r\nIcono: x1" + opt(0, "select 2"), {}, "B", err::TypeMismatch},
        {"bad CP1252 byte", kA + "\r\nReporte: B\r\nIcono: 1" + opt(0, "select '\x81'"), {"A"}, "B", 5},
        {"truncated", kA + "\r\nReporte: B\r\nIcono: 1\r\nOpcion: 0\r\nNombre: op", {"A"}, "B",
         err::InputPastEndOfFile},
        {"truncated filter", kA + "\r\nReporte: B" + opt(0, "select 2") + "\r\nF0 Nom: f\r\nF0 Tipo: Texto", {"A"},
         "B", err::InputPastEndOfFile},
        {"name without blank", kA + "\r\nReporte: B\r\nOpcion: 0\r\nNombre:\r\nSql: x", {"A"}, "B", 5},
        {"1001 cells", kA + "\r\nReporte: B" + opt(0, "select 2", 250), {"A"}, "B", err::SubscriptOutOfRange},
        {"nameless report", "\r\nReporte: " + opt(1, "select 9") + kA, {"A"}, nullptr, 0},
        {"lone CR", QByteArray(kA + "\r\nReporte: B" + opt(1, "select 2")).replace("\r\n", "\r"), {"A", "B"},
         nullptr, 0},
        {"options without filters", "\r\nReporte: C" + opt(0, "select 1\r\nfrom t") + opt(2, "select 2"), {"C"},
         nullptr, 0},
        {"eleven filters", "\r\nReporte: D" + opt(0, "select 1", 11), {"D"}, nullptr, 0},
        {"no file", {}, {}, "", err::FileNotFound},
        // A main or filter SQL run over its lines past what a report's text may be.
        {"SQL past its length", kA + "\r\nReporte: B" + opt(0, "select 1\r\n" + QByteArray(kLargo, 'x')), {"A"}, "B",
         err::ReadOnlyRefused},
        {"filter SQL past its length",
         kA + "\r\nReporte: B" + opt(0, "select 2", 1) + "\r\n" + QByteArray(kLargo, 'x') + kA, {"A"}, "B",
         err::ReadOnlyRefused},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        conn().execute("delete from reportes");
        if (c.error != err::FileNotFound) write("bad.txt", c.bytes);
        const Importacion i = importarReportes(conn(), c.error == err::FileNotFound ? path("no.txt") : path("bad.txt"));
        EXPECT_EQ(names(), c.saved);
        EXPECT_EQ(i.completa, c.stoppedAt == nullptr);
        EXPECT_EQ(i.numero, c.error);
        EXPECT_EQ(count("detalle_reporte"), 3 * int(c.saved.size()));
        EXPECT_EQ(conn().transactionLevel(), 0);
        if (c.stoppedAt && *c.stoppedAt) {
            EXPECT_EQ(i.reporte, c.stoppedAt);
            EXPECT_TRUE(i.mensaje().startsWith("Error ")) << i.mensaje().toStdString();
            EXPECT_TRUE(i.mensaje().contains(QString("\"") + c.stoppedAt + "\"")) << i.mensaje().toStdString();
            EXPECT_EQ(i.titulo(), " Error " + QString::number(c.error));
        }
    }
    // What the readable files stored (the last case's database is empty).
    conn().execute("delete from reportes");
    write("ok.txt", "\r\nReporte: " + opt(1, "select 9") + kA + "\r\nReporte: C" +
                        opt(0, "select 1\r\nfrom t") + opt(2, "select 2") + "\r\nReporte: D" +
                        opt(0, "select 1", 11));
    ASSERT_TRUE(importarReportes(conn(), path("ok.txt")).completa);
    EXPECT_EQ(option("A", 1, "SQLdb").toString(), "");  // nothing of the nameless report
    EXPECT_EQ(scalar("select Icono from reportes where Nombre = 'A'").toString(), "2");
    EXPECT_EQ(scalar("select Icono from reportes where Nombre = 'C'").toString(), "2");  // held from A
    EXPECT_EQ(option("C", 0, "SQLdb").toString(), "select 1\r\nfrom t");
    EXPECT_EQ(option("C", 2, "SQLdb").toString(), "select 2");
    EXPECT_EQ(option("D", 0, "Filtro10").toString(), "f10");
    EXPECT_EQ(option("D", 0, "SQL10").toString(), "select 1");
    EXPECT_EQ(option("D", 0, "subSqlDb").toString(), "");
}
