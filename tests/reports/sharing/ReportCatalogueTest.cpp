// "Servidor" of the report designer: the reports every client company
// shares on the cloud, listed with their children and the sharing
// company's name, on the web route (HTTP stand-in) and the database route
// (the built-in account's schema on the test MariaDB); F5 and the delete of
// the company's own shared reports; replies the listing cannot use.
#include <gtest/gtest.h>

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <memory>

#include "CellFit.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudScreenFixture.h"
#include "exchange/CloudSql.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportCatalogue.h"
#include "shell/ReportSharingScreens.h"

using namespace pellavo;
using namespace pellavo::reports::sharing;
using reports::FrmCreacion;
using ui::Answer;

namespace {

const char* const kTables[] = {"reportes", "detalle_reporte", "detalle_reporte_agrupa", "detalle_reporte_grafico",
                               "detalle_reporte_totaliza"};

class ReportCatalogueTest : public test::CloudScreenTest {
protected:
    void SetUp() override {
        CloudScreenTest::SetUp();
        shell::registerReportSharingScreens();
        for (bool webRoute : {true, false}) {
            db::Connection& c = builtInCloud(webRoute);
            for (const char* t : kTables) c.execute(QStringLiteral("delete from ") + t);
            c.execute("update clientes set Empresa = 'Tambo Norte' where id = 17");
            c.execute("insert into clientes (id, password, Empresa) values (18, 'otra', 'Feedlot Sur')");
        }
        web().clearRequests();
    }
    void TearDown() override {
        reports::sharingHooks() = reports::SharingHooks{};
        CloudScreenTest::TearDown();
    }

    // A shared report with one row in each detail table.
    static void share(db::Connection& c, int idCli, int id, const QString& nombre, const QString& icono,
                      const QString& hijo = QString()) {
        c.execute("insert into reportes (id_cli, id, Nombre, Icono, Hijo) values (?, ?, ?, ?, ?)",
                  {idCli, id, nombre, icono, hijo});
        c.execute("insert into detalle_reporte (id_cli, id, opcion, Nombre, SQLdb) values (?, ?, '0', 'Op', 'select 1')",
                  {idCli, id});
        c.execute("insert into detalle_reporte_agrupa (id_cli, id, opcion, campo, operacion) values (?, ?, '0', 'a', 'agrupa')",
                  {idCli, id});
        c.execute("insert into detalle_reporte_grafico (id_cli, id, opcion, tipo_grafico, eje, campo) "
                  "values (?, ?, '0', 'Barras', 'X', 'a')",
                  {idCli, id});
        c.execute("insert into detalle_reporte_totaliza (id_cli, id, opcion, id_campo, campo, operacion) "
                  "values (?, ?, '0', '1', 'b''', '')",
                  {idCli, id});
    }
    // Two companies' reports: 18's first in the table, so the listing's
    // order is its own. 17/1 has two children; 18/6 names parent 1, which
    // is 17's id only; 17/7 names a parent that does not exist.
    static void twoCompanies(bool webRoute) {
        db::Connection& c = builtInCloud(webRoute);
        share(c, 18, 5, "Stock {fn NOW()} 'x'", "5");
        share(c, 18, 6, "Hijo ajeno", "2", "1");
        share(c, 17, 1, "Consumo", "7");
        share(c, 17, 3, "Detalle B", "3", "1");
        share(c, 17, 2, "Detalle A", "4", "1");
        share(c, 17, 7, "Huerfano", "4", "99");
        web().clearRequests();
    }
    // "id|Nombre|ICO|Cliente|id_cli" of every row, children indented, with
    // "[ ]" for a tick box and "[x]" for a delete button.
    static QStringList rows(const FrmCreacion& f) {
        QStringList out;
        const ui::ReportGrid& g = *f.ReportWeb;
        auto text = [](const ui::ReportRecord* r) {
            QStringList cells;
            for (int c : {kWebColId, kWebColNombre, kWebColIco, kWebColCliente, kWebColIdCli}) cells << r->text(c);
            QString s = cells.join('|');
            if (r->item(kWebColSel)->hasCheckbox()) s += " [ ]";
            if (r->item(kWebColElim)->buttonCount() > 0) s += " [x]";
            return s;
        };
        for (int i = 0; i < g.recordCount(); ++i) {
            const ui::ReportRecord* r = g.record(i);
            out << text(r);
            for (int k = 0; k < r->childCount(); ++k) out << "  " + text(r->child(k));
        }
        return out;
    }
    static int rowsOf(db::Connection& c, const QString& table, int idCli, int id) {
        return c.scalar("select count(*) from " + table + " where id_cli = ? and id = ?", {idCli, id}).toInt();
    }
    static bool deleteColumnShown(const FrmCreacion& f) {
        return f.ReportWeb->columnByItemIndex(kWebColElim)->visible();
    }
    // The designer up, with the sharing frame listed once.
    std::unique_ptr<FrmCreacion> designer() {
        auto f = std::make_unique<FrmCreacion>();
        f->Form_Load();
        f->show();
        return f;
    }
    // The display row of a top-level report.
    static int rowOf(const FrmCreacion& f, int idCli, int id) {
        const ui::ReportGrid& g = *f.ReportWeb;
        for (int i = 0; i < g.rowCount(); ++i) {
            const ui::ReportRecord* r = g.row(i).record();
            if (r && !r->parentRecord() && r->item(kWebColIdCli)->value().toInt() == idCli &&
                r->item(kWebColId)->value().toInt() == id)
                return i;
        }
        return -1;
    }
};

const QStringList kListed{
    "1|Consumo|7|Tambo Norte|17 [ ] [x]",
    "  2|Detalle A|4||17",
    "  3|Detalle B|3||17",
    "5|Stock {fn NOW()} 'x'|5|Feedlot Sur|18 [ ]",
};

}  // namespace

