/*
 * Drives the mixer screen through its download, save and upload buttons against a test cloud, and
 * checks the grid, the messages, the SQL sent and the rows left on both sides. Before each test
 * the fixture writes five local rows and four cloud rows, three of them for account 17 and one for
 * account 18. A test then opens the screen through mixers(), clicks inside the callback, and
 * compares slash-joined rows from stored(), cloud() and grid() with literal lists. Failures are
 * staged through web faults, a changed password or a database trigger, and have to be set before
 * the click they affect. Queued answers likewise go in before the click that asks the question.
 */
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

#include "CloudScreenFixture.h"
#include "QtPrinting.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "recipes/FrmMixers.h"
#include "shell/MixerScreens.h"

using namespace pellavo;
using recipes::FrmMixers;
using K = FrmMixers;
using ui::Answer;

namespace {

// Compared character for character with the upload's insert, so column order and spacing count.
// The address comes before the name here, while stored() and cloud() print the name first.
const QString kHead = QStringLiteral("INSERT INTO mixers (cliente, dir_caja, nombre, calibracion, pesocon, tara, defecto) values ");

// The cloud buttons of the mixer register ("mixers", id 510) on both cloud
// routes (always the built-in account) and both company engines.
class MixerExchangeTest : public test::CloudScreenTest {
protected:
    // Both registers are emptied and rewritten for each test, so a test may change or delete rows
    // without putting them back for the next one.
    void SetUp() override {
        CloudScreenTest::SetUp();
        shell::registerMixerScreens();
        conn().execute("delete from mixers");
        // Rows go in as 1 to 5, so reading them back by Id gives "Local 1/00:01/1/1/8000" first.
        // kLocal spells out the same five rows and has to change together with this loop.
        for (int i = 1; i <= 5; ++i)
            conn().execute("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara) values (?, ?, '1', '1', '8000')",
                           {QStringLiteral("00:0%1").arg(i), QStringLiteral("Local %1").arg(i)});
        fillCloud();
    }
    // Fills both clouds whichever route a test is going to use. Tests with several cases call it
    // again, because an earlier case may have emptied the account.
    static void fillCloud() {
        for (bool webRoute : {true, false}) {
            db::Connection& c = builtInCloud(webRoute);
            c.execute("delete from mixers");
            // The names go in as C, A, B so that a list in name order can't come from insertion
            // order. The calibrations mix "2.5" and "1,5" to show that text values keep the
            // separator they came with.
            cloudMixer(c, 17, "Mixer C", "CC", "2.5");
            cloudMixer(c, 17, "Mixer A", "AA", "1");
            cloudMixer(c, 17, "Mixer B", "BB", "1,5");
            // A row of another account: a read or delete that forgot the cliente condition would
            // show it or remove it.
            cloudMixer(c, 18, "Ajeno", "ZZ", "9");
        }
        // Tests count requests and index into them, so the list has to start empty after the
        // setup.
        web().clearRequests();
    }
    // defecto is '1' here, while an upload writes '0'. The last field of a cloud() row therefore
    // tells an original row from an uploaded one.
    static void cloudMixer(db::Connection& c, int cliente, const QString& nombre, const QString& dir,
                           const QString& cal) {
        c.execute("insert into mixers (cliente, dir_caja, nombre, calibracion, pesocon, tara, defecto) "
                  "values (?, ?, ?, ?, '500', '7000', '1')",
                  {cliente, dir, nombre, cal});
    }
    // "nombre/dir/cal/peso/tara" of the stored register, in id order.
    QStringList stored() {
        // Id order is the order of insertion, so a comparison also checks the sequence in which a
        // save wrote the rows.
        QStringList out;
        auto rs = conn().open("select nombre, dir_caja, calibracion, peso_con, tara from mixers order by Id");
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            for (int i = 0; i < 5; ++i) r << rs->value(i).toString();
            out << r.join('/');
        }
        return out;
    }
    // The account's cloud mixers, by name: "nombre/dir/cal/peso/tara/defecto".
    static QStringList cloud(bool webRoute, int cliente = 17) {
        // Sorting by name makes the result independent of insertion order, which matters because
        // an upload sends its records last to first.
        QStringList out;
        auto rs = builtInCloud(webRoute).open(
            "select nombre, dir_caja, calibracion, pesocon, tara, defecto from mixers where cliente = " +
            QString::number(cliente) + " order by nombre");
        for (; !rs->eof(); rs->moveNext()) {
            QStringList r;
            for (int i = 0; i < 6; ++i) r << rs->value(i).toString();
            out << r.join('/');
        }
        return out;
    }
    // Joins the cells from ColId to ColTara, six fields per record. A downloaded row reads
    // "0/Mixer A/AA/1/500/7000", with the ID in front.
    static QStringList grid(FrmMixers& s) {
        QStringList out;
        for (int i = 0; i < s.Report->recordCount(); ++i) {
            QStringList r;
            for (int c = K::ColId; c <= K::ColTara; ++c) r << s.Report->record(i)->text(c);
            out << r.join('/');
        }
        return out;
    }
    // The callback runs while the modal screen is open. A failed ASSERT inside it returns from the
    // callback alone, so the checks written after this call still run.
    void mixers(const std::function<void(FrmMixers&)>& drive) { openModal<FrmMixers>(QStringLiteral("mixers"), drive); }
    const QStringList kLocal{"Local 1/00:01/1/1/8000", "Local 2/00:02/1/1/8000", "Local 3/00:03/1/1/8000",
                             "Local 4/00:04/1/1/8000", "Local 5/00:05/1/1/8000"};
};

}  // namespace

