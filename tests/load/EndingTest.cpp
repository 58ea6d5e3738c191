// A desk asked to end while it is at work: the desktop session logged out
// (the commit request, as a session manager that lets the program ask and
// as Qt's own here, then the Quit, all taken inside the work's wait), SIGTERM
// or SIGHUP, at each step of the backup on command and of its compaction,
// of the maintenance screen's backup and compaction, of the space release,
// of a restore, of a save that waits for another desk's read, of a report's
// read, and with a file dialog, a confirm box or a context menu up. Each
// desk is the whole program run as a child process, logged in through its
// login window. It ends by itself (in the checked build with no memory
// fault), the work it was at done whole or not at all, the company file
// whole, and its line gone from the lock file.
//
// And a logout refused: with a box of the feeds screen up, the person
// logging out is asked the screen's question about unsaved changes; "No"
// cancels the logout and keeps the desk open and working, every later box
// shown and answered. And the X of a screen clicked during its own work
// closes it once the work is over.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <optional>

#include "Desks.h"
#include "WindowInput.h"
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
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "feeds/FrmAlimentos.h"
#include "reports/viewer/FrmReportes.h"
#include "settings/Backup.h"
#include "settings/FrmMantenimiento.h"
#include "settings/FrmTablero.h"
#include "settings/Maintenance.h"
#include "settings/SpaceRelease.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"
#include "shell/Ribbon.h"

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

// Runs act on the modal screen of that kind once it is up (a screen opened
// by a command runs its loop until it closes).
template <class Screen>
void whenUp(std::function<void(Screen&)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
        auto* s = qobject_cast<Screen*>(ui::topModal());
        if (!s || !s->isVisible() || ui::eventWaitDepth() > 0) return;
        poll->deleteLater();
        poll->stop();
        act(*s);
    });
    poll->start();
}

// The window system's queue delivered at every show and hide of a window,
// inside it, as the framebuffer platforms deliver it (QPlatformWindow::
// setVisible flushes it there); the offscreen platform does not.
struct FlushAtShowAndHide : QObject {
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if ((e->type() == QEvent::Show || e->type() == QEvent::Hide) && w && w->isWindow() && !e->spontaneous())
            test::flushWindowSystemQueue();
        return false;
    }
};

// Says "feeds ready" once the feeds screen is up and its load over: its
// event loop runs, no wait of its load.
void sayWhenFeedsReady() {
    auto* ready = new QTimer(qApp);
    ready->setInterval(5);
    QObject::connect(ready, &QTimer::timeout, ready, [ready] {
        if (!feedsScreen() || !feedsScreen()->isVisible() || ui::eventWaitDepth() > 0) return;
        test::sayLine("feeds ready");
        ready->deleteLater();
    });
    ready->start();
}

// Says "feeds up at depth <n>" as the feeds screen is shown: how deep the
// program then is in waits of its works (0: none runs).
void sayWhenFeedsUp() {
    struct Shown : QObject {
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() == QEvent::Show && qobject_cast<feeds::FrmAlimentos*>(watched)) {
                test::sayLine("feeds up at depth " + QByteArray::number(ui::eventWaitDepth()));
                deleteLater();
            }
            return false;
        }
    };
    auto* shown = new Shown;
    shown->setParent(qApp);  // gone with the program where the screen never shows
    qApp->installEventFilter(shown);
}

