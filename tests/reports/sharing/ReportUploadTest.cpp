// "Subir": a local report with its children replaces its copy on the cloud.
#include <gtest/gtest.h>

#include "TransferFixture.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"
#include "reports/sharing/ReportUpload.h"

using namespace pellavo;
using namespace pellavo::reports;
using test::WebFault;

namespace {

const QString kCheck = QStringLiteral("select * from clientes where id = 17 and password = 'secreto'");

class ReportUpload : public test::TransferTest {
protected:
    // "Consumo d'Ana" (icon 3) with an option, a filter, three grouping rows
    // stored out of order, a chart row and a total; its child "Detalle" with
    // one option; and a grandchild that stays home.
    void SetUp() override {
        test::TransferTest::SetUp();
        m_id = localReport("Consumo d'Ana", "3");
        localOption(m_id, 0, "Por mes", "select a as 'Kilos' from t where x != 'b' and y = 'c:\\'", "Cliente's",
                    "'c:\\'", "select * from t where a != 1");
        for (auto [campo, operacion] : {std::pair{"C1", "agrupa"}, {"C2", "Suma"}, {"C3", "Promedia"}})
            local().execute("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) values (?, 0, ?, ?)",
                            {m_id, QString::fromLatin1(campo), QString::fromLatin1(operacion)});
        // Stored orden 3, 1, 2 for C1, C2, C3: they go C2, C3, C1.
        local().execute("update detalle_reporte_agrupa set orden = orden + 100 where Id = ?", {m_id});
        local().execute("update detalle_reporte_agrupa set orden = 3 where campo = 'C1'");
        local().execute("update detalle_reporte_agrupa set orden = 1 where campo = 'C2'");
        local().execute("update detalle_reporte_agrupa set orden = 2 where campo = 'C3'");
        local().execute("insert into detalle_reporte_grafico values (?, 0, 'Barras', 'X', 'Alimento')", {m_id});
        local().execute("insert into detalle_reporte_totaliza values (?, 0, 1, 'Kilos''', '')", {m_id});
        m_child = localReport("Detalle", "2", m_id);
        localOption(m_child, 1, "Uno", "select 1 as Uno");
        m_grandchild = localReport("Nieto", "2", m_child);
        localOption(m_grandchild, 0, "Nieto", "select 2 as Dos");
    }
    void upload(qint64 id) {
        auto f = form();
        m_msgs->clear();
        CmdSubir_Click(*f, id);
        EXPECT_FALSE(f->FrEspere->isVisible());
    }
    QString idText(qint64 id) const { return QString::number(id); }

    qint64 m_id = 0, m_child = 0, m_grandchild = 0;
};

// The recorded statements in order, with the exact heads and tuples
// reversed, and what the server then holds.
TEST_P(ReportUpload, SendsTheReportAndItsChildrenInOrder) {
    upload(m_id);
    ASSERT_EQ(m_msgs->messageTexts(), QStringList{kSubidaExitosa});
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Information);

    const QString p = idText(m_id), c = idText(m_child);
    if (web()) {
        const QStringList s = webService().statements();
        const QStringList expected{
            kCheck,
            "delete from reportes where id_cli = 17 and id = " + p,
            "delete from detalle_reporte where id_cli = 17 and id = " + p,
            "delete from detalle_reporte_grafico where id_cli = 17 and id = " + p,
            "delete from detalle_reporte_agrupa where id_cli = 17 and id = " + p,
            "delete from detalle_reporte_totaliza where id_cli = 17 and id = " + p,
            "select * from reportes where id_cli = 17 and hijo = '" + p + "'",
            "INSERT INTO reportes (id_cli, id, Nombre, Icono, Hijo) values ('17','" + p + "','Consumo d''Ana','3','')",
        };
        ASSERT_EQ(s.size(), 14) << qPrintable(s.join('\n'));
        EXPECT_EQ(s.mid(0, 8), expected);
        QString head = "INSERT INTO detalle_reporte (id_cli, id, opcion, Nombre, SQLdb";
        for (int n = 1; n <= 10; ++n) head += QString(", Filtro%1, Tipo%1, reemplazo%1, SQL%1").arg(n);
        head += ", subsqldb) values ";
        QString tuple = "('17','" + p + "','0','Por mes','select a as !Kilos! from t where x <> !b! and y = !c:\\\\!'," +
                        "'Cliente!s','Texto','!c:\\\\!',''";
        for (int n = 2; n <= 10; ++n) tuple += ",'','','',''";
        tuple += ",'select * from t where a <> 1')";
        EXPECT_EQ(s[8], head + tuple);
        EXPECT_EQ(s[9], "INSERT INTO detalle_reporte_agrupa (id_cli, id, opcion, campo, operacion) values ('17','" + p +
                            "','0','C2','Suma'),('17','" + p + "','0','C3','Promedia'),('17','" + p +
                            "','0','C1','agrupa')");
        EXPECT_EQ(s[10], "INSERT INTO detalle_reporte_grafico (id_cli, id, opcion, tipo_grafico, eje, campo) values "
                         "('17','" + p + "','0','Barras','X','Alimento')");
        EXPECT_EQ(s[11], "INSERT INTO detalle_reporte_totaliza (id_cli, id, opcion, id_campo, campo, operacion) values "
                         "('17','" + p + "','0','1','Kilos!','')");
        EXPECT_EQ(s[12], "INSERT INTO reportes (id_cli, id, Nombre, Icono, Hijo) values ('17','" + c +
                             "','Detalle','2','" + p + "')");
        // The child has no grouping, chart or totals: nothing is sent for them.
        EXPECT_TRUE(s[13].startsWith(head + "('17','" + c + "','1','Uno','select 1 as Uno'"));
    }
    // The server copy, read back on its own side.
    EXPECT_EQ(column(cloud(), "select Nombre from reportes where id_cli = 17 order by id"),
              (QStringList{"Consumo d'Ana", "Detalle"}));
    EXPECT_EQ(column(cloud(), "select Hijo from reportes where id_cli = 17 order by id"), (QStringList{"", idText(m_id)}));
    EXPECT_EQ(column(cloud(), "select SQLdb from detalle_reporte where id_cli = 17 and id = ?", {m_id}),
              QStringList{"select a as !Kilos! from t where x <> !b! and y = !c:\\!"});
    EXPECT_EQ(column(cloud(), "select campo from detalle_reporte_agrupa where id_cli = 17 and id = ?", {m_id}),
              (QStringList{"C2", "C3", "C1"}));
    EXPECT_EQ(cloudCount("reportes", 17), 2) << "the grandchild stays home";
}

