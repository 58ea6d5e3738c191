// A desk asked to end while it is at work: every window closed as the end
// of a desktop session (a logout) closes them, SIGTERM or SIGHUP, at each
// step of the backup on command and of its compaction, of a save that waits
// for another desk's read, and of a report's read. Each desk is the whole
// program run as a child process, logged in through its login window. It
// ends by itself (in the checked build with no memory fault), the work it
// was at done whole or not at all, the company file whole, and its line
// gone from the lock file.
//
// And a logout refused: with a box of the feeds screen up, the person
// logging out is asked the screen's question about unsaved changes; "No"
// keeps the desk open and working, every later box shown and answered.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <optional>

#include "Desks.h"
#include "OtherDesk.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/db/CrashSeam.h"
#include "core/schema/CompanyDatabase.h"
#include "core/security/Passwords.h"
#include "core/settings/SettingsFiles.h"
#include "core/ui/EventWaits.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"
#include "reports/viewer/FrmReportes.h"
#include "settings/Backup.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"

using namespace pellavo;
using test::DeskEnd;

namespace {

const QString kNick = QStringLiteral("jperez");
const QString kPassword = QStringLiteral("Clave.1");
// A report whose read runs until it is stopped (or its clock runs out).
const QString kSlowReport = QStringLiteral("Cuenta larga");
const char* const kFeeds[] = {"Maiz", "Silo", "Soja"};

// ---------------------------------------------------------------------------
// The desk's side

// The steps the program reaches, counted from its start: "<work>:<step>:<n>".
QString g_stopAt;
QHash<QString, int> g_reached;

void reach(const QString& step) {
    const QString name = step + QLatin1Char(':') + QString::number(++g_reached[step]);
    test::sayLine("step " + name.toUtf8());
    if (name == g_stopAt) test::ProgramDesk::current()->gate(name);
}

feeds::FrmAlimentos* feedsScreen() { return qobject_cast<feeds::FrmAlimentos*>(ui::topModal()); }

// A run of the feeds save writes, commits, or is stopped by another desk's
// lock and runs again: its first write of each run and the others counted.
bool g_wroteThisRun = false;
void saveStep(db::seam::Point p, db::Engine) {
    if (!feedsScreen()) return;
    if (p == db::seam::Point::Write) {
        if (g_wroteThisRun) return;
        g_wroteThisRun = true;
        reach(QStringLiteral("save:Write"));
        return;
    }
    g_wroteThisRun = false;
    reach(p == db::seam::Point::Commit ? QStringLiteral("save:Commit") : QStringLiteral("save:Retry"));
}

// Commands of the parent beyond the desk's own: "backup" (Realizar Backup),
// "feeds" (the feeds screen), "feeds-ms <feed> <value>" (a dry matter typed
// into the feeds grid), "report <name>" (the report opened and listed).
bool command(const QString& line) {
    shell::MdiPrincipal* main = shell::mdiPrincipal();
    const QStringList words = line.split(QLatin1Char(' '));
    if (!main) return false;
    if (line == QLatin1String("backup")) {
        shell::Command c;
        c.id = 3;
        main->Execute(c);
        return true;
    }
    if (line == QLatin1String("feeds")) {
        // "feeds ready" once the screen is up and its load over: its event
        // loop runs, no wait of its load.
        auto* ready = new QTimer(main);
        ready->setInterval(5);
        QObject::connect(ready, &QTimer::timeout, ready, [ready] {
            if (!feedsScreen() || !feedsScreen()->isVisible() || ui::eventWaitDepth() > 0) return;
            test::sayLine("feeds ready");
            ready->deleteLater();
        });
        ready->start();
        shell::Command c;
        c.key = QStringLiteral("carali");
        main->Execute(c);
        return true;
    }
    if (words.value(0) == QLatin1String("feeds-ms")) {
        feeds::FrmAlimentos* s = feedsScreen();
        if (!s) return false;
        for (int i = 0; i < s->Report->rowCount(); ++i)
            if (s->Report->row(i).text(feeds::FrmAlimentos::ColDescripcion) == words.value(1)) {
                s->Report->applyEdit(i, feeds::FrmAlimentos::ColMs, words.value(2));
                return true;
            }
        return false;
    }
    if (words.value(0) == QLatin1String("report")) {
        shell::Command c;
        c.id = 3;
        c.parameter = QStringLiteral("reportes");
        c.caption = line.section(QLatin1Char(' '), 1);
        main->Execute(c);
        auto* viewer = main->mdi->findChild<reports::FrmReportes*>();
        if (!viewer) return false;
        // The read begins once its wait frame is up.
        struct Shown : QObject {
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Show) reach(QStringLiteral("read"));
                return false;
            }
        };
        auto* shown = new Shown;
        shown->setParent(viewer);
        viewer->FrEspere()->installEventFilter(shown);
        viewer->CmdVer()->click();
        return true;
    }
    return false;
}