// Commands of the parent beyond the desk's own: "backup" (Realizar Backup,
// "backup over" said once it has returned), "queue-click <key>" (a click on
// the ribbon's button of that key queued to the window system, as a hand
// clicks it; "feeds up at depth <n>" said as the feeds screen shows, and
// "feeds ready" once its load is over),
// "feeds" (the feeds screen), "feeds-ms <feed> <value>" (a dry matter typed
// into the feeds grid), "feeds-menu" (the feeds grid's column menu, asked by
// a right click on its header), "report <name>" (the report opened and
// listed), "maint backup" (the maintenance screen's backup, to the company's
// folder), "maint folder" (its folder dialog), "maint restore <cabinet>"
// (its restore of every file of the cabinet into the company's folder),
// "release" (the options dialog's space release up to 01/01/2020, asked).
bool command(const QString& line) {
    shell::MdiPrincipal* main = shell::mdiPrincipal();
    const QStringList words = line.split(QLatin1Char(' '));
    if (!main) return false;
    if (line == QLatin1String("backup")) {
        shell::Command c;
        c.id = 3;
        main->Execute(c);
        test::sayLine("backup over");
        return true;
    }
    if (words.value(0) == QLatin1String("queue-click")) {
        shell::Ribbon* ribbon = main->CommandBars;
        QAction* action = ribbon ? ribbon->findKey(words.value(1)) : nullptr;
        if (!action) return false;
        for (QToolButton* b : ribbon->findChildren<QToolButton*>()) {
            if (b->defaultAction() != action) continue;
            for (int tab = 0; tab < ribbon->count(); ++tab)
                if (ribbon->widget(tab)->isAncestorOf(b)) ribbon->setCurrentIndex(tab);
            // Where the hand finds it: its tab laid out.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            sayWhenFeedsUp();
            sayWhenFeedsReady();
            test::queueClick(b);
            return true;
        }
        return false;
    }
    if (line == QLatin1String("feeds")) {
        sayWhenFeedsReady();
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
    if (line == QLatin1String("feeds-menu")) {
        feeds::FrmAlimentos* s = feedsScreen();
        auto* header = s ? s->Report->findChild<QHeaderView*>() : nullptr;
        if (!header) return false;
        const QPoint at(header->sectionViewportPosition(1) + 5, header->height() / 2);
        QCoreApplication::postEvent(header->viewport(), new QContextMenuEvent(QContextMenuEvent::Mouse, at,
                                                                              header->viewport()->mapToGlobal(at)));
        return true;
    }
    if (words.value(0) == QLatin1String("maint")) {
        const QString what = words.value(1), cabinet = line.section(QLatin1Char(' '), 2);
        whenUp<settings::FrmMantenimiento>([what, cabinet](settings::FrmMantenimiento& m) {
            if (what == QLatin1String("backup")) {
                m.chkRutaDefecto->click();
                m.cmdBackUpBD->click();
            } else if (what == QLatin1String("folder")) {
                m.cmdExaminarBackUp->click();
            } else {
                m.txtRutaRecuperar->setText(cabinet);
                m.RecuperarCAB();
                m.chkRecuperar->click();
                m.cmdRecupear->click();
            }
        });
        shell::Command c;
        c.key = what == QLatin1String("restore") ? QStringLiteral("recback") : QStringLiteral("creback");
        main->Execute(c);
        return true;
    }
    if (line == QLatin1String("release")) {
        whenUp<settings::FrmTablero>([](settings::FrmTablero& t) {
            t.DtHasta->setValue(QDate(2020, 1, 1));
            t.CmdProceder->click();
        });
        shell::Command c;
        c.id = 508;
        main->Execute(c);
        return true;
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

// Says "main closed at depth <n>" as the main window is asked to close:
// how deep the program then is in waits of its works (0: none runs).
struct SayMainClosed : QObject {
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Close)
            test::sayLine("main closed at depth " + QByteArray::number(ui::eventWaitDepth()));
        return false;
    }
};

// Says "start-up jobs over" once the main window's start-up timer has run
// its jobs (its automatic trips write to the company).
void sayWhenStartedUp() {
    static bool watching = false;
    shell::MdiPrincipal* main = shell::mdiPrincipal();
    if (watching || !main) return;
    watching = true;
    // After the timer's own handler, connected first.
    QObject::connect(main->T2, &QTimer::timeout, main, [] { test::sayLine("start-up jobs over"); });
    main->installEventFilter(new SayMainClosed(main));
}

// Arguments: the step to stop at, as reach() names it (none: empty); and
// "flush" to deliver the window system's queue at shows and hides as the
// framebuffer platforms do.
const test::ChildRoleRegistration endingDesk("ending-desk", [](const QStringList& args) {
    g_stopAt = args.value(0);
    FlushAtShowAndHide flush;
    if (args.value(1) == QLatin1String("flush")) qApp->installEventFilter(&flush);
    settings::cabinetStepHook() = [](settings::CabinetStep s) {
        static const char* const names[] = {"Write", "Check", "Verify", "Replace"};
        reach(QStringLiteral("cabinet:") + QLatin1String(names[int(s)]));
    };
    db::compactionStepHook() = [](db::CompactionStep s) {
        static const char* const names[] = {"Compact", "Check", "Place", "Replace", "Keep"};
        reach(QStringLiteral("compaction:") + QLatin1String(names[int(s)]));
    };
    settings::archiveWriteHook() = [] { reach(QStringLiteral("archive:Write")); };
    settings::releaseStepHook() = [](int n) { reach(QStringLiteral("release:") + QString::number(n)); };
    settings::restoreStepHook() = [] { reach(QStringLiteral("restore:Place")); };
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

// The desks run on the platform PELLAVO_DESK_PLATFORM names (as
// QT_QPA_PLATFORM takes it: "vnc:port=0" is Qt's VNC server on a free port,
// a framebuffer platform that delivers the window system's queue at every
// show and hide), else on the tests' own.
QStringList platformOfDesks() {
    const QByteArray p = qgetenv("PELLAVO_DESK_PLATFORM");
    return p.isEmpty() ? QStringList{} : QStringList{QStringLiteral("QT_QPA_PLATFORM=") + QString::fromUtf8(p)};
}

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

    // A desk logged in, its main window up and its start-up jobs over;
    // flushing: its window system's queue delivered at shows and hides.
    std::unique_ptr<test::ChildProcess> startDesk(const QString& stopAt = {}, bool flushing = false) {
        auto desk = std::make_unique<test::ChildProcess>(
            QStringLiteral("ending-desk"), QStringList{stopAt, flushing ? QStringLiteral("flush") : QString()},
            platformOfDesks());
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

const char* const kReleaseQuestion =
    "box up: esta a punto de realizar un backup de la base de datos actual y posteriormente se borraran los "
    "registros hasta el dia 01/01/2020 para liberar espacio en la misma, ¿desea proceder?";

struct Step {
    const char* work;  // "backup", "maint", "release", "restore", "save", "read", "folder", "menu"
    const char* at;    // the step, as the desk names it, or the line that says what is up
    bool gate = true;  // the desk waits there for the end (else it goes on: the end comes meanwhile)
};

void PrintTo(const Step& s, std::ostream* os) { *os << s.at; }

class EndDuringWork : public Ending, public ::testing::WithParamInterface<std::tuple<DeskEnd, Step>> {
protected:
    // A cabinet holding another company's file, for the restore.
    QString restoreCabinet() {
        QDir().mkpath(m_dir.file(QStringLiteral("fuente")));
        const QString other = m_dir.file(QStringLiteral("fuente/Otra.mdb"));
        schema::createCompanyDatabase(other);
        const QString cabinet = m_dir.file(QStringLiteral("fuente/respaldo.cab"));
        settings::writeCabinet(cabinet, {other});
        return cabinet;
    }
};

// The end comes at one step of a work, which goes on to its end; then the
// windows close and the program ends.
TEST_P(EndDuringWork, TheWorkEndsWholeAndThenTheProgram) {
    const auto [end, step] = GetParam();
    const QString work = QString::fromLatin1(step.work);
    const QByteArray at(step.at);
    // A step of a work, or what is up (a dialog, a box, a menu).
    const bool isStep = at.contains(':') && !at.contains(' ');
    SCOPED_TRACE(std::string(test::deskEndName(end)) + " at " + step.at);
    // The main window's X at the framebuffer platforms' flushes too.
    auto desk = startDesk(step.gate ? QString::fromLatin1(step.at) : QString(), end == DeskEnd::MainX);
    std::shared_ptr<db::Connection> other;
    std::optional<test::HeldRead> otherDesk;  // its read, on `other`
    const QByteArray releaseQuestion = kReleaseQuestion;
    if (work == QLatin1String("backup")) {
        ASSERT_TRUE(desk->send("backup"));
    } else if (work == QLatin1String("maint")) {
        ASSERT_TRUE(desk->send("maint backup"));
    } else if (work == QLatin1String("folder")) {
        ASSERT_TRUE(desk->send("maint folder"));
    } else if (work == QLatin1String("restore")) {
        ASSERT_TRUE(desk->send("maint restore " + restoreCabinet().toUtf8()));
    } else if (work == QLatin1String("release")) {
        ASSERT_TRUE(desk->send("release"));
        if (isStep) {
            ASSERT_TRUE(desk->waitForLine(releaseQuestion)) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer Sí"));
        }
    } else if (work == QLatin1String("save") || work == QLatin1String("menu")) {
        ASSERT_TRUE(desk->send("feeds"));
        ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output());
        if (work == QLatin1String("menu")) {
            ASSERT_TRUE(desk->send("feeds-menu"));
        } else {
            // Another desk reads the company meanwhile: the save's commit
            // waits for it, and runs again once it has let go.
            other = db::openSqlite(m_path);
            otherDesk.emplace(*other);
            ASSERT_TRUE(desk->send("feeds-ms Maiz 0.5"));
            ASSERT_TRUE(desk->send("feeds-ms Silo 0.6"));
            ASSERT_TRUE(desk->send("feeds-ms Soja 0.7"));
            ASSERT_TRUE(desk->send("click Grabar"));
            ASSERT_TRUE(desk->waitForLine("box up: ¿Confirma los cambios realizados?")) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer Sí"));
        }
    } else {
        ASSERT_TRUE(desk->send("report " + kSlowReport.toUtf8()));
    }
    // The other desk lets go once the save met it and is to run again.
    const auto letGo = [&] {
        if (!otherDesk) return;
        ASSERT_TRUE(desk->waitForLine("step save:Retry:1")) << qPrintable(desk->output());
        otherDesk.reset();
    };
    if (!step.gate) {
        ASSERT_TRUE(desk->waitForLine(isStep ? "step " + at : at)) << qPrintable(desk->output());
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
    // The main window's shut-down ran once the work was over, not inside it.
    EXPECT_TRUE(said.contains(QStringLiteral("main closed at depth 0")) &&
                !said.contains(QRegularExpression(QStringLiteral("main closed at depth [1-9]"))))
        << qPrintable(said.right(3000));
    // Nothing asked the person: no screen had changes unsaved.
    EXPECT_FALSE(said.contains(QStringLiteral("logout cancelled"))) << qPrintable(said.right(3000));
    if (work == QLatin1String("backup")) {
        // Its steps ran once, to its end, before the main window's shut-down
        // (whose close-time backup comes after it).
        const qsizetype over = said.indexOf(QStringLiteral("backup over"));
        EXPECT_GE(over, 0) << qPrintable(said.right(3000));
        EXPECT_GT(said.indexOf(QStringLiteral("main closed at depth 0")), over) << qPrintable(said.right(3000));
        EXPECT_FALSE(said.left(over).contains(QStringLiteral(":2\n"))) << qPrintable(said.right(3000));
    }
    if (work == QLatin1String("backup") || work == QLatin1String("maint")) {
        // The backup's cabinet is whole: it lists the company's file (the
        // maintenance screen's, every database of the folder; after it the
        // close-time backup writes the day's).
        const QStringList cabinets = QDir(m_dir.path()).entryList(
            {work == QLatin1String("maint") ? QStringLiteral("BD_*.cab") : QStringLiteral("*.cab")}, QDir::Files);
        ASSERT_EQ(cabinets.size(), 1) << qPrintable(cabinets.join(u' '));
        QStringList names;
        for (const settings::CabEntry& e : settings::listCabinet(m_dir.file(cabinets.first()))) names << e.name;
        EXPECT_TRUE(names.contains(QStringLiteral("Campo.mdb"))) << qPrintable(names.join(u' '));
    } else if (work == QLatin1String("restore")) {
        // The restored file whole in the company's folder.
        auto c = db::openSqlite(m_dir.file(QStringLiteral("Otra.mdb")));
        EXPECT_EQ(c->scalar(QStringLiteral("pragma integrity_check")).toString(), QStringLiteral("ok"));
    } else if (work == QLatin1String("release")) {
        // Released whole (its archive written and named), or, with its
        // question up, not at all.
        auto c = db::openSqlite(m_path);
        const QString archive = c->scalar(QStringLiteral("select max(Ruta) from Liberaciones")).toString();
        if (isStep) {
            EXPECT_TRUE(QFileInfo::exists(archive)) << qPrintable(archive) << qPrintable(said.right(3000));
        } else {
            EXPECT_TRUE(archive.isEmpty()) << qPrintable(archive);
        }
    } else if (work == QLatin1String("save")) {
        EXPECT_EQ(storedMs(), (QList<double>{0.5, 0.6, 0.7})) << qPrintable(said.right(3000));
    }
}

// Each step under every end.
const Step kSteps[] = {
    {"backup", "cabinet:Write:1"},      {"backup", "cabinet:Check:1"},    {"backup", "cabinet:Verify:1"},
    {"backup", "cabinet:Replace:1"},    {"backup", "compaction:Compact:1"}, {"backup", "compaction:Check:1"},
    {"backup", "compaction:Place:1"},   {"backup", "compaction:Replace:1"}, {"save", "save:Write:1"},
    {"save", "save:Retry:1"},           {"save", "save:Commit:2"},          {"read", "read:1", false},
};

// Under the logout only (the signals are the same end as the Quit).
const Step kLogoutSteps[] = {
    {"maint", "compaction:Compact:1"},
    {"maint", "compaction:Replace:1"},
    {"maint", "cabinet:Write:1"},
    {"release", "archive:Write:1"},
    {"release", "release:0:1"},
    {"release", "release:6:1"},
    {"release", "compaction:Replace:1"},
    {"restore", "restore:Place:1"},
    {"folder", "dialog up: Seleccione la carpeta a donde guardar el Back Up", false},
    {"release", kReleaseQuestion, false},
    {"menu", "menu up", false},
};

std::string stepName(const ::testing::TestParamInfo<std::tuple<DeskEnd, Step>>& info) {
    const Step& step = std::get<1>(info.param);
    const std::string work = step.work;
    std::string s = step.at;
    if (s.find(' ') != std::string::npos)
        s = work + "_up";
    else if (work != "backup" && work != "save" && work != "read")
        s = work + "_" + s;
    for (char& ch : s)
        if (ch == ':') ch = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Logout, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Logout), ::testing::ValuesIn(kSteps)), stepName);
INSTANTIATE_TEST_SUITE_P(LogoutMore, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Logout), ::testing::ValuesIn(kLogoutSteps)),
                         stepName);