// Every company's top-level reports, by client id, each with its company's
// name and its own children by name; a child whose parent id belongs to
// another company, and one whose parent does not exist, are not shown. Only
// the company's own report has a delete button; the web route sends the
// account check, the list and one child statement per report, all on the
// fixed endpoint.
TEST_P(ReportCatalogueTest, ListsEveryCompanysReportsWithTheirOwnChildren) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        twoCompanies(webRoute);
        auto f = designer();
        f->CmdEnviar->click();
        EXPECT_TRUE(f->FrReportes->isVisible());
        EXPECT_FALSE(f->FrEspere->isVisible());
        EXPECT_EQ(messages->messageTexts(), QStringList());
        EXPECT_EQ(f->ReportWeb->columnCount(), 7);
        EXPECT_FALSE(deleteColumnShown(*f));
        EXPECT_FALSE(f->ReportWeb->columnByItemIndex(kWebColIco)->visible());
        EXPECT_FALSE(f->ReportWeb->columnByItemIndex(kWebColIdCli)->visible());
        EXPECT_EQ(rows(*f), kListed);
        if (webRoute) {
            const auto reqs = web().requests();
            EXPECT_EQ(web().statements(),
                      (QStringList{exchange::accountCheckSql(17, "secreto"), listSql(),
                                   "select * from reportes where hijo = 1 and id_cli = 17 order by Nombre",
                                   "select * from reportes where hijo = 5 and id_cli = 18 order by Nombre"}));
            for (const auto& r : reqs) EXPECT_EQ(r.path, QStringLiteral("/vremoto.php?"));
        }
        // "Salir" hides the frame and keeps the rows.
        f->PushButton1->click();
        EXPECT_FALSE(f->FrReportes->isVisible());
        EXPECT_EQ(rows(*f).size(), kListed.size());
    }
}

