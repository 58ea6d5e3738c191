// "Descargar": ticked shared reports with their children become new local
// reports, one local transaction each.
#include <gtest/gtest.h>

#include <QtCore/QDeadlineTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QThread>
#include <QtWidgets/QPushButton>

#include "TransferFixture.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/CloudChannel.h"
#include "reports/sharing/ReportDownload.h"
#include "reports/viewer/FrmReportes.h"
#include "RecordingConnection.h"
#include "exchange/CloudSql.h"

using namespace pellavo;
using namespace pellavo::reports;
using test::WebFault;

namespace {

class ReportDownload : public test::TransferTest {
protected:
    // Client 23 shares "Ventas" (5) with children "Hijo A" (6, a grandchild
    // 8 under it) and "Hijo B" (7), and "Compras" (9); client 17 holds its
    // own report 5 with a child 6.
    void SetUp() override {
        test::TransferTest::SetUp();
        report(23, 5, "Ventas", "4", "");
        option(23, 5, "0", "Op!cion", "select {fn ucase(a)} as !x! from t", "s!");
        cloud().execute("insert into detalle_reporte_agrupa values (23, 5, '0', 'A', 'agrupa'), "
                        "(23, 5, '0', 'B', 'Suma')");
        cloud().execute("insert into detalle_reporte_grafico values (23, 5, '0', 'Barras', 'X', 'A')");
        cloud().execute("insert into detalle_reporte_totaliza values (23, 5, '0', '1', 'x!', '')");
        report(23, 6, "Hijo A", "2", "5");
        option(23, 6, "1", "Larga", m_larga);
        report(23, 7, "Hijo B", "3", "5");
        option(23, 7, "0", "Uno", "select 1 as Uno");
        cloud().execute("insert into detalle_reporte_totaliza values (23, 7, '0', '0', 'Uno', '')");
        report(23, 8, "Nieto", "1", "6");
        option(23, 8, "0", "Nieto", "select 2");
        report(23, 9, "Compras", "5", "");
        option(23, 9, "2", "Tercera", "select 3 as Tres");
        report(17, 5, "Mio", "1", "");
        report(17, 6, "Mio hijo", "1", "5");
    }
    void report(int cli, int id, const QString& nombre, const QString& icono, const QString& hijo) {
        cloud().execute("insert into reportes values (?, ?, ?, ?, ?)", {cli, id, nombre, icono, hijo});
    }
    void option(int cli, int id, const QString& opcion, const QString& nombre, const QString& sql,
                const QString& subSql = {}) {
        cloud().execute("insert into detalle_reporte (id_cli, id, opcion, Nombre, SQLdb, subsqldb) "
                        "values (?, ?, ?, ?, ?, ?)",
                        {cli, id, opcion, nombre, sql, subSql});
    }
    // A top-level row of ReportWeb as the listing adds it.
    static void offer(FrmCreacion& f, int id, const QString& cliente, int idCli, bool ticked = true) {
        ui::ReportRecord* r = f.ReportWeb->addRecord({id, QStringLiteral("x"), 1, cliente, QVariant(), idCli, QVariant()});
        r->item(kDescargaColSel)->setHasCheckbox(true);
        r->item(kDescargaColSel)->setChecked(ticked);
    }
    void download(FrmCreacion& f) {
        m_msgs->clear();
        f.CmdDescargar_Click();
        EXPECT_FALSE(f.FrEspere->isVisible());
    }
    QStringList names() { return column(local(), "select Nombre from reportes order by Id"); }
    qint64 idOf(const QString& nombre) {
        return local().scalar("select Id from reportes where Nombre = ?", {nombre}).toLongLong();
    }
    static QStringList listed(FrmCreacion& f) {
        QStringList out;
        for (int i = 0; i < f.Report->recordCount(); ++i) {
            ui::ReportRecord* r = f.Report->record(i);
            out << r->item(1)->value().toString();
            for (int k = 0; k < r->childCount(); ++k) out << "  " + r->child(k)->item(1)->value().toString();
        }
        return out;
    }

    // The built-in account's connections and selects as the test server
    // counts them, once its connections have closed (a statement is counted
    // just after its reply goes out).
    struct AccountCounts {
        qint64 connections = 0;
        qint64 selects = 0;
    };
    static AccountCounts builtInAccountCounts() {
        db::Connection& c = cloud();
        const QString user = s_remote->builtIn().user;
        const QDeadlineTimer closing(60000);
        while (c.scalar("select count(*) from information_schema.PROCESSLIST where USER = ?", {user}).toInt() > 0 &&
               !closing.hasExpired())
            QThread::msleep(5);
        AccountCounts out;
        auto rs = c.open("select TOTAL_CONNECTIONS, SELECT_COMMANDS from information_schema.USER_STATISTICS "
                         "where USER = ?",
                         {user}, db::LockType::ReadOnly);
        if (!rs->eof()) out = {rs->value(0).toLongLong(), rs->value(1).toLongLong()};
        return out;
    }