// A second upload leaves one copy; a child deleted locally leaves the
// server; another company's report with the same id is not touched.
TEST_P(ReportUpload, ASecondUploadReplacesTheCopyAndDropsDeletedChildren) {
    cloud().execute("insert into reportes values (23, ?, 'Ajeno', '1', '')", {m_id});
    cloud().execute("insert into reportes values (23, ?, 'Ajeno hijo', '1', ?)", {m_child, idText(m_id)});
    upload(m_id);
    upload(m_id);
    ASSERT_EQ(m_msgs->messageTexts(), QStringList{kSubidaExitosa});
    EXPECT_EQ(cloudCount("reportes", 17), 2);
    EXPECT_EQ(cloudCount("detalle_reporte", 17), 2);
    EXPECT_EQ(cloudCount("detalle_reporte_agrupa", 17), 3);
    EXPECT_EQ(cloudCount("detalle_reporte_totaliza", 17), 1);

    local().execute("delete from detalle_reporte where id = ?", {m_child});
    local().execute("delete from reportes where id = ?", {m_child});
    upload(m_id);
    EXPECT_EQ(column(cloud(), "select Nombre from reportes where id_cli = 17"), QStringList{"Consumo d'Ana"});
    EXPECT_EQ(column(cloud(), "select id from detalle_reporte where id_cli = 17"), QStringList{idText(m_id)});
    EXPECT_EQ(cloudCount("reportes", 23), 2);
}

// A report no longer stored says so and sends nothing, as does a client id
// that is no whole number; a refused account sends only its check.
TEST_P(ReportUpload, AMissingReportOrARefusedAccountSendNothing) {
    cloud().execute("insert into reportes values (17, 9999, 'Viejo', '1', '')");
    upload(9999);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kReporteYaNoExiste});
    EXPECT_EQ(cloudCount("reportes", 17), 1);
    if (web()) EXPECT_TRUE(webService().statements().isEmpty());

    G().Id_Cliente_Nube = QStringLiteral("17 or 1=1");
    upload(m_id);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{exchange::kInvalidClientId});
    if (web()) EXPECT_TRUE(webService().statements().isEmpty());

    G().Id_Cliente_Nube = QStringLiteral("17");
    G().Password_Nube = QStringLiteral("otra cosa");
    upload(m_id);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{exchange::kAccountRefused});
    EXPECT_EQ(cloudCount("reportes", 17), 1);
    if (web()) EXPECT_EQ(webService().statements().size(), 1);
}