// "Descargar" shows the account's mixers by name with ID 0 in six columns,
// values as they are, and offers "Guardar", which stores the grid (an
// edited name included) in place of the register; a second click while
// the download runs is refused.
TEST_P(MixerExchangeTest, DownloadThenGuardarReplacesTheRegister) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        // A test starts on the web route, so the web pass has to come first: the loop switches to
        // the database and does not switch back.
        if (!webRoute) useDatabaseRoute();
        mixers([&](FrmMixers& s) {
            int clicks = 0;
            // The timer is queued before the first click and can fire only when events are
            // processed. Finding clicks at 1 straight after that click returns proves that the
            // second click arrived during the download, not after it.
            QTimer::singleShot(0, &s, [&] {
                ++clicks;
                s.CmdDescargar->click();
            });
            s.CmdDescargar->click();
            EXPECT_EQ(clicks, 1);
            EXPECT_EQ(s.Report->columnCount(), 6);
            EXPECT_EQ(grid(s), (QStringList{"0/Mixer A/AA/1/500/7000", "0/Mixer B/BB/1,5/500/7000",
                                            "0/Mixer C/CC/2.5/500/7000"}));
            EXPECT_TRUE(s.FrDesFin->isVisible());
            EXPECT_FALSE(s.FrEspere->isVisible());
            EXPECT_TRUE(messages->messageTexts().isEmpty());
            if (webRoute) {
                const auto reqs = web().requests();
                // One download makes two requests, the read of the mixers being the second. A
                // second click that got through would raise the count. The ASSERT also guards the
                // indexing of reqs[1] below.
                ASSERT_EQ(reqs.size(), 2) << "the second click sent nothing";
                EXPECT_EQ(reqs[1].path, QStringLiteral("/vremoto.php?"));
                EXPECT_EQ(reqs[1].sql, QStringLiteral("select * from mixers where cliente = 17 order by nombre"));
            }
            // The quotes in the new name test the save's SQL: they must reach the register as
            // typed, neither doubled nor ending the string early.
            s.Report->record(0)->item(K::ColNombre)->setValue(QStringLiteral("Mixer 'A'"));
            s.CmdGua->click();
            EXPECT_FALSE(s.FrDesFin->isVisible());
            // The seventh column is back, which shows that the grid has left the six-column
            // download layout for the register's own.
            EXPECT_EQ(s.Report->columnCount(), 7);
            EXPECT_EQ(s.Report->recordCount(), 3);
        });
        // The rows come back in Id order and match the grid from top to bottom. None of the five
        // local rows may remain.
        EXPECT_EQ(stored(), (QStringList{"Mixer 'A'/AA/1/500/7000", "Mixer B/BB/1,5/500/7000", "Mixer C/CC/2.5/500/7000"}));
        EXPECT_TRUE(messages->messageTexts().isEmpty());
    }
}