    const QString m_larga = "select '" + QString(40000, u'a') + "' as x";
};

// A report with two children gives three local reports: the parent named
// with its company, the children under its new id, "!" back to "'"; the
// grandchild and the other company's report of the same id stay out.
TEST_P(ReportDownload, ATickedReportComesWithItsChildrenAndDetail) {
    auto f = form();
    offer(*f, 5, "Feedlot Sur", 23);
    offer(*f, 9, "Feedlot Sur", 23, false);
    download(*f);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    ASSERT_EQ(names(), (QStringList{"Ventas (Feedlot Sur)", "Hijo A", "Hijo B"}));
    const qint64 p = idOf("Ventas (Feedlot Sur)"), a = idOf("Hijo A"), b = idOf("Hijo B");
    EXPECT_EQ(column(local(), "select Hijo from reportes order by Id"),
              (QStringList{"<null>", QString::number(p), QString::number(p)}));
    EXPECT_EQ(column(local(), "select Icono from reportes order by Id"), (QStringList{"4", "2", "3"}));
    EXPECT_EQ(column(local(), "select Nombre || '|' || SQLdb || '|' || subSqlDb from detalle_reporte where id = ?", {p}),
              QStringList{"Op'cion|select {fn ucase(a)} as 'x' from t|s'"});
    EXPECT_EQ(column(local(), "select campo from detalle_reporte_agrupa where Id = ? order by orden", {p}),
              (QStringList{"A", "B"}));
    EXPECT_EQ(column(local(), "select Tipo_Grafico || Eje || Campo from detalle_reporte_grafico where Id = ?", {p}),
              QStringList{"BarrasXA"});
    EXPECT_EQ(column(local(), "select Id_Campo || '|' || campo from detalle_reporte_totaliza where Id = ?", {p}),
              QStringList{"1|x'"});
    EXPECT_EQ(column(local(), "select SQLdb from detalle_reporte where id = ?", {a}), QStringList{m_larga});
    EXPECT_EQ(column(local(), "select Opcion from detalle_reporte where id = ?", {a}), QStringList{"1"});
    EXPECT_EQ(column(local(), "select campo from detalle_reporte_totaliza where Id = ?", {b}), QStringList{"Uno"});
    // The designer's list was reloaded.
    EXPECT_EQ(listed(*f), (QStringList{"Ventas (Feedlot Sur)", "  Hijo A", "  Hijo B"}));

    if (web()) {
        const QString d = " where id_cli = 23 and id = ";
        QStringList expected{"select * from clientes where id = 17 and password = 'secreto'",
                             "select *  from reportes where id_cli = 23 and id = 5 "};
        for (const char* id : {"5", "6", "7"}) {
            for (const char* t : {"detalle_reporte", "detalle_reporte_agrupa", "detalle_reporte_grafico",
                                  "detalle_reporte_totaliza"})
                expected << "select *  from " + QString(t) + d + id + " ";
            if (QString(id) == "5") expected << "select *  from reportes where id_cli = 23 and Hijo = 5 ";
        }
        EXPECT_EQ(webService().statements(), expected);
    }

    // Downloading again gives a second copy.
    download(*f);
    EXPECT_EQ(names().size(), 6);
}

// Nothing ticked: the message, nothing written, the list reloaded.
TEST_P(ReportDownload, NothingTickedSaysSoAndReloadsTheList) {
    auto f = form();
    offer(*f, 5, "Feedlot Sur", 23, false);
    localReport("Local", "1");
    download(*f);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{kDebeTildar});
    EXPECT_EQ(m_msgs->calls()[0].icon, ui::Icon::Information);
    EXPECT_EQ(names(), QStringList{"Local"});
    EXPECT_EQ(listed(*f), QStringList{"Local"});
}

// A report removed from the server since the listing is skipped quietly.
TEST_P(ReportDownload, AReportRemovedMeanwhileIsSkipped) {
    auto f = form();
    offer(*f, 99, "Feedlot Sur", 23);
    offer(*f, 9, "Feedlot Sur", 23);
    download(*f);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(names(), QStringList{"Compras (Feedlot Sur)"});
}