// Says "start-up jobs over" once the main window's start-up timer has run
// its jobs (its automatic trips write to the company).
void sayWhenStartedUp() {
    static bool watching = false;
    shell::MdiPrincipal* main = shell::mdiPrincipal();
    if (watching || !main) return;
    watching = true;
    // After the timer's own handler, connected first.
    QObject::connect(main->T2, &QTimer::timeout, main, [] { test::sayLine("start-up jobs over"); });
}

// Argument: the step to stop at, as reach() names it (none: empty).
const test::ChildRoleRegistration endingDesk("ending-desk", [](const QStringList& args) {
    g_stopAt = args.value(0);
    settings::cabinetStepHook() = [](settings::CabinetStep s) {
        static const char* const names[] = {"Write", "Check", "Verify", "Replace"};
        reach(QStringLiteral("cabinet:") + QLatin1String(names[int(s)]));
    };
    db::compactionStepHook() = [](db::CompactionStep s) {
        static const char* const names[] = {"Compact", "Check", "Place", "Replace", "Keep"};
        reach(QStringLiteral("compaction:") + QLatin1String(names[int(s)]));
    };
    db::seam::install(saveStep);
    QTimer startedUp;
    startedUp.setInterval(5);
    QObject::connect(&startedUp, &QTimer::timeout, sayWhenStartedUp);
    startedUp.start();
    test::ProgramDesk desk(command);
    return desk.run(kNick, kPassword);
});

// ---------------------------------------------------------------------------
// The tests' side

class Ending : public ::testing::Test {
protected:
    void SetUp() override {
        shell::installCompanyCatalog();
        setConnectionKind(QStringLiteral("Acces"));
        m_path = m_dir.file(QStringLiteral("Campo.mdb"));
        schema::createCompanyDatabase(m_path);
        writeConnectionPath(QStringLiteral("conexion.txt"), m_path);
        auto c = db::openSqlite(m_path);
        c->execute(QStringLiteral("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, "
                                  "operario, defa) values (1, 'Juan', 'Pérez', 20111222, ?, ?, 0, 0)"),
                   {login::hashPassword(kPassword, 1000), kNick});
        for (const char* f : kFeeds)
            c->execute(QStringLiteral("insert into alimentos (descripcion, ms, alimento, rigurosidad) "
                                      "values (?, 0.35, -1, 10)"),
                       {QString::fromLatin1(f)});
        // The slow report: a count over a table crossed with itself.
        c->execute(QStringLiteral("create table numeros (n integer)"));
        c->beginTrans();
        for (int i = 0; i < 1000; ++i) c->execute(QStringLiteral("insert into numeros values (?)"), {i});
        c->commitTrans();
        c->execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, '3', null)"), {kSlowReport});
        c->execute(QStringLiteral("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, subSqlDb) "
                                  "select max(Id), '0', 'Unica', ?, '' from reportes"),
                   {QStringLiteral("select count(*) as Cuenta from numeros a, numeros b, numeros c, numeros d")});
        c->close();
    }

    // A desk logged in, its main window up and its start-up jobs over.
    std::unique_ptr<test::ChildProcess> startDesk(const QString& stopAt = {}) {
        auto desk = std::make_unique<test::ChildProcess>(QStringLiteral("ending-desk"), QStringList{stopAt});
        EXPECT_TRUE(desk->waitForLine("start-up jobs over")) << qPrintable(desk->output());
        return desk;
    }

    // The dry matter stored for each feed.
    QList<double> storedMs() {
        auto c = db::openSqlite(m_path);
        QList<double> ms;
        for (const char* f : kFeeds)
            ms << c->scalar(QStringLiteral("select ms from alimentos where descripcion = ?"), {QString::fromLatin1(f)})
                      .toDouble();
        return ms;
    }

    // The company file whole, its feeds there, and no line of a desk left
    // in its lock file.
    void expectCompanyWholeAndLeft() {
        EXPECT_FALSE(QFileInfo::exists(lockFilePath(m_path))) << qPrintable(m_dir.read("Campo.ldb"));
        auto c = db::openSqlite(m_path);
        EXPECT_EQ(c->scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(c->scalar(QStringLiteral("select count(*) from alimentos where descripcion in ('Maiz', 'Silo', "
                                           "'Soja')")).toInt(),
                  3);
    }

    test::ProgramDir m_dir;
    QString m_path;
};