// 150 mixers: the web route's panel counts to 100 and starts again at 1;
// the database route counts to the rows it has.
TEST_P(MixerExchangeTest, ProgressOfALongDownload) {
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        db::Connection& c = builtInCloud(webRoute);
        c.execute("delete from mixers");
        // The number is padded to three digits, M000 to M149, so that name order equals numeric
        // order and M149 is the last row downloaded.
        for (int i = 0; i < 150; ++i)
            cloudMixer(c, 17, QStringLiteral("M%1").arg(i, 3, 10, QLatin1Char('0')), "X", "1");
        if (!webRoute) useDatabaseRoute();
        mixers([&](FrmMixers& s) {
            s.CmdDescargar_Click();
            EXPECT_EQ(s.Report->recordCount(), 150);
            EXPECT_EQ(s.FrEspere->maximum(), webRoute ? 100 : 150);
            // On the web route, rows 1 to 100 fill the panel and rows 101 to 150 count from 1
            // again, ending at 50. The database route ends at 150 of 150.
            EXPECT_EQ(s.FrEspere->value(), webRoute ? 50 : 150);
            EXPECT_EQ(s.FrEspere->caption(), QStringLiteral("Descargando M149 ... ESPERE"));
        });
    }
}

// A refusal, an empty account and a failing or refused reply: no "Descarga finalizada"
// (hidden first even when it was up), the register untouched.
TEST_P(MixerExchangeTest, DownloadsThatDoNotFinishOfferNothing) {
    struct Case {
        const char* name;
        bool webRoute;
        // Runs between two downloads on the same open screen, so the first succeeds and the second
        // meets the trouble.
        std::function<void()> arrange;
        QString message;  // ends with
    };
    // An empty account gives a different text on each route. The cut reply holds one complete
    // object before it breaks off, and the whole download still has to count as failed.
    const QList<Case> cases{
        {"refused, web", true, [] { G().Password_Nube = "otra"; },
         QStringLiteral("Los datos de usuario o password remotos, no son correctos")},
        {"refused, database", false, [] { G().Password_Nube = "otra"; },
         QStringLiteral("Los datos de usuario o password remotos, no son correctos")},
        {"empty, web", true, [] { web().db().execute("delete from mixers where cliente = 17"); },
         QStringLiteral("No existen datos a mostrar")},
        {"empty, database", false, [] { remote().builtInDb().execute("delete from mixers where cliente = 17"); },
         QStringLiteral("No hay registros a descargar")},
        {"no reply", true, [] { web().addFault("from mixers", test::WebFault::noReply()); },
         QStringLiteral(") en procedimiento CmdDescargar_Click de Formulario FrmMixers")},
        {"reply cut short", true,
         [] { web().addFault("from mixers", test::WebFault::withBody("[{\"nombre\":\"A\"},{\"nombre\":")); },
         QStringLiteral(") en procedimiento CmdDescargar_Click de Formulario FrmMixers")},
        // The service refused the read: no "No existen datos a mostrar",
        // which would pass for an empty account.
        {"status 500, web", true,
         [] { web().addFault("from mixers", test::WebFault::withStatus(500, "Error: Too many connections")); },
         QStringLiteral("(El servidor respondió 500 a la lectura de los mixers de la cuenta: Error: Too many "
                        "connections) en procedimiento CmdDescargar_Click de Formulario FrmMixers")},
    };
    // Each case spoils something different: the rows, the replies or the password. All three are
    // restored first, otherwise the initial download of the next case would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillCloud();
        web().clearFaults();
        G().Password_Nube = "secreto";
        if (c.webRoute)
            useWebRoute();
        else
            useDatabaseRoute();
        mixers([&](FrmMixers& s) {
            s.CmdDescargar_Click();
            // The finished panel must be up before the trouble starts; otherwise finding it hidden
            // afterwards would prove nothing.
            ASSERT_TRUE(s.FrDesFin->isVisible());
            messages->clear();
            c.arrange();
            s.CmdDescargar_Click();
            EXPECT_FALSE(s.FrDesFin->isVisible());
            EXPECT_FALSE(s.FrEspere->isVisible());
            ASSERT_EQ(messages->calls().size(), 1);
            EXPECT_TRUE(messages->calls()[0].text.endsWith(c.message)) << messages->calls()[0].text.toStdString();
        });
        EXPECT_EQ(stored(), kLocal);
    }
}