INSTANTIATE_TEST_SUITE_P(Sigterm, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Term), ::testing::ValuesIn(kSteps)), stepName);
INSTANTIATE_TEST_SUITE_P(Sighup, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::Hup), ::testing::ValuesIn(kSteps)), stepName);
// The main window's X at the backup's steps, the queue delivered at the
// wait window's shows and hides.
INSTANTIATE_TEST_SUITE_P(MainX, EndDuringWork,
                         ::testing::Combine(::testing::Values(DeskEnd::MainX),
                                            ::testing::ValuesIn(std::begin(kSteps), std::begin(kSteps) + 8)),
                         stepName);

// A click on the ribbon made during a backup and delivered by the window
// system at the wait window's hide (at the end of the backup, before the
// company is opened again): the screen it opens comes up once the backup is
// over, at depth 0, and the desktop session's Quit or SIGTERM then ends the
// program, closing it.
TEST_F(Ending, ARibbonClickDuringABackupOpensItsScreenAfterIt) {
    for (const DeskEnd end : {DeskEnd::Logout, DeskEnd::Term}) {
        SCOPED_TRACE(test::deskEndName(end));
        auto desk = startDesk(QStringLiteral("cabinet:Write:1"), true);
        ASSERT_TRUE(desk->send("backup"));
        ASSERT_TRUE(desk->waitForLine("at cabinet:Write:1")) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send("queue-click carali"));
        ASSERT_TRUE(desk->send("go"));
        ASSERT_TRUE(desk->waitForLine("feeds up at depth 0")) << qPrintable(desk->output().right(3000));
        ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output().right(3000));
        const QString said = desk->output();
        const qsizetype over = said.indexOf(QStringLiteral("backup over"));
        EXPECT_GE(over, 0) << qPrintable(said.right(3000));
        EXPECT_GT(said.indexOf(QStringLiteral("feeds up at depth 0")), over) << qPrintable(said.right(3000));
        EXPECT_EQ(said.count(QStringLiteral("step cabinet:Write:")), 1) << qPrintable(said.right(3000));
        test::askDeskToEnd(*desk, end);
        test::expectDeskEndedCleanly(*desk);
        expectCompanyWholeAndLeft();
    }
}