// F5 shows the delete column and hides it again; other keys do nothing;
// a new listing hides it.
TEST_P(ReportCatalogueTest, F5TogglesTheDeleteColumn) {
    twoCompanies(true);
    auto f = designer();
    f->CmdEnviar->click();
    emit f->ReportWeb->keyUp(Qt::Key_F4, {});
    EXPECT_FALSE(deleteColumnShown(*f));
    emit f->ReportWeb->keyUp(Qt::Key_F5, {});
    EXPECT_TRUE(deleteColumnShown(*f));
    emit f->ReportWeb->keyUp(Qt::Key_F5, {});
    EXPECT_FALSE(deleteColumnShown(*f));
    emit f->ReportWeb->keyUp(Qt::Key_F5, {});
    f->CmdEnviar->click();
    EXPECT_FALSE(deleteColumnShown(*f));
}

// No shared report: a warning on the web route, an empty grid without a
// word on the database route.
TEST_P(ReportCatalogueTest, EmptyCatalogue) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        messages->clear();
        auto f = designer();
        f->CmdEnviar->click();
        EXPECT_EQ(messages->messageTexts(), webRoute ? QStringList{kNoExistenDatos} : QStringList());
        EXPECT_EQ(f->ReportWeb->columnCount(), 7);
        EXPECT_EQ(f->ReportWeb->recordCount(), 0);
        EXPECT_FALSE(f->FrEspere->isVisible());
    }
}

// A refused account, or a client id that is no whole number, ends the
// listing with its message before any list statement; an error text that
// holds "{" and names the client is no acceptance either.
TEST_P(ReportCatalogueTest, RefusedAccountSendsNoListStatement) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        twoCompanies(webRoute);
        messages->clear();
        G().Password_Nube = "mala";
        auto f = designer();
        f->CmdEnviar->click();
        EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kAccountRefused});
        EXPECT_EQ(f->ReportWeb->recordCount(), 0);
        if (webRoute) {
            EXPECT_EQ(web().statements(), QStringList{exchange::accountCheckSql(17, "mala")});
        }
    }
    useWebRoute();
    auto f = designer();
    for (const char* reply : {"Error: acceso denegado {cliente 17}", "[{\"id\": 18, \"password\": \"secreto\"}]",
                              "[{\"ID\": 17}]"}) {
        SCOPED_TRACE(reply);
        web().clearFaults();
        web().addFault("from clientes where", test::WebFault::withBody(reply));
        web().clearRequests();
        messages->clear();
        f->CmdEnviar->click();
        EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kAccountRefused});
        EXPECT_EQ(web().statements().size(), 1);
    }
    web().clearFaults();

    web().clearRequests();
    messages->clear();
    G().Id_Cliente_Nube = "17 or 1=1";
    f->CmdEnviar->click();
    EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kInvalidClientId});
    EXPECT_TRUE(web().requests().isEmpty());
}