struct Step {
    const char* work;  // "backup", "save" or "read"
    const char* at;    // the step, as the desk names it
    bool gate = true;  // the desk waits there for the end (else it goes on: the end comes meanwhile)
};

void PrintTo(const Step& s, std::ostream* os) { *os << s.at; }

class EndDuringWork : public Ending, public ::testing::WithParamInterface<std::tuple<DeskEnd, Step>> {};

// The end comes at one step of a work, which goes on to its end; then the
// windows close and the program ends.
TEST_P(EndDuringWork, TheWorkEndsWholeAndThenTheProgram) {
    const auto [end, step] = GetParam();
    const QString work = QString::fromLatin1(step.work);
    SCOPED_TRACE(std::string(test::deskEndName(end)) + " at " + step.at);
    auto desk = startDesk(step.gate ? QString::fromLatin1(step.at) : QString());
    std::shared_ptr<db::Connection> other;
    std::optional<test::HeldRead> otherDesk;  // its read, on `other`
    if (work == QLatin1String("backup")) {
        ASSERT_TRUE(desk->send("backup"));
    } else if (work == QLatin1String("save")) {
        // Another desk reads the company meanwhile: the save's commit waits
        // for it, and runs again once it has let go.
        other = db::openSqlite(m_path);
        otherDesk.emplace(*other);
        ASSERT_TRUE(desk->send("feeds"));
        ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send("feeds-ms Maiz 0.5"));
        ASSERT_TRUE(desk->send("feeds-ms Silo 0.6"));
        ASSERT_TRUE(desk->send("feeds-ms Soja 0.7"));
        ASSERT_TRUE(desk->send("click Grabar"));
        ASSERT_TRUE(desk->waitForLine("box up: ¿Confirma los cambios realizados?")) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send("answer Sí"));
    } else {
        ASSERT_TRUE(desk->send("report " + kSlowReport.toUtf8()));
    }
    const QByteArray at(step.at);
    // The other desk lets go once the save met it and is to run again.
    const auto letGo = [&] {
        if (!otherDesk) return;
        ASSERT_TRUE(desk->waitForLine("step save:Retry:1")) << qPrintable(desk->output());
        otherDesk.reset();
    };
    if (!step.gate) {
        ASSERT_TRUE(desk->waitForLine("step " + at)) << qPrintable(desk->output());
        test::askDeskToEnd(*desk, end);
    } else {
        ASSERT_TRUE(desk->waitForLine("at " + at)) << qPrintable(desk->output());
        // Past its first write, the save has met the other desk already.
        if (at != "save:Write:1") letGo();
        test::endDeskAtGate(*desk, end);
    }
    letGo();
    test::expectDeskEndedCleanly(*desk);
    expectCompanyWholeAndLeft();
    const QString said = desk->output();
    if (work == QLatin1String("backup")) {
        // The backup's cabinet is whole: it lists the company's file.
        const QStringList cabinets = QDir(m_dir.path()).entryList({QStringLiteral("*.cab")}, QDir::Files);
        ASSERT_EQ(cabinets.size(), 1) << qPrintable(cabinets.join(u' '));
        const QList<settings::CabEntry> entries = settings::listCabinet(m_dir.file(cabinets.first()));
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.first().name, QStringLiteral("Campo.mdb"));
    } else if (work == QLatin1String("save")) {
        EXPECT_EQ(storedMs(), (QList<double>{0.5, 0.6, 0.7})) << qPrintable(said.right(3000));
    }
}