// A logout while a box of the feeds screen is up: the person logging out is
// asked the screen's question about its unsaved changes, over the box,
// nothing closing. "No" cancels the logout and keeps the desk open: the box
// is still there to answer, every later box is shown and answered, "Grabar"
// stores, and SIGTERM with unsaved changes still ends it cleanly. "Sí" lets
// the logout go on: its Quit ends the program without asking again. A
// signal while the question is up ends it too.
TEST_F(Ending, ALogoutAtAFeedsBoxAsksAboutUnsavedChanges) {
    const QByteArray question = "box up: ¿Esta seguro de salir sin guardar los cambios?";
    const QByteArray confirm = "box up: ¿Confirma los cambios realizados?";
    const struct {
        const char* name;
        const char* ms;       // typed for Maiz
        QByteArray box;       // up when the logout comes
        const char* answer;   // to the question; none: SIGHUP instead
    } cases[] = {
        {"the save's question, then No", "0.5", confirm, "No"},
        {"the dry-matter box, then Sí", "0",
         "box up: El alimento Maiz no tiene valor de Materia Seca, este dato es requerido para continuar", "Sí"},
        {"the save's question, then SIGHUP", "0.5", confirm, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = storedMs().first();
        auto desk = startDesk();
        ASSERT_TRUE(desk->send("feeds"));
        ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send(QByteArray("feeds-ms Maiz ") + c.ms));
        ASSERT_TRUE(desk->send("click Grabar"));
        ASSERT_TRUE(desk->waitForNextLine(confirm)) << qPrintable(desk->output());
        if (c.box != confirm) {
            ASSERT_TRUE(desk->send("answer Sí"));
            ASSERT_TRUE(desk->waitForNextLine(c.box)) << qPrintable(desk->output());
        }
        ASSERT_TRUE(desk->send("logout"));
        ASSERT_TRUE(desk->waitForNextLine(question)) << qPrintable(desk->output());
        const bool refused = c.answer && QByteArray(c.answer) == "No";
        if (!c.answer) {
            test::askDeskToEnd(*desk, DeskEnd::Hup);
        } else {
            ASSERT_TRUE(desk->send(QByteArray("answer ") + c.answer));
        }
        if (refused) {
            // The desk stays and works: the save's question is still up,
            // and its later boxes are shown and answered.
            ASSERT_TRUE(desk->waitForNextLine("logout cancelled")) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer Sí"));
            ASSERT_TRUE(desk->waitForNextLine("box up: Datos guardados correctamente")) << qPrintable(desk->output());
            EXPECT_EQ(storedMs().first(), 0.5);
            ASSERT_TRUE(desk->send("answer Aceptar"));
            ASSERT_TRUE(desk->send("feeds-ms Maiz 0.9"));
            ASSERT_TRUE(desk->send("click Grabar"));
            ASSERT_TRUE(desk->waitForNextLine(confirm)) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer No"));
            test::askDeskToEnd(*desk, DeskEnd::Term);
        }
        test::expectDeskEndedCleanly(*desk);
        expectCompanyWholeAndLeft();
        EXPECT_EQ(storedMs().first(), refused ? 0.5 : before);
        // Asked once, at the commit request: never again at the Quit.
        EXPECT_EQ(desk->output().count(QString::fromUtf8(question)), 1) << qPrintable(desk->output().right(3000));
    }
}