// Deleting the company's own report asks first; Yes checks the account,
// then removes its rows from all five tables for its own client id only
// (the other company's report with the same id, and its own children,
// stay) and lists again; No sends nothing. Web deletes go to the company's
// address with "?".
TEST_P(ReportCatalogueTest, DeletesOwnReportOnlyAfterYes) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        db::Connection& c = builtInCloud(webRoute);
        twoCompanies(webRoute);
        share(c, 18, 1, "Mismo id", "1");
        auto f = designer();
        f->CmdEnviar->click();
        emit f->ReportWeb->keyUp(Qt::Key_F5, {});
        const int own = rowOf(*f, 17, 1);
        ASSERT_GE(own, 0);

        // Another company's report has no button: a click there does nothing.
        messages->clear();
        web().clearRequests();
        emit f->ReportWeb->itemButtonClick(rowOf(*f, 18, 1), kWebColElim, 0);
        EXPECT_TRUE(messages->calls().isEmpty());

        messages->pushAnswer(Answer::No);
        emit f->ReportWeb->itemButtonClick(own, kWebColElim, 0);
        EXPECT_EQ(messages->messageTexts(), QStringList{kPreguntaEliminarServidor});
        EXPECT_TRUE(web().requests().isEmpty());
        for (const char* t : kTables) EXPECT_EQ(rowsOf(c, t, 17, 1), 1) << t;

        messages->clear();
        messages->pushAnswer(Answer::Yes);
        emit f->ReportWeb->itemButtonClick(own, kWebColElim, 0);
        EXPECT_EQ(messages->messageTexts(), QStringList{kPreguntaEliminarServidor});
        for (const char* t : kTables) {
            EXPECT_EQ(rowsOf(c, t, 17, 1), 0) << t;
            EXPECT_EQ(rowsOf(c, t, 18, 1), 1) << t;
            EXPECT_EQ(rowsOf(c, t, 17, 2), 1) << t;
        }
        if (webRoute) {
            const auto reqs = web().requests();
            ASSERT_GE(reqs.size(), 6);
            EXPECT_EQ(reqs[0].sql, exchange::accountCheckSql(17, "secreto"));
            EXPECT_EQ(reqs[0].path, QStringLiteral("/vremoto.php?"));
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(reqs[i + 1].sql, deleteSql(kTables[i], 17, 1));
                EXPECT_EQ(reqs[i + 1].sql, QStringLiteral("delete from ") + kTables[i] + " where id_cli = 17 and id = 1");
                EXPECT_EQ(reqs[i + 1].path, QStringLiteral("/datos?"));
            }
            EXPECT_EQ(reqs[7].sql, listSql()) << "listed again";
        }
        // Listed again: the report and its children are gone, the delete
        // column hidden.
        EXPECT_EQ(rowOf(*f, 17, 1), -1);
        EXPECT_GE(rowOf(*f, 18, 1), 0);
        EXPECT_FALSE(deleteColumnShown(*f));
    }
}

// A delete the server refuses is reported and ends the delete; an account
// refused by then sends no delete at all.
TEST_P(ReportCatalogueTest, DeleteFailuresAreReported) {
    twoCompanies(true);
    auto f = designer();
    f->CmdEnviar->click();
    web().addFault("^delete from detalle_reporte where", test::WebFault::withStatus(500, "Error: tabla bloqueada"));
    web().clearRequests();
    messages->clear();
    messages->pushAnswer(Answer::Yes);
    emit f->ReportWeb->itemButtonClick(rowOf(*f, 17, 1), kWebColElim, 0);
    EXPECT_EQ(messages->messageTexts(), (QStringList{kPreguntaEliminarServidor, kNoSePudoEliminar}));
    EXPECT_EQ(web().statements().size(), 3) << "check, reportes, detalle_reporte: then it stops";
    EXPECT_EQ(rowsOf(web().db(), "detalle_reporte_agrupa", 17, 1), 1);
    web().clearFaults();

    G().Password_Nube = "cambiada";
    web().clearRequests();
    messages->clear();
    messages->pushAnswer(Answer::Yes);
    emit f->ReportWeb->itemButtonClick(rowOf(*f, 17, 1), kWebColElim, 0);
    EXPECT_EQ(messages->messageTexts(), (QStringList{kPreguntaEliminarServidor, exchange::kAccountRefused}));
    EXPECT_EQ(web().statements(), QStringList{exchange::accountCheckSql(17, "cambiada")});
    EXPECT_EQ(rowsOf(web().db(), "detalle_reporte_agrupa", 17, 1), 1);
}