// "Subir": one delete of the account's rows and one insert whose tuples run
// from the last record to the first, values unchanged but quotes doubled.
TEST_P(MixerExchangeTest, SubirReplacesTheAccountsMixersInTheCloud) {
    // Gives one row a quoted name and a decimal comma. Local '1' must travel as 'Local ''1''' and
    // 1,5 must stay inside quotes, where its comma can't split the tuple.
    conn().execute("update mixers set nombre = 'Local ''1''', calibracion = '1,5' where nombre = 'Local 1'");
    const QString tuples = "('17','00:05','Local 5','1','1','8000','0'),('17','00:04','Local 4','1','1','8000','0'),"
                           "('17','00:03','Local 3','1','1','8000','0'),('17','00:02','Local 2','1','1','8000','0'),"
                           "('17','00:01','Local ''1''','1,5','1','8000','0')";
    const QStringList expected{"Local '1'/00:01/1,5/1/8000/0", "Local 2/00:02/1/1/8000/0", "Local 3/00:03/1/1/8000/0",
                               "Local 4/00:04/1/1/8000/0", "Local 5/00:05/1/1/8000/0"};
    for (bool webRoute : {true, false}) {
        SCOPED_TRACE(webRoute ? "web" : "database");
        if (!webRoute) useDatabaseRoute();
        messages->clear();
        web().clearRequests();
        mixers([&](FrmMixers& s) {
            // Answering No must send nothing. The three messages counted below are this question,
            // the second question and the success notice.
            messages->pushAnswer(Answer::No);
            s.CmdEnviar_Click();
            EXPECT_TRUE(web().requests().isEmpty());
            EXPECT_FALSE(s.FrEspere->isVisible());

            messages->pushAnswer(Answer::Yes);
            s.CmdEnviar_Click();
            EXPECT_FALSE(s.FrEspere->isVisible());
            EXPECT_EQ(s.Report->columnCount(), 7);
        });
        ASSERT_EQ(messages->calls().size(), 3);
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Agregar"));
        EXPECT_EQ(messages->calls()[2].text, QStringLiteral("Los datos fueron enviados exitosamente"));
        EXPECT_EQ(cloud(webRoute), expected);
        EXPECT_EQ(cloud(webRoute, 18).size(), 1);
        EXPECT_EQ(stored().size(), 5);
        if (webRoute) {
            const QStringList sql = web().statements();
            // The read comes before the delete because its rows are what a failed insert sends
            // back; after the delete there would be nothing left to read.
            ASSERT_EQ(sql.size(), 4);
            EXPECT_EQ(sql[1], QStringLiteral("select * from mixers where cliente = 17"));
            EXPECT_EQ(sql[2], QStringLiteral("delete from mixers where cliente = 17"));
            EXPECT_EQ(sql[3], kHead + tuples);
        }
    }

    // An empty grid empties the account's cloud register, after the question.
    useWebRoute();
    // The web pass above left five uploaded rows in this account, so finding it empty below shows
    // that the delete was sent even with no rows to insert.
    conn().execute("delete from mixers");
    mixers([&](FrmMixers& s) {
        messages->pushAnswer(Answer::Yes);
        s.CmdEnviar_Click();
    });
    EXPECT_TRUE(cloud(true).isEmpty());
    EXPECT_EQ(cloud(true, 18).size(), 1);
}