// A detail value the local table cannot take fails its report whole, with
// its children; the next ticked report still comes.
TEST_P(ReportDownload, AFailureMidCopyWritesNothingOfThatReport) {
    const QString larga = "select '" + QString(db::kLongestReportText, u'a') + "' as x";
    const struct {
        const char* update;
        QString value;  // the update's one parameter, when not null
        QString says;
    } cases[] = {
        {"update detalle_reporte_totaliza set opcion = 'x' where id_cli = 23 and id = 7"},
        {"update detalle_reporte set opcion = '' where id_cli = 23 and id = 7"},
        {"update detalle_reporte_totaliza set id_campo = '1.5' where id_cli = 23 and id = 7"},
        {"update detalle_reporte_agrupa set opcion = 'uno' where id_cli = 23 and id = 5"},
        // A child's SQL longer than a report's text may be.
        {"update detalle_reporte set SQLdb = ? where id_cli = 23 and id = 6", larga,
         "La consulta de la opción 2 del reporte Hijo A tiene 65.550 caracteres, más que los 65.536 que puede "
         "tener una consulta de reporte, y no se descarga."},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.update);
        for (const char* t : kTables) local().execute(QStringLiteral("delete from ") + t);
        cloud().execute("delete from detalle_reporte_totaliza where id_cli = 23");
        cloud().execute("insert into detalle_reporte_totaliza values (23, 5, '0', '1', 'x!', ''), "
                        "(23, 7, '0', '0', 'Uno', '')");
        cloud().execute("update detalle_reporte set opcion = '0' where id_cli = 23 and id = 7");
        cloud().execute("update detalle_reporte_agrupa set opcion = '0' where id_cli = 23");
        cloud().execute(k.update, k.value.isNull() ? db::Params{} : db::Params{k.value});
        auto f = form();
        offer(*f, 5, "Feedlot Sur", 23);
        offer(*f, 9, "Feedlot Sur", 23);
        download(*f);
        ASSERT_EQ(m_msgs->messageTexts().size(), 1);
        EXPECT_TRUE(m_msgs->messageTexts()[0].contains(web() ? "Insertar_Reporte_Web" : "Insertar_Reporte_ODBC"))
            << qPrintable(m_msgs->messageTexts()[0]);
        EXPECT_TRUE(m_msgs->messageTexts()[0].contains(k.says)) << qPrintable(m_msgs->messageTexts()[0]);
        EXPECT_EQ(names(), QStringList{"Compras (Feedlot Sur)"});
        EXPECT_EQ(column(local(), "select count(*) from detalle_reporte"), QStringList{"1"});
        EXPECT_EQ(column(local(), "select count(*) from detalle_reporte_totaliza"), QStringList{"0"});
        EXPECT_EQ(listed(*f), QStringList{"Compras (Feedlot Sur)"});
    }
}

// Replies that cannot be read, a refused account or an unreachable service:
// a clear message and nothing written.
TEST_P(ReportDownload, UnreadableRepliesAndRefusalsWriteNothing) {
    if (web()) {
        webService().addFault("from detalle_reporte_grafico", WebFault::withBody("[{\"id_cli\": 23, \"opcion\": \"0"));
        auto f = form();
        offer(*f, 5, "Feedlot Sur", 23);
        download(*f);
        ASSERT_EQ(m_msgs->messageTexts().size(), 1);
        EXPECT_TRUE(m_msgs->messageTexts()[0].contains("CmdDescargar_Click"));
        EXPECT_EQ(names(), QStringList());
        webService().clearFaults();
        webService().addFault("from detalle_reporte_agrupa", WebFault::withStatus(500, "Error: {roto}"));
        download(*f);
        ASSERT_EQ(m_msgs->messageTexts().size(), 1);
        EXPECT_EQ(names(), QStringList());
        webService().clearFaults();
    }
    G().Password_Nube = QStringLiteral("mala");
    auto f = form();
    offer(*f, 5, "Feedlot Sur", 23);
    download(*f);
    EXPECT_EQ(m_msgs->messageTexts(), QStringList{exchange::kAccountRefused});
    EXPECT_EQ(names(), QStringList());
}