// On the database route a delete that cannot reach the cloud gives the
// delete's error report, and the list is not rebuilt.
TEST_P(ReportCatalogueTest, DatabaseDeleteErrorIsReported) {
    useDatabaseRoute();
    twoCompanies(false);
    auto f = designer();
    f->CmdEnviar->click();
    ASSERT_EQ(f->ReportWeb->recordCount(), 2);
    m_dir.write("Seteos_Nube.ini", ("Servidor: 127.0.0.1\r\nPuerto: " + QString::number(test::closedPort()) +
                                    "\r\nEsperaConexion: 2\r\n")
                                       .toUtf8());
    messages->clear();
    messages->pushAnswer(Answer::Yes);
    emit f->ReportWeb->itemButtonClick(rowOf(*f, 17, 1), kWebColElim, 0);
    const auto calls = messages->calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[1].text.startsWith("Error "));
    EXPECT_TRUE(calls[1].text.endsWith(") en procedimiento reportweb_ItemButtonClick de FrmSucesos"))
        << calls[1].text.toStdString();
    EXPECT_EQ(calls[1].title, QStringLiteral("Error en reportweb_ItemButtonClick"));
    EXPECT_EQ(calls[1].icon, ui::Icon::Critical);
    EXPECT_EQ(rowsOf(remote().builtInDb(), "reportes", 17, 1), 1);
    EXPECT_EQ(f->ReportWeb->recordCount(), 2);
}

// List replies the listing cannot use: each gives a clear message and an
// empty grid, and no child statement goes out.
TEST_P(ReportCatalogueTest, UnusableListRepliesGiveAMessage) {
    struct Case {
        const char* name;
        test::WebFault fault;
        QString message;  // the start of the one message shown
    };
    const QString unreadable = QStringLiteral("La respuesta del servidor no se pudo leer");
    const Case cases[] = {
        {"no brace", test::WebFault::withBody("sin datos"), kNoExistenDatos},
        {"empty array", test::WebFault::withBody("[]"), kNoExistenDatos},
        {"error text with a brace", test::WebFault::withBody("Error: You have an error near '{fn' at line 1"),
         unreadable},
        {"truncated object", test::WebFault::withBody("[{\"id_cli\":17,\"id\":1,\"Nombre\":\"Cons"), unreadable},
        {"keys in another case",
         test::WebFault::withBody("[{\"ID_CLI\":17,\"ID\":1,\"NOMBRE\":\"X\",\"ICONO\":\"1\",\"HIJO\":\"\","
                                  "\"EMPRESA\":\"T\"}]"),
         kRespuestaIlegible},
        {"status 500", test::WebFault::withStatus(500, "Error: caido"), kServidorConError.arg(500)},
    };
    twoCompanies(true);
    auto f = designer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        web().clearFaults();
        web().addFault("from reportes r, clientes c", c.fault);
        web().clearRequests();
        messages->clear();
        f->CmdEnviar->click();
        ASSERT_EQ(messages->messageTexts().size(), 1);
        EXPECT_TRUE(messages->messageTexts()[0].startsWith(c.message)) << messages->messageTexts()[0].toStdString();
        EXPECT_EQ(f->ReportWeb->recordCount(), 0);
        EXPECT_EQ(web().statements().size(), 2);
        EXPECT_FALSE(f->FrEspere->isVisible());
    }
}

// A list reply of 40,000 characters is read whole: the report after the
// long one is listed and its children asked for.
TEST_P(ReportCatalogueTest, LongReplyIsReadWhole) {
    twoCompanies(true);
    const QString largo(40000, QChar(u'n'));
    const QByteArray body = "[{\"id_cli\":17,\"id\":1,\"Nombre\":\"" + largo.toUtf8() +
                            "\",\"Icono\":\"7\",\"Hijo\":\"\",\"Empresa\":\"Tambo Norte\"},"
                            "{\"id_cli\":18,\"id\":5,\"Nombre\":\"Stock\",\"Icono\":\"5\",\"Hijo\":\"\","
                            "\"Empresa\":\"Feedlot Sur\"}]";
    web().addFault("from reportes r, clientes c", test::WebFault::withBody(body));
    auto f = designer();
    f->CmdEnviar->click();
    EXPECT_EQ(messages->messageTexts(), QStringList());
    ASSERT_EQ(f->ReportWeb->recordCount(), 2);
    EXPECT_EQ(f->ReportWeb->record(0)->text(kWebColNombre), largo);
    EXPECT_EQ(f->ReportWeb->record(0)->childCount(), 2);
    EXPECT_EQ(f->ReportWeb->record(1)->text(kWebColNombre), QStringLiteral("Stock"));
    EXPECT_EQ(web().statements().last(), childrenSql(5, 18));
}