// A refused insert gives the account its mixers back: on the web route by
// sending back the rows read before the delete, on the database route by
// the remote transaction.
TEST_P(MixerExchangeTest, AFailedSubirLeavesTheCloudAsItWas) {
    // The final 1 is defecto. Rows put back must carry it too, since an upload from the grid would
    // leave 0.
    const QStringList before{"Mixer A/AA/1/500/7000/1", "Mixer B/BB/1,5/500/7000/1", "Mixer C/CC/2.5/500/7000/1"};
    test::WebFault once = test::WebFault::withStatus(500, "Error: rechazado");
    once.times = 1;  // the insert of the grid's rows; the rows sent back go in
    // The put-back also begins with INSERT INTO mixers, so without the limit of one use this fault
    // would refuse it as well.
    web().addFault("^INSERT INTO mixers", once);
    mixers([&](FrmMixers& s) {
        messages->pushAnswer(Answer::Yes);
        s.CmdEnviar_Click();
        EXPECT_FALSE(s.FrEspere->isVisible());
    });
    ASSERT_EQ(messages->calls().size(), 2);
    EXPECT_EQ(messages->calls()[1].text,
              QStringLiteral("ERROR en subir Mixers\nSe volvieron a cargar en la nube los mixers que tenía antes."));
    EXPECT_EQ(messages->calls()[1].title, QStringLiteral("Error"));
    EXPECT_EQ(messages->calls()[1].icon, ui::Icon::Critical);
    EXPECT_EQ(cloud(true), before);
    EXPECT_EQ(stored(), kLocal);

    useDatabaseRoute();
    // Refuses the middle one of five rows, so the error comes after the delete and with other rows
    // already accepted. Getting the old list back therefore needs the delete undone as well as the
    // inserts.
    remote().builtInDb().execute("CREATE TRIGGER falla BEFORE INSERT ON mixers FOR EACH ROW BEGIN "
                                 "IF NEW.nombre = 'Local 3' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rechazado'; "
                                 "END IF; END");
    messages->clear();
    mixers([&](FrmMixers& s) {
        messages->pushAnswer(Answer::Yes);
        s.CmdEnviar_Click();
    });
    // Dropped before the checks, because a failed ASSERT returns at once and would leave the
    // trigger in place.
    remote().builtInDb().execute("DROP TRIGGER falla");
    ASSERT_EQ(messages->calls().size(), 2);
    EXPECT_TRUE(messages->calls()[1].text.endsWith(") en procedimiento CmdEnviar_Click de Formulario FrmMixers"));
    // The comparison is exact, including the space at the end of the title.
    EXPECT_EQ(messages->calls()[1].title, QStringLiteral("Error en CmdEnviar_Click "));
    EXPECT_EQ(cloud(false), before);
}

