/*
 * Clicks the reading-check button on the real screen and compares what is left in the local
 * lectura_comederos table, the messages shown and, on the web route, the requests sent. SetUp
 * seeds the herds, the scenarios and the same cloud rows behind both routes, and localBefore puts
 * the starting local rows back so that one test can run several times. The tests go through
 * verificar or call Sincronizar_Lecturas directly, then read the table back as plain strings
 * through local(). A test starts on the web route, and a switch to the database route lasts until
 * it is undone.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QPushButton>

#include "CloudScreenFixture.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "exchange/BunkDownload.h"
#include "herds/FrmComederos.h"
#include "shell/CatalogueScreens.h"
#include "shell/ExchangeScreens.h"

using namespace pellavo;
using herds::FrmComederos;

namespace {

// Fixed tail of the error report. What stands between "Error " and this tail depends on the
// failure and the engine, so the tests check the two ends separately.
const QString kError = QStringLiteral(") en procedimiento Sincronizar_Lecturas de Módulo Module1");

// "Verificar Lectores" of the bunk-reading screen ("lec"), on both cloud
// routes and both company engines, under a "," locale.
class BunkDownloadTest : public test::CloudScreenTest {
protected:
    void SetUp() override {
        CloudScreenTest::SetUp();
        shell::registerCatalogueScreens();
        shell::registerExchangeScreens();
        // The inserts below use fixed ids, so rows left in these tables would clash with them or
        // turn up in the results.
        for (const char* t : {"lectura_comederos", "rodeos", "escenarios", "actividad"})
            conn().execute(QStringLiteral("delete from ") + QLatin1String(t));
        conn().execute("insert into actividad (id, descripcion) values (1, 'Feedlot')");
        // By name "Invierno" (2) sorts before "Verano" (1), the reverse of the id order, which
        // lets a test tell which order the screen uses.
        conn().execute("insert into escenarios (id, descripcion) values (1, 'Verano')");
        conn().execute("insert into escenarios (id, descripcion) values (2, 'Invierno')");
        // Herd ids are text: they sort as 10, 100, 9, and the expected lists follow that order.
        for (const char* id : {"100", "9", "10"})
            conn().execute("insert into rodeos (id, id_cat, descripcion, cabezas, actividad) values (?, 1, ?, 50, 1)",
                           {QString::fromLatin1(id), QString(QStringLiteral("Rodeo ") + QString::fromLatin1(id))});
        // Both routes get the same rows, so a single expected list, kCloud, serves for either.
        for (bool webRoute : {true, false}) {
            db::Connection& c = companyCloud(webRoute);
            c.execute("delete from lectura_comederos");
            const QString sql = "insert into lectura_comederos (cliente, id_rodeo, escenario, kg_cab, porc) "
                                "values (?, ?, ?, ?, ?)";
            c.execute(sql, {17, QStringLiteral("9"), 1, 2.5, 90.0});
            c.execute(sql, {17, QStringLiteral("10"), 1, 3.0, 100.0});
            c.execute(sql, {17, QStringLiteral("100"), 2, 4.25, 80.0});
            // Another client's reading for the same herd and scenario. If the filter by client
            // were lost, 99/99 would appear in the results for herd 9.
            c.execute(sql, {18, QStringLiteral("9"), 1, 99.0, 99.0});
        }
        localBefore();
    }
    // What the company holds before each run.
    void localBefore() {
        // These rows tell a full replacement from a merge: 9/1 is also in the cloud with another
        // figure (20 against 2.5), while 9/2 and 55/1 are only local and have to disappear.
        conn().execute("delete from lectura_comederos");
        const QString sql = "insert into lectura_comederos (id_cor, escenario, kgcab, porc) values (?, ?, ?, ?)";
        conn().execute(sql, {QStringLiteral("9"), 1, 20.0, 90.0});
        conn().execute(sql, {QStringLiteral("9"), 2, 20.0, 90.0});
        conn().execute(sql, {QStringLiteral("55"), 1, 1.0, 1.0});
    }
    // Local readings "herd/scenario/kg/porc", ordered.
    QStringList local() {
        // QString::number writes a point whatever the locale and drops trailing zeros, so 4.25
        // gives "4.25" and 20.0 gives "20" even under the "," locale.
        QStringList out;
        auto rs = conn().open("select id_cor, escenario, kgcab, porc from lectura_comederos order by id_cor, escenario");
        for (; !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + "/" + QString::number(rs->value(1).toLongLong()) + "/" +
                       QString::number(rs->value(2).toDouble()) + "/" + QString::number(rs->value(3).toDouble());
        return out;
    }
    // These two lists mirror the rows of localBefore and of client 17 in SetUp; a change there has
    // to be made here too.
    const QStringList kBefore{"55/1/1/1", "9/1/20/90", "9/2/20/90"};
    const QStringList kCloud{"10/1/3/100", "100/2/4.25/80", "9/1/2.5/90"};

    // Runs the download as a user would. The optional callback is called while the screen is still
    // open, so it can read the grid but must not keep the reference.
    void verificar(const std::function<void(FrmComederos&)>& after = {}) {
        openModal<FrmComederos>(QStringLiteral("lec"), [&](FrmComederos& s) {
            s.cmdLectores->click();
            // Checked on failed runs as well, since the failure tests also come through here: pic
            // has to be hidden again however the download ends.
            EXPECT_FALSE(s.pic->isVisible());
            if (after) after(s);
        });
    }
};

// The shown figure of a herd in the screen's scenario.
QString kgShown(FrmComederos& s, const QString& herd) {
    // Gives the first row that matches. The "(none)" result makes an absent herd differ from a
    // herd whose figure is blank.
    for (int i = 0; i < s.Report->rowCount(); ++i)
        if (s.Report->row(i).text(FrmComederos::ColIdRodeo) == herd) return s.Report->row(i).text(FrmComederos::ColKgCab);
    return QStringLiteral("(none)");
}

}  // namespace

// Every local reading replaced by the account's, quietly, and the grid
// reloaded; the web route asks the data address for the account's rows.
TEST_P(BunkDownloadTest, VerificarLectoresReplacesEveryReadingOnBothRoutes) {
    // The web route has to come first, because the loop only ever switches towards the database
    // route.
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        // Without this the second pass would start from the rows the first one stored, and would
        // succeed even if nothing were downloaded.
        localBefore();
        web().clearRequests();
        if (!webRoute) useDatabaseRoute();
        // Herd 100 has a cloud reading in scenario 2 alone, so 4.25 shows up only if the grid was
        // reloaded for that scenario; the comma comes from the locale.
        verificar([&](FrmComederos& s) {
            // Scenario "Invierno" (2) comes first by name.
            EXPECT_EQ(kgShown(s, "100"), QStringLiteral("4,25"));
        });
        EXPECT_EQ(local(), kCloud);
        EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
        if (webRoute) {
            const auto reqs = web().requests();
            // One request for the account check and one for the rows. The assertion also guards
            // the indexes used next.
            ASSERT_EQ(reqs.size(), 2);
            EXPECT_EQ(reqs[0].path, QStringLiteral("/vremoto.php?"));
            EXPECT_EQ(reqs[1].path, QStringLiteral("/datos"));
            EXPECT_EQ(reqs[1].sql, QStringLiteral("select * from lectura_comederos where cliente = 17"));
        }
    }
}

// Text numbers with a point, an empty or unreadable figure, a herd id
// over 255 characters, a null on the remote database: the rest is stored
// and one warning names the herds left out.
TEST_P(BunkDownloadTest, UnreadableReadingsAreLeftOutAndNamed) {
    // One character over the limit of 255; the warning shows its first 40 characters followed by
    // "...".
    const QString largo(256, u'7');
    // The fault answers only statements that mention lectura_comederos, so the account check still
    // gets its real reply. Only herd 9 is usable: 10 has an empty figure, 100 has letters, 8 has a
    // decimal comma, which is refused even under a "," locale, and 7 has no porc.
    web().addFault("lectura_comederos",
                   test::WebFault::withBody(
                       ("[{\"cliente\":17,\"id_rodeo\":\"9\",\"escenario\":\"1\",\"kg_cab\":\"2.5\",\"porc\":\"90\"},"
                        "{\"cliente\":17,\"id_rodeo\":\"10\",\"escenario\":1,\"kg_cab\":\"\",\"porc\":100},"
                        "{\"cliente\":17,\"id_rodeo\":\"100\",\"escenario\":1,\"kg_cab\":\"abc\",\"porc\":100},"
                        "{\"cliente\":17,\"id_rodeo\":\"8\",\"escenario\":1,\"kg_cab\":1,\"porc\":\"2,5\"},"
                        "{\"cliente\":17,\"id_rodeo\":\"" + largo + "\",\"escenario\":1,\"kg_cab\":1,\"porc\":1},"
                        "{\"cliente\":17,\"id_rodeo\":\"7\",\"escenario\":2,\"kg_cab\":1.5}]")
                           .toUtf8()));
    verificar();
    // One usable row is enough for the replacement to go ahead, so the old 55/1 and 9/2 are gone
    // although five rows were rejected.
    EXPECT_EQ(local(), QStringList{"9/1/2.5/90"});
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text,
              "No se guardaron las lecturas de los rodeos 10, 100, 8, " + largo.left(40) +
                  "..., 7: sus valores de la nube no son válidos (kg por cabeza, porcentaje, escenario o código del "
                  "rodeo).");
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Exclamation);

    // Nothing readable at all: nothing local changes.
    web().clearFaults();
    // The only row lacks both figures. With nothing to store, the delete must not happen either,
    // or the company would be left without readings.
    web().addFault("lectura_comederos", test::WebFault::withBody("[{\"id_rodeo\":\"9\",\"escenario\":1}]"));
    localBefore();
    verificar();
    EXPECT_EQ(local(), kBefore);

    useDatabaseRoute();
    // The null affects herd 10 alone, so 9 and 100 are still stored and the warning names a single
    // herd.
    remote().companyDb().execute("update lectura_comederos set kg_cab = null where id_rodeo = '10'");
    messages->clear();
    verificar();
    EXPECT_EQ(local(), (QStringList{"100/2/4.25/80", "9/1/2.5/90"}));
    EXPECT_EQ(messages->messageTexts(),
              QStringList{"No se guardaron las lecturas de los rodeos 10: sus valores de la nube no son válidos (kg por "
                          "cabeza, porcentaje, escenario o código del rodeo)."});
}

// A store that fails part way rolls the delete back too; the other ways
// out leave the readings as they were, each with its message.
TEST_P(BunkDownloadTest, FailuresLeaveTheLocalReadingsWhole) {
    // The trigger refuses herd 100 alone, so rows of other herds can already be in when the store
    // fails, which is what puts the rollback to the test. Each engine needs its own syntax for
    // raising the error.
    if (GetParam() == db::Engine::Sqlite)
        conn().execute("CREATE TRIGGER falla BEFORE INSERT ON lectura_comederos WHEN NEW.id_cor = '100' "
                       "BEGIN SELECT RAISE(ABORT, 'rodeo 100 rechazado'); END");
    else
        conn().execute("CREATE TRIGGER falla BEFORE INSERT ON lectura_comederos FOR EACH ROW BEGIN "
                       "IF NEW.id_cor = '100' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rodeo 100 rechazado'; "
                       "END IF; END");
    // The local rows are not put back between passes: the second one relies on the first having
    // left them untouched.
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        messages->clear();
        verificar();
        EXPECT_EQ(local(), kBefore);
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_TRUE(messages->calls()[0].text.startsWith("Error ")) << messages->calls()[0].text.toStdString();
        EXPECT_TRUE(messages->calls()[0].text.endsWith(kError));
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error en Sincronizar_Lecturas "));
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    }
    // With the trigger gone, each case below can fail only for the reason it arranges.
    conn().execute("DROP TRIGGER falla");

    useWebRoute();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;  // empty: the error report
        QString detail;   // what the error report says besides its frame
    };
    // A case with a message expects exactly that text; one without expects the error report,
    // containing the detail if there is one.
    const QList<Case> cases{
        {"refused account", [] { G().Password_Nube = "otra"; },
         QStringLiteral("Los datos de usuario o password remotos, no son correctos")},
        {"no reply", [] { web().addFault("lectura_comederos", test::WebFault::noReply()); }, {}},
        {"reply cut short",
         [] {
             // The first object is complete and valid, but the reply breaks off after it. Storing
             // that row would replace three readings with a part of the cloud's.
             web().addFault("lectura_comederos",
                            test::WebFault::withBody("[{\"id_rodeo\":\"9\",\"escenario\":1,\"kg_cab\":1,\"porc\":1},{x"));
         },
         {}},
        // A status other than 2xx is no "the cloud holds no reading", and
        // rows in such a reply are not the cloud's readings.
        {"status 500",
         [] { web().addFault("lectura_comederos", test::WebFault::withStatus(500, "Error: Too many connections")); },
         {}, QStringLiteral("El servidor respondió 500 a la lectura de las lecturas de comederos")},
        {"status 503 with an object",
         [] {
             web().addFault("lectura_comederos",
                            test::WebFault::withStatus(
                                503, "[{\"id_rodeo\":\"9\",\"escenario\":1,\"kg_cab\":1,\"porc\":1}]"));
         },
         {}, QStringLiteral("El servidor respondió 503")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for each case, not just once: the refused account leaves the password at "otra",
        // and the cases after it need an account that is accepted.
        useWebRoute();
        web().clearFaults();
        messages->clear();
        c.arrange();
        verificar();
        EXPECT_EQ(local(), kBefore);
        ASSERT_EQ(messages->calls().size(), 1);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages->calls()[0].text.endsWith(kError)) << messages->calls()[0].text.toStdString();
            // A case without a detail passes here by itself, since every text contains the empty
            // string.
            EXPECT_TRUE(messages->calls()[0].text.contains(c.detail)) << messages->calls()[0].text.toStdString();
        } else
            EXPECT_EQ(messages->calls()[0].text, c.message);
    }
}

// Run with messages: an account without readings in the cloud (an empty
// list, or any 2xx reply without "{") keeps the local ones and still
// reports success; a second start while the first shows its message is
// refused.
TEST_P(BunkDownloadTest, EmptyCloudKeepsTheReadingsAndASecondStartIsRefused) {
    // Client 18 keeps its row, so the cloud table is not empty; it is only empty for this account.
    web().db().execute("delete from lectura_comederos where cliente = 17");
    int nested = 0;
    // Starts a second run from inside the first one's message. It counts as refused when the
    // number of requests has not grown, so a final count of 1 means one message was shown and the
    // nested call sent nothing.
    messages->setOnMsgBox([&](const ui::ScriptedMessages::Call&) {
        const auto before = web().requests().size();
        exchange::Sincronizar_Lecturas(false);
        if (web().requests().size() == before) ++nested;
    });
    exchange::Sincronizar_Lecturas(false);
    EXPECT_EQ(local(), kBefore);
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text, exchange::kLecturasSincronizadas);
    EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Informacion... Exitosa"));
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Information);
    EXPECT_EQ(nested, 1);

    messages->setOnMsgBox({});
    // An empty body and a 204 are both successful replies without an object, so they count as "no
    // readings" and not as a failure.
    for (const test::WebFault& f : {test::WebFault::withBody(""), test::WebFault::withStatus(204)}) {
        web().clearFaults();
        web().addFault("lectura_comederos", f);
        messages->clear();
        exchange::Sincronizar_Lecturas(false);
        EXPECT_EQ(local(), kBefore);
        EXPECT_EQ(messages->messageTexts(), QStringList{exchange::kLecturasSincronizadas});
    }
}

// The TEST_P bodies run only once the suite is instantiated; the engine given here is what
// GetParam() returns in the trigger test.
PELLAVO_BOTH_ENGINES(BunkDownloadTest);