// Nothing listening on the cloud host: the listing's error report.
TEST_P(ReportCatalogueTest, ClosedPortGivesTheErrorReport) {
    writeIni("127.0.0.1:" + QString::number(test::closedPort()));
    auto f = designer();
    f->CmdEnviar->click();
    const auto calls = messages->calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].text.endsWith(" en procedimiento Cargar_Reportes_Web de Formulario FrmCreacion"))
        << calls[0].text.toStdString();
    EXPECT_EQ(calls[0].icon, ui::Icon::Critical);
    EXPECT_EQ(f->ReportWeb->recordCount(), 0);
}

// The listing goes straight to the cloud host whatever the machine's proxy
// says (credentials only offered to a proxy); the delete sets no proxy, so
// it takes the machine's.
TEST_P(ReportCatalogueTest, ListingIsDirectDeleteTakesTheMachinesProxy) {
    test::HttpProxyStandIn proxy;
    test::ScopedEnv env("http_proxy", proxy.url().toUtf8());
    test::ScopedEnv noProxy("no_proxy", "");
    test::ScopedEnv noProxyUpper("NO_PROXY", "");
    twoCompanies(true);
    auto f = designer();
    f->CmdEnviar->click();
    const auto listing = web().requests();
    ASSERT_EQ(listing.size(), 4);
    for (const auto& r : listing) {
        EXPECT_FALSE(r.viaProxy) << r.sql.toStdString();
        EXPECT_EQ(r.header("authorization"), "");
    }
    EXPECT_TRUE(proxy.requests().isEmpty());

    web().clearRequests();
    messages->pushAnswer(Answer::Yes);
    emit f->ReportWeb->itemButtonClick(rowOf(*f, 17, 1), kWebColElim, 0);
    const auto deleting = web().requests();
    ASSERT_GE(deleting.size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(deleting[i].viaProxy) << deleting[i].sql.toStdString();
    const auto through = proxy.requests();
    ASSERT_GE(through.size(), 6);
    EXPECT_EQ(through[1].target, QString("http://" + web().hostPort() + "/datos"));
    EXPECT_EQ(through[1].body, "delete from reportes where id_cli = 17 and id = 1");
    EXPECT_EQ(through[1].credentials, "");
}

// With more than 100 reports the wait frame's value starts again at 1.
TEST_P(ReportCatalogueTest, WaitFrameValueWrapsAfterOneHundred) {
    db::Connection& c = web().db();
    c.beginTrans();
    for (int i = 1; i <= 101; ++i)
        c.execute("insert into reportes (id_cli, id, Nombre, Icono, Hijo) values (17, ?, ?, '1', '')",
                  {i, QStringLiteral("R%1").arg(i)});
    c.commitTrans();
    auto f = designer();
    f->CmdEnviar->click();
    EXPECT_EQ(f->ReportWeb->recordCount(), 101);
    EXPECT_EQ(f->FrEspere->value(), 1);
    EXPECT_EQ(f->FrEspere->maximum(), 100);
    EXPECT_FALSE(f->FrEspere->isVisible());
}

// The frame at 1024x768 with two companies' reports: nothing cut or
// overlapping.
TEST_P(ReportCatalogueTest, FrameFitsOnScreen) {
    twoCompanies(true);
    auto f = designer();
    f->CmdEnviar->click();
    emit f->ReportWeb->keyUp(Qt::Key_F5, {});
    EXPECT_LE(f->width(), 1024);
    EXPECT_LE(f->height(), 768);
    EXPECT_EQ(test::overlappingControls(f->FrReportes), QStringList());
    EXPECT_EQ(test::cutCells(*f->ReportWeb), QStringList());
    test::saveShot(f.get(), "FrmCreacion_servidor");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ReportCatalogueTest, ::testing::Values(db::Engine::Sqlite), test::engineName);