// A report or a child holding a text longer than a report's text may be
// says which in the procedure's error report and sends nothing: the
// server's copy stays as it was.
TEST_P(ReportUpload, ATextPastItsLengthSendsNothing) {
    upload(m_id);
    ASSERT_EQ(m_msgs->messageTexts(), QStringList{kSubidaExitosa});
    webService().clearRequests();
    const QString largo = "select '" + QString(db::kLongestReportText, u'x') + "' as x";
    const struct {
        const char* column;
        qint64 id;
        QString which;
    } cases[] = {
        {"subSqlDb", m_id, "La consulta de detalle de la opción 1 del reporte Consumo d'Ana"},
        {"SQL1", m_id, "La consulta de carga del filtro Cliente's de la opción 1 del reporte Consumo d'Ana"},
        {"SQLdb", m_child, "La consulta de la opción 2 del reporte Detalle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        const QString set = QStringLiteral("update detalle_reporte set %1 = ? where id = ?").arg(c.column);
        const QVariant antes =
            local().scalar(QStringLiteral("select %1 from detalle_reporte where id = ?").arg(c.column), {c.id});
        local().execute(set, {largo, c.id});
        upload(m_id);
        local().execute(set, {antes, c.id});
        const QString dice = db::textTooLongText(largo.size(), c.which, QStringLiteral("no se sube"));
        ASSERT_EQ(m_msgs->messageTexts().size(), 1);
        EXPECT_EQ(m_msgs->messageTexts()[0],
                  QStringLiteral("Error %1 (%2) en procedimiento CmdSubir_Click de Formulario FrmCreacion")
                      .arg(err::ReadOnlyRefused)
                      .arg(dice));
        EXPECT_TRUE(dice.contains("tiene 65.550 caracteres, más que los 65.536")) << qPrintable(dice);
        if (web()) EXPECT_EQ(webService().statements(), QStringList());
        EXPECT_EQ(cloudCount("reportes", 17), 2);
        EXPECT_EQ(column(cloud(), "select subsqldb from detalle_reporte where id_cli = 17 and id = ?", {m_id}),
                  QStringList{"select * from t where a <> 1"});
    }
}

// Web route: a statement answered with another status than 200 ends the
// upload with its table's message and sends nothing after it.
TEST_P(ReportUpload, AFailedStatementEndsTheUploadWithItsTablesMessage) {
    if (!web()) GTEST_SKIP() << "statuses are the web route's";
    const struct {
        const char* pattern;
        QString message;
        int sent;  // statements sent up to the failing one
    } cases[] = {
        {"^delete from reportes", kErrorSubirReportes, 2},
        {"^select \\* from reportes where id_cli", kErrorSubirReportes, 7},
        {"^INSERT INTO reportes", kErrorSubirReportes, 8},
        {"^INSERT INTO detalle_reporte \\(", kErrorSubirDetalle, 9},
        {"^INSERT INTO detalle_reporte_agrupa", kErrorSubirAgrupa, 10},
        {"^INSERT INTO detalle_reporte_grafico", kErrorSubirGrafico, 11},
        {"^INSERT INTO detalle_reporte_totaliza", kErrorSubirTotaliza, 12},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.pattern);
        webService().clearFaults();
        webService().clearRequests();
        webService().addFault(k.pattern, WebFault::withStatus(500, "Error: falla"));
        upload(m_id);
        ASSERT_EQ(m_msgs->messageTexts(), QStringList{k.message});
        EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Critical);
        EXPECT_EQ(m_msgs->calls()[0].title, "Error");
        EXPECT_EQ(webService().statements().size(), k.sent);
    }
    // A 500 on detalle_reporte: the server holds the report row and none of its detail.
    EXPECT_EQ(column(cloud(), "select Nombre from reportes where id_cli = 17"), QStringList{"Consumo d'Ana"});
}

// An unreachable service gives the procedure's error report.
TEST_P(ReportUpload, AnUnreachableServiceIsReported) {
    if (web())
        m_dir.write("Seteos_Nube.ini", ("Servidor: 127.0.0.1:" + QString::number(test::closedPort()) +
                                        "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 2\r\n").toUtf8());
    else
        m_dir.write("Seteos_Nube.ini", ("Base: x\r\nUsuario: x\r\nPass: x\r\nServidor: 127.0.0.1\r\nPuerto: " +
                                        QString::number(test::closedPort()) +
                                        "\r\nEsperaConexion: 2\r\nEsperaRespuesta: 2\r\n").toUtf8());
    upload(m_id);
    ASSERT_EQ(m_msgs->calls().size(), 1);
    EXPECT_TRUE(m_msgs->calls()[0].text.contains("en procedimiento CmdSubir_Click de Formulario FrmCreacion"))
        << qPrintable(m_msgs->calls()[0].text);
}

// The designer's "Subir" button of a top-level row runs the upload.
TEST_P(ReportUpload, TheListsSubirButtonUploadsThatReport) {
    if (!web()) GTEST_SKIP() << "one route is enough for the wiring";
    auto f = form();
    int row = -1;
    for (int r = 0; r < f->Report->rowCount(); ++r)
        if (f->Report->row(r).record()->item(0)->value().toLongLong() == m_id) row = r;
    ASSERT_GE(row, 0);
    m_msgs->clear();
    f->Report_ItemButtonClick(row, 3);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kSubidaExitosa});
    EXPECT_EQ(cloudCount("reportes", 17), 2);
}

INSTANTIATE_TEST_SUITE_P(Routes, ReportUpload, ::testing::Values(true, false), test::routeName);

}  // namespace