const Step kSteps[] = {
    {"backup", "cabinet:Write:1"},      {"backup", "cabinet:Check:1"},    {"backup", "cabinet:Verify:1"},
    {"backup", "cabinet:Replace:1"},    {"backup", "compaction:Compact:1"}, {"backup", "compaction:Check:1"},
    {"backup", "compaction:Place:1"},   {"backup", "compaction:Replace:1"}, {"save", "save:Write:1"},
    {"save", "save:Retry:1"},           {"save", "save:Commit:2"},          {"read", "read:1", false},
};

std::string stepName(const ::testing::TestParamInfo<std::tuple<DeskEnd, Step>>& info) {
    std::string s = std::get<1>(info.param).at;
    for (char& ch : s)
        if (ch == ':') ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Logout, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Logout), ::testing::ValuesIn(kSteps)), stepName);
INSTANTIATE_TEST_SUITE_P(Sigterm, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Term), ::testing::ValuesIn(kSteps)), stepName);
INSTANTIATE_TEST_SUITE_P(Sighup, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Hup), ::testing::ValuesIn(kSteps)), stepName);

// A logout while a box of the feeds screen is up: the box is answered as
// its close button answers it, and the person logging out is asked the
// screen's question about its unsaved changes. "No" keeps the desk open:
// every later box is shown and answered, "Grabar" stores, and SIGTERM with
// unsaved changes still ends it cleanly. "Sí" ends the program; a signal
// while the question is up ends it too.
TEST_F(Ending, ALogoutAtAFeedsBoxAsksAboutUnsavedChanges) {
    const QByteArray question = "box up: ¿Esta seguro de salir sin guardar los cambios?";
    const struct {
        const char* name;
        const char* ms;       // typed for Maiz
        QByteArray box;       // up when the logout comes
        const char* answer;   // to the question; none: SIGHUP instead
    } cases[] = {
        {"the save's question, then No", "0.5", "box up: ¿Confirma los cambios realizados?", "No"},
        {"the dry-matter box, then Sí", "0",
         "box up: El alimento Maiz no tiene valor de Materia Seca, este dato es requerido para continuar", "Sí"},
        {"the save's question, then SIGHUP", "0.5", "box up: ¿Confirma los cambios realizados?", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = storedMs().first();
        auto desk = startDesk();
        ASSERT_TRUE(desk->send("feeds"));
        ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send(QByteArray("feeds-ms Maiz ") + c.ms));
        ASSERT_TRUE(desk->send("click Grabar"));
        ASSERT_TRUE(desk->waitForNextLine("box up: ¿Confirma los cambios realizados?")) << qPrintable(desk->output());
        if (c.box != "box up: ¿Confirma los cambios realizados?") {
            ASSERT_TRUE(desk->send("answer Sí"));
            ASSERT_TRUE(desk->waitForNextLine(c.box)) << qPrintable(desk->output());
        }
        ASSERT_TRUE(desk->send("logout"));
        ASSERT_TRUE(desk->waitForNextLine(question)) << qPrintable(desk->output());
        if (!c.answer) {
            test::askDeskToEnd(*desk, DeskEnd::Hup);
        } else {
            ASSERT_TRUE(desk->send(QByteArray("answer ") + c.answer));
        }
        if (c.answer && QByteArray(c.answer) == "No") {
            // The desk stays and works: its boxes are shown and answered.
            ASSERT_TRUE(desk->send("click Grabar"));
            ASSERT_TRUE(desk->waitForNextLine("box up: ¿Confirma los cambios realizados?")) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer Sí"));
            ASSERT_TRUE(desk->waitForNextLine("box up: Datos guardados correctamente")) << qPrintable(desk->output());
            EXPECT_EQ(storedMs().first(), 0.5);
            ASSERT_TRUE(desk->send("answer Aceptar"));
            ASSERT_TRUE(desk->send("feeds-ms Maiz 0.9"));
            test::askDeskToEnd(*desk, DeskEnd::Term);
        }
        test::expectDeskEndedCleanly(*desk);
        expectCompanyWholeAndLeft();
        EXPECT_EQ(storedMs().first(), c.answer && QByteArray(c.answer) == "No" ? 0.5 : before);
    }
}

}  // namespace