// What a downloaded report's SQL would write is refused in the viewer.
TEST_P(ReportDownload, ADownloadedReportThatWritesIsRefusedInTheViewer) {
    if (!web()) GTEST_SKIP() << "one route is enough";
    report(23, 11, "Borra", "1", "");
    option(23, 11, "0", "Unica", "delete from reportes");
    auto f = form();
    offer(*f, 11, "Feedlot Sur", 23);
    download(*f);
    ASSERT_EQ(names(), QStringList{"Borra (Feedlot Sur)"});
    m_msgs->clear();
    {
        FrmReportes v;
        v.abrir(QStringLiteral("Borra (Feedlot Sur)"));
        v.CmdVer()->click();
    }
    ASSERT_FALSE(m_msgs->messageTexts().isEmpty());
    EXPECT_TRUE(m_msgs->messageTexts().last().contains(db::readOnlyRefusedText()))
        << qPrintable(m_msgs->messageTexts().join(u'|'));
    EXPECT_EQ(names(), QStringList{"Borra (Feedlot Sur)"});
}

// From the designer: "Servidor" lists the catalogue, a tick on one of its
// rows and "Descargar" bring that report in.
TEST_P(ReportDownload, TheListingsTickIsWhatComes) {
    auto f = form();
    f->CmdEnviar_Click();
    ASSERT_EQ(m_msgs->messageTexts(), QStringList());
    ui::ReportRecord* compras = nullptr;
    for (int i = 0; i < f->ReportWeb->recordCount(); ++i) {
        ui::ReportRecord* r = f->ReportWeb->record(i);
        if (r->item(kDescargaColId)->value().toInt() == 9 && r->item(kDescargaColIdCli)->value().toInt() == 23)
            compras = r;
    }
    ASSERT_NE(compras, nullptr);
    compras->item(kDescargaColSel)->setChecked(true);
    m_msgs->clear();
    f->CmdDescargar->click();
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(names(), QStringList{"Compras (Feedlot Sur)"});
    EXPECT_EQ(column(local(), "select Opcion || '|' || SQLdb from detalle_reporte"), QStringList{"2|select 3 as Tres"});
    EXPECT_EQ(listed(*f), QStringList{"Compras (Feedlot Sur)"});
}

// Twenty ticked reports with two children each, through the stand-ins: one
// account check on one connection for the whole download, the same reads for
// each report (its row, its four detail tables, its children and their four
// each), and a local transaction a report with one insert a row.
TEST_P(ReportDownload, TwentyTickedReportsComeOverOneChannelInATransactionEach) {
    auto f = form();
    for (int k = 0; k < 20; ++k) {
        const int id = 100 + 3 * k;
        report(23, id, QStringLiteral("R%1").arg(k), "1", "");
        option(23, id, "0", "Uno", "select 1 as Uno");
        cloud().execute("insert into detalle_reporte_agrupa values (23, ?, '0', 'Uno', 'agrupa')", {id});
        for (int h = 1; h <= 2; ++h) {
            report(23, id + h, QStringLiteral("R%1-%2").arg(k).arg(h), "1", QString::number(id));
            option(23, id + h, "0", "Uno", "select 1 as Uno");
        }
        offer(*f, id, "Feedlot Sur", 23);
    }
    // The database route: the server counts what each account did while
    // userstat is on; it is set back as it was.
    const bool statsWereOn = web() || cloud().scalar("select @@global.userstat").toInt() != 0;
    if (!statsWereOn) cloud().execute("set global userstat = 1");
    const auto restore = qScopeGuard([&] {
        if (!statsWereOn) cloud().execute("set global userstat = 0");
    });
    const AccountCounts before = web() ? AccountCounts{} : builtInAccountCounts();
    auto counting = std::make_shared<test::RecordingConnection>(local());
    G().Conexion_Principal = counting;
    download(*f);
    G().Conexion_Principal = s_local->conn;
    EXPECT_EQ(m_msgs->messageTexts(), QStringList());
    EXPECT_EQ(names().size(), 60);
    EXPECT_EQ(column(local(), "select count(*) from detalle_reporte"), QStringList{"60"});

    // A report: its row, 4 detail reads, its children, 4 reads for each of the 2.
    constexpr int kReads = 1 + 20 * (1 + 4 + 1 + 2 * 4);
    if (web()) {
        const QStringList sent = webService().statements();
        EXPECT_EQ(sent.count(exchange::accountCheckSql(17, "secreto")), 1);
        EXPECT_EQ(sent.size(), kReads);
    } else {
        const AccountCounts after = builtInAccountCounts();
        EXPECT_EQ(after.connections - before.connections, 1);
        EXPECT_EQ(after.selects - before.selects, kReads);
    }
    // 60 reports, 60 options and 20 groupings; the list read once afterwards.
    EXPECT_EQ(counting->transactionsBegun, 20);
    EXPECT_EQ(counting->writes(), 60 + 60 + 20);
    EXPECT_EQ(counting->statements.size() - size_t(counting->writes()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Routes, ReportDownload, ::testing::Values(true, false), test::routeName);

}  // namespace