// The X of a screen clicked during its own work (the feeds screen's save at
// its first write or its retry, the maintenance screen's compaction at its
// copy or its replacing), which the screen refuses meanwhile and Qt would
// drop under the work's box: once the work is over and its box answered,
// the screen closes (nothing unsaved: no question).
// The main window's X while a report is read (its "Ver" pressed as its
// window opens): the read stops, no box comes up, and the program ends once
// the read has returned.
TEST_F(Ending, TheMainWindowsXDuringAReportsReadEndsTheProgram) {
    auto desk = startDesk();
    ASSERT_TRUE(desk->send("report " + kSlowReport.toUtf8()));
    ASSERT_TRUE(desk->waitForLine("step read:1")) << qPrintable(desk->output());
    ASSERT_TRUE(desk->send("x"));
    test::expectDeskEndedCleanly(*desk);
    expectCompanyWholeAndLeft();
    const QString said = desk->output();
    EXPECT_FALSE(said.contains(QStringLiteral("box up"))) << qPrintable(said.right(3000));
    EXPECT_TRUE(said.contains(QStringLiteral("main closed at depth 0"))) << qPrintable(said.right(3000));
}

TEST_F(Ending, TheXClickedDuringAScreensOwnWorkClosesItOnceTheWorkIsOver) {
    const struct {
        const char* at;
        QByteArray window, box;
    } cases[] = {
        {"save:Write:1", "FrmAlimentos", "box up: Datos guardados correctamente"},
        {"save:Retry:1", "FrmAlimentos", "box up: Datos guardados correctamente"},
        {"compaction:Compact:1", "frmMantenimiento", "box up: El archivo de Back Up se ha realizado correctamente."},
        {"compaction:Replace:1", "frmMantenimiento", "box up: El archivo de Back Up se ha realizado correctamente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        auto desk = startDesk(QString::fromLatin1(c.at));
        std::shared_ptr<db::Connection> other;
        std::optional<test::HeldRead> otherDesk;
        if (c.window == "FrmAlimentos") {
            other = db::openSqlite(m_path);
            otherDesk.emplace(*other);
            ASSERT_TRUE(desk->send("feeds"));
            ASSERT_TRUE(desk->waitForLine("feeds ready")) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("feeds-ms Maiz 0.5"));
            ASSERT_TRUE(desk->send("click Grabar"));
            ASSERT_TRUE(desk->waitForNextLine("box up: ¿Confirma los cambios realizados?")) << qPrintable(desk->output());
            ASSERT_TRUE(desk->send("answer Sí"));
        } else {
            ASSERT_TRUE(desk->send("maint backup"));
        }
        ASSERT_TRUE(desk->waitForLine("at " + QByteArray(c.at))) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send("x"));
        ASSERT_TRUE(desk->send("go"));
        if (otherDesk) {
            if (QByteArray(c.at) == "save:Write:1")
                ASSERT_TRUE(desk->waitForLine("step save:Retry:1")) << qPrintable(desk->output());
            otherDesk.reset();
        }
        ASSERT_TRUE(desk->waitForNextLine(c.box)) << qPrintable(desk->output());
        ASSERT_TRUE(desk->send("answer Aceptar"));
        ASSERT_TRUE(desk->waitForLine("window gone: " + c.window, 20000)) << qPrintable(desk->output().right(3000));
        test::askDeskToEnd(*desk, DeskEnd::Term);
        test::expectDeskEndedCleanly(*desk);
        expectCompanyWholeAndLeft();
        EXPECT_FALSE(desk->output().contains(QStringLiteral("¿Esta seguro de salir sin guardar los cambios?")));
    }
}

}  // namespace