// A refused delete, whether by its status or by an error text, stops
// "Subir" before the insert: the account keeps its mixers once, not twice.
TEST_P(MixerExchangeTest, ARefusedDeleteStopsBeforeTheInsert) {
    const QStringList before{"Mixer A/AA/1/500/7000/1", "Mixer B/BB/1,5/500/7000/1", "Mixer C/CC/2.5/500/7000/1"};
    struct Case {
        const char* what;
        // The second case answers 200 with an error text in the body, so a check of the status
        // alone would take the delete as done and go on to insert.
        test::WebFault fault;
        QString says;
    };
    const QList<Case> cases{
        {"status 500", test::WebFault::withStatus(500, "Lock wait timeout exceeded"),
         "El servidor respondió 500 al borrado de los mixers de la cuenta: Lock wait timeout exceeded"},
        {"error text with 200", test::WebFault::withBody("Error: Lock wait timeout exceeded"),
         "El servidor respondió 200 al borrado de los mixers de la cuenta: Error: Lock wait timeout exceeded"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The cloud isn't refilled between cases: a refused delete has to leave the three rows
        // where SetUp put them, and the next case relies on that.
        web().clearFaults();
        web().addFault("^delete from mixers", k.fault);
        web().clearRequests();
        messages->clear();
        mixers([&](FrmMixers& s) {
            messages->pushAnswer(Answer::Yes);
            s.CmdEnviar_Click();
            EXPECT_FALSE(s.FrEspere->isVisible());
        });
        ASSERT_EQ(messages->calls().size(), 2);
        EXPECT_EQ(messages->calls()[1].text,
                  QStringLiteral("ERROR en subir Mixers\n") + k.says + QStringLiteral("\nNo se subió ningún mixer."));
        EXPECT_EQ(messages->calls()[1].title, QStringLiteral("Error"));
        EXPECT_EQ(messages->calls()[1].icon, ui::Icon::Critical);
        const QStringList sql = web().statements();
        // The delete is the third and last statement. Neither the insert nor a put-back may
        // follow, since either would add rows next to those still there.
        ASSERT_EQ(sql.size(), 3) << sql.join("|").toStdString();
        EXPECT_TRUE(sql[2].startsWith("delete from mixers"));
        EXPECT_EQ(cloud(true), before);
        EXPECT_EQ(stored(), kLocal);
    }
}

// "Se volvieron a cargar..." only when the previous mixers were read and
// the service took them back: a refused read of them stops before the
// delete, an account that had none says so, a refused put-back says that.
TEST_P(MixerExchangeTest, ThePutBackIsToldOnlyWhenItHappened) {
    const QStringList before{"Mixer A/AA/1/500/7000/1", "Mixer B/BB/1,5/500/7000/1", "Mixer C/CC/2.5/500/7000/1"};
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // A text starting with ")" marks the end of a general error report and is compared as a
        // suffix. Other texts must match in full after the heading.
        QString says;  // after "ERROR en subir Mixers\n", or the end of an error report
        QStringList after;
    };
    const QList<Case> cases{
        {"the read of the previous ones refused",
         [] {
             // Anchored to the select, because a plain "from mixers" would also match the delete.
             // The insert fault beside it comes into play only if the upload wrongly carries on.
             web().addFault("^select \\* from mixers", test::WebFault::withStatus(500, "Too many connections"));
             web().addFault("^INSERT INTO mixers", test::WebFault::withStatus(500, "Error: no"));
         },
         ") en procedimiento CmdEnviar_Click de Formulario FrmMixers", before},
        {"none before",
         [] {
             web().db().execute("delete from mixers where cliente = 17");
             web().addFault("^INSERT INTO mixers", test::WebFault::withStatus(500, "Error: no"));
         },
         "La cuenta no tenía mixers en la nube antes de subir.", {}},
        {"put-back refused",
         [] { web().addFault("^INSERT INTO mixers", test::WebFault::withStatus(500, "Error: no")); },
         "No se pudieron volver a cargar en la nube los mixers que tenía antes.", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Needed for each case, since a refused put-back leaves the account without rows. It also
        // clears the recorded requests, so the statements checked below belong to the current
        // case.
        fillCloud();
        web().clearFaults();
        k.arrange();
        messages->clear();
        mixers([&](FrmMixers& s) {
            messages->pushAnswer(Answer::Yes);
            s.CmdEnviar_Click();
        });
        ASSERT_EQ(messages->calls().size(), 2);
        const QString text = messages->calls()[1].text;
        EXPECT_FALSE(text.contains("Se volvieron a cargar")) << text.toStdString();
        if (k.says.startsWith(')')) {
            EXPECT_TRUE(text.contains("El servidor respondió 500 a la lectura de los mixers de la cuenta: Too many "
                                      "connections"))
                << text.toStdString();
            EXPECT_TRUE(text.endsWith(k.says)) << text.toStdString();
            EXPECT_FALSE(web().statements().join("|").contains("delete from mixers"));
        } else {
            EXPECT_EQ(text, QStringLiteral("ERROR en subir Mixers\n") + k.says);
        }
        EXPECT_EQ(cloud(true), k.after);
        EXPECT_EQ(stored(), kLocal);
    }
}

// "Guardar" whose second row does not fit rolls back: the five stored rows
// stay, the grid keeps the download and the panel stays up.
TEST_P(MixerExchangeTest, GuardarThatFailsKeepsTheRegister) {
    // The first row of the reply is valid and the second has this 256-character name. A save
    // without rollback could leave "Nuevo" behind or lose the old rows.
    const QString largo(256, u'x');
    web().addFault("from mixers", test::WebFault::withBody(("[{\"nombre\":\"Nuevo\",\"dir_caja\":\"N1\",\"calibracion\":"
                                                            "2.5,\"pesocon\":\"1\",\"tara\":\"1\"},{\"nombre\":\"" +
                                                            largo + "\",\"dir_caja\":\"N2\"}]")
                                                               .toUtf8()));
    mixers([&](FrmMixers& s) {
        s.CmdDescargar_Click();
        ASSERT_EQ(s.Report->recordCount(), 2);
        // calibracion arrives as a JSON number here and is shown with a decimal comma. The same
        // value sent as text, as in the first test, stays "2.5".
        EXPECT_EQ(s.Report->record(0)->text(K::ColCal), QStringLiteral("2,5"));  // a number in the locale's writing
        s.CmdGua_Click();
        // One message in total, so the download itself was silent even though its second row lacks
        // three of the fields.
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_TRUE(messages->calls()[0].text.endsWith(") en procedimiento CmdGua_Click de Formulario FrmMixers"));
        EXPECT_EQ(messages->calls()[0].title, QStringLiteral("Error en CmdGua_Click "));
        // The panel and the six columns stay, so the user still has the downloaded rows on screen
        // after the error.
        EXPECT_TRUE(s.FrDesFin->isVisible());
        EXPECT_EQ(s.Report->recordCount(), 2);
        EXPECT_EQ(s.Report->columnCount(), 6);
    });
    EXPECT_EQ(stored(), kLocal);
}

// TEST_P bodies need an instantiation to run. This supplies the engine parameter, so each test,
// with its own loop over the cloud routes, is repeated per company engine.
PELLAVO_BOTH_ENGINES(MixerExchangeTest);
