// Two desks on one company: one copies or replaces the file (the backup and
// compaction at close, a restore), the other opens the company. Each desk is
// a process of its own; they meet only in the company's folder.
#include "BackupSupport.h"

#include <QtCore/QSysInfo>
#include <cerrno>
#include <cstdio>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "TimeScale.h"
#include "core/db/SqliteErrors.h"
#include "core/login/Login.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/security/Passwords.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/login/CompactPrincipal.h"
#include "core/ui/controls/PopupNotice.h"
#include "settings/FrmMantenimiento.h"
#include "settings/Maintenance.h"
#include "shell/MdiPrincipal.h"
#include "shell/UpdateCheck.h"
#include "users/CompanyCatalogue.h"
#include "users/FrmEmpresas.h"

using namespace pellavo;
using namespace pellavo::test;

namespace {

const QString kBothDone =
    "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.";
const QString kBothFailed = "Fallo el archivo de BackUp y \r\nla Reparación de la Base de Datos.";

void say(const QByteArray& line) {
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The next line of the child's input ("" at its end).
QByteArray heard() {
    char line[256];
    return std::fgets(line, sizeof line, stdin) ? QByteArray(line).trimmed() : QByteArray();
}

// A text said on one line by a child, and read back.
QByteArray oneLine(const QString& text) { return text.toUtf8().toPercentEncoding(" "); }
QString saidAfter(ChildProcess& child, const QByteArray& prefix) {
    for (const QString& line : child.output().split(u'\n'))
        if (line.startsWith(QString::fromUtf8(prefix)))
            return QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(prefix.size()).trimmed().toUtf8()));
    return QStringLiteral("(nada)");
}

// A desk of the company at path (empty: the one conexion.txt names), set up
// as the program does, with messages that never wait for anyone.
void openAsADesk(const QString& path = {}) {
    shell::installCompanyCatalog();
    setConnectionKind(QStringLiteral("Acces"));
    G().Perfil_Usuario = 1;
    G().Nombre_Usuario = QStringLiteral("Otro, Puesto");
    login::AbrirConexionPrincipal(path);
    shell::registerBackupScreens();
}

// What the start-up tick of the window shows in its backup notice (the
// outcome of a backup), with its other jobs kept from the network: empty
// when it shows none.
QString startupNotice(shell::MdiPrincipal& window) {
    auto& h = shell::shellHooks();
    h.Sitio_Disponible = [] { return false; };
    h.dar_viajes_automaticos = [] {};
    h.Buscar_Actualizaciones = [] {};
    h.Mostrar_Popup_Backup = [&window](const QString& m) { shell::Mostrar_Popup_Backup(window, m); };
    window.T2_Timer();
    h.Mostrar_Popup_Backup = {};
    const QList<ui::PopupItem> items = window.Popup->items();
    if (items.isEmpty()) return {};
    const QString text = items[0].text;
    return text.startsWith(QLatin1String("\r\n")) ? text.mid(2) : text;
}

// A desk that has the company open and closes the program when told
// ("cerrar"): the close makes the backup that is due and compacts the file.
// It stops until told again ("sigue") where its first argument says:
// "reemplazo" (the default) just before the compacted copy takes the file's
// place, saying "reemplazando"; "verificacion" once the compacted copy is
// written, before its check, saying "verificando"; "copia" while the cabinet
// is written, saying "copiando"; "entre" after the cabinet and before the
// compaction, saying "entre"; "ninguna" nowhere. With "pedido" as its second
// argument it makes the backup on command instead of closing, and with
// "compacta" it compacts the company through the program folder as the
// maintenance screen does; with "mantenimiento" it makes the maintenance
// screen's backup into the folder of its fourth argument, saying the
// cabinet the screen proposes ("propuesta") and the screen's boxes, or
// closes the screen without one when told "deja". Its
// third argument, when given, is the company to open instead of the one
// conexion.txt names. Once its window is loaded
// it says what the start-up notice shows ("aviso"), then "abierta"; at the
// end the outcome text the backup kept (the compaction's message).
const ChildRoleRegistration kClosingDesk("closing-desk", [](const QStringList& args) {
    ui::ScopedScriptedMessages messages;
    openAsADesk(args.value(2));
    const QString pause = args.value(0).isEmpty() ? QStringLiteral("reemplazo") : args.value(0);
    const bool onCommand = args.value(1) == QLatin1String("pedido");
    const bool compaction = args.value(1) == QLatin1String("compacta");
    shell::shellHooks().Terminar = [] {};
    for (auto* hook : {&shell::shellHooks().Grafico_Comparativo, &shell::shellHooks().Grafico_Prescripto_Real,
                       &shell::shellHooks().Buscar_Puntaje_OP})
        *hook = [] {};
    shell::shellHooks().Pasada_Alarma_Stock = [](QWidget*) {};
    if (pause == QLatin1String("reemplazo")) {
        db::compactionStepHook() = [](db::CompactionStep s) {
            if (s != db::CompactionStep::Replace) return;
            say("reemplazando");
            heard();
        };
    } else if (pause == QLatin1String("verificacion")) {
        db::compactionStepHook() = [](db::CompactionStep s) {
            if (s != db::CompactionStep::Check) return;
            say("verificando");
            heard();
        };
    } else if (pause == QLatin1String("copia")) {
        settings::cabinetStepHook() = [](settings::CabinetStep s) {
            static bool once = false;
            if (s != settings::CabinetStep::Write || std::exchange(once, true)) return;
            say("copiando");
            heard();
        };
    } else if (pause == QLatin1String("entre")) {
        // The compaction as the close and the command call it, entered
        // only when told.
        auto& atClose = shell::shellHooks().Compactar;
        atClose = [original = atClose](const QString& folder) {
            say("entre");
            heard();
            original(folder);
        };
        auto& onDemand = settings::compactionHook();
        onDemand = [original = onDemand](QString& folder) {
            say("entre");
            heard();
            return original(folder);
        };
    }
    if (args.value(1) == QLatin1String("mantenimiento")) {
        // The maintenance screen's backup into the folder of its fourth
        // argument, chosen with the screen's folder picker.
        settings::FrmMantenimiento w;
        w.Accion = 0;
        w.Form_Load();
        messages->pushPath(args.value(3));
        w.cmdExaminarBackUp->click();
        say("propuesta " + oneLine(w.txtRutaBackUp->text()));
        say("abierta");
        const QByteArray told = heard();
        if (told == "deja") {
            w.Form_Unload();
            login::CerrarConexionPrincipal();
            return 0;
        }
        if (told != "cerrar") return 1;
        messages->clear();
        w.cmdBackUpBD->click();
        say("mensaje " + oneLine(messages->messageTexts().join(QLatin1Char('|'))));
        w.Form_Unload();
        login::CerrarConexionPrincipal();
        return 0;
    }
    if (compaction) {
        say("abierta");
        if (heard() != "cerrar") return 1;
        const db::CompactionResult r = login::compactPrincipalDatabase(programDir(), false);
        say("mensaje " + oneLine(r.ok() ? QStringLiteral("compactada") : r.message));
        login::CerrarConexionPrincipal();
        return 0;
    }
    if (onCommand) {
        say("abierta");
        if (heard() != "cerrar") return 1;
        shell::hooks::Realizar_Backup();
        say("mensaje " + oneLine(G().Mensaje_Backup));
        login::CerrarConexionPrincipal();
        return 0;
    }
    auto window = std::make_unique<shell::MdiPrincipal>();
    window->Form_Load();
    say("aviso " + oneLine(startupNotice(*window)));
    say("abierta");
    if (heard() != "cerrar") return 1;
    window->Form_Unload();
    say("mensaje " + oneLine(G().Mensaje_Backup));
    return 0;
});

// A desk of the company of its first argument whose whole process works as
// a desk's user does (without the privileges that let root pass over file
// permissions). It says "abierta"; told "respalda" it makes the backup on
// command and says the outcome it kept ("mensaje"), then lists the cabinet
// of its second argument and says why it could not ("lista"). It says
// "sin-usuario-propio" when it could not give those privileges up.
const ChildRoleRegistration kDeskOfItsUser("desk-of-its-user", [](const QStringList& args) {
    if (!dropThreadFilePrivileges()) {
        say("sin-usuario-propio");
        return 0;
    }
    ui::ScopedScriptedMessages messages;
    openAsADesk(args.value(0));
    say("abierta");
    if (heard() != "respalda") return 1;
    shell::hooks::Realizar_Backup();
    say("mensaje " + oneLine(G().Mensaje_Backup));
    say("lista " + oneLine(errorOf([&] { settings::listCabinet(args.value(1)); }).description()));
    login::CerrarConexionPrincipal();
    return 0;
});

// A desk at work on the company of its argument (a copy, or with "borra"
// as its second argument a deletion) until its input ends: it says
// "trabajando" once the work has begun.
const ChildRoleRegistration kWorkingDesk("working-desk", [](const QStringList& args) {
    LockFileWork work(lockFilePath(args.value(0)),
                      args.value(1) == QLatin1String("borra") ? WorkKind::Delete : WorkKind::Copy);
    if (!work.held()) return 1;
    say("trabajando");
    while (!heard().isEmpty()) {
    }
    return 0;
});

// A desk that restores the cabinet of its first argument into the folder of
// its second, the database named third, stopping once the file is extracted
// and checked until told ("sigue"). It says "reemplazando" there, then
// "recuperada" or "rechazada" with the message.
const ChildRoleRegistration kRestoringDesk("restoring-desk", [](const QStringList& args) {
    shell::installCompanyCatalog();
    settings::restoreStepHook() = [] {
        say("reemplazando");
        heard();
    };
    try {
        settings::restoreFromCabinet(args.value(0), {args.value(2)}, args.value(1));
        say("recuperada");
    } catch (const VbError& e) {
        say("rechazada " + oneLine(e.description()));
    }
    return 0;
});

// A program that writes into the database of its argument without looking at
// the lock file (another program, an older copy): "graba" tries one insert
// without waiting for a lock, and it says "grabada" or "ocupada".
const ChildRoleRegistration kBlindWriter("blind-writer", [](const QStringList& args) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(args.value(0)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    say("lista");
    while (heard() == "graba") {
        const int rc = sqlite3_exec(db, "insert into relleno (datos) values (x'00')", nullptr, nullptr, nullptr);
        say(rc == SQLITE_OK ? "grabada" : (rc & 0xff) == SQLITE_BUSY ? "ocupada" : "error");
    }
    sqlite3_close_v2(db);
    return 0;
});

// An older copy of the program that has the company of its first argument
// open on the PC named second: its line carries no mark. It says "lista"
// and lives until its input ends.
const ChildRoleRegistration kOlderCopy("older-copy", [](const QStringList& args) {
    QFile lock(lockFilePath(args.value(0)));
    if (!lock.open(QIODevice::Append)) return 1;
    lock.write("\n" + QByteArray::number(qint64(::getpid())) + ' ' + args.value(1).toUtf8());
    lock.close();
    say("lista");
    while (!heard().isEmpty()) {
    }
    return 0;
});

// A desk of another PC (the host name it was started with) that opens the
// company of its argument: it says "lista" once it has joined the lock file,
// or "sin-pc-propia" when it could not take that host name. It lives until
// its input ends.
const ChildRoleRegistration kDeskElsewhere("desk-elsewhere", [](const QStringList& args) {
    if (!childTookHost()) {
        say("sin-pc-propia");
        return 0;
    }
    say(joinLockFile(lockFilePath(args.value(0))) == JoinOutcome::Joined ? "lista" : "sin-unir");
    while (!heard().isEmpty()) {
    }
    return 0;
});

class CompanyWorkTest : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        // A company whose backup and compaction take a while.
        conn().execute("create table relleno (id integer primary key, datos blob)");
        conn().execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000) "
                       "insert into relleno (datos) select randomblob(2000) from n");
        conn().execute("delete from proximo_bk");
        conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
    }

    static int bound() { return 120000 * timeScale(); }

    // A copy of the company at the path of the program folder, this desk's
    // connection closed.
    QString companyCopy(const QString& name) {
        login::CerrarConexionPrincipal();
        const QString path = m_dir.file(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        EXPECT_TRUE(QFile::copy(m_path, path));
        return path;
    }

    // The close-time backup of the company at path due, into m_folder,
    // where no cabinet of today is yet.
    void makeBackupDue(const QString& path) {
        QFile::remove(todaysCabinet(m_folder, path));
        auto c = db::openSqlite(path);
        c->execute("delete from proximo_bk");
        c->execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
        c->close();
    }

    // The opening of a desk through its login window: whether it connected,
    // and what it said.
    bool opens(QStringList* said = nullptr) {
        messages->clear();
        login::frmAcceso w;
        w.load();
        EXPECT_FALSE(w.endRequested());
        if (said) *said = messages->messageTexts();
        return w.connected();
    }

    // A row saved by this desk, read back from the file the company's path
    // names now: what a desk on a replaced file would lose.
    bool saveLandsInTheFile(const QString& mark) {
        try {
            db::runTransaction(conn(), [&] { conn().execute("insert into relleno (datos) values (?)", {mark}); });
        } catch (const VbError& e) {
            ADD_FAILURE() << e.description().toStdString();
            return false;
        }
        auto fresh = db::openSqlite(m_path);
        const bool there = fresh->scalar("select count(*) from relleno where datos = ?", {mark}).toInt() == 1;
        fresh->close();
        return there;
    }

    static ino_t inode(const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
};

}  // namespace

// The backup and compaction a desk makes as it closes, against a desk that
// opens the company: while the compacted copy is about to take the file's
// place the opening is told to wait, and once it is there the opening works
// on the new file. A desk that opened first holds the backup back, naming
// itself, and keeps its file.
TEST_F(CompanyWorkTest, ADeskOpeningDuringTheCloseTimeCompactionWaitsForTheNewFile) {
    {
        SCOPED_TRACE("the close first");
        login::CerrarConexionPrincipal();
        ChildProcess closing(QStringLiteral("closing-desk"), {});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        const ino_t before = inode(m_path);
        ASSERT_TRUE(closing.send("cerrar"));
        ASSERT_TRUE(closing.waitForLine("reemplazando", bound())) << closing.output().toStdString();

        QStringList said;
        EXPECT_FALSE(opens(&said));
        EXPECT_EQ(said, QStringList{companyBeingReplacedText()});
        const VbError refused = errorOf([] { login::AbrirConexionPrincipal(); });
        EXPECT_EQ(refused.number(), err::PermissionDenied);
        EXPECT_EQ(refused.description(), companyBeingReplacedText());
        EXPECT_FALSE(G().Conexion_Principal);
        EXPECT_FALSE(lockStamps(fileBytes(lockFilePath(m_path))).contains(thisProcessLockStamp()));

        ASSERT_TRUE(closing.send("sigue"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "), kBothDone);
        EXPECT_TRUE(QFileInfo(todaysCabinet(m_folder, m_path)).isFile());
        EXPECT_NE(inode(m_path), before) << "the compacted copy took the file's place";

        ASSERT_TRUE(opens(&said));
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        EXPECT_TRUE(saveLandsInTheFile("despues"));
    }
    {
        SCOPED_TRACE("the opening first");
        QFile::remove(todaysCabinet(m_folder, m_path));
        conn().execute("delete from proximo_bk");
        conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
        const ino_t before = inode(m_path);
        ChildProcess closing(QStringLiteral("closing-desk"), {});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        ASSERT_TRUE(closing.send("cerrar"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "),
                  kBothFailed + "\r\nLa empresa está abierta en otro puesto: esta PC (proceso " +
                      QString::number(::getpid()) + "). Cierre allí el programa.");
        EXPECT_FALSE(QFileInfo(todaysCabinet(m_folder, m_path)).isFile());
        EXPECT_EQ(inode(m_path), before);
        EXPECT_TRUE(saveLandsInTheFile("sin-reemplazo"));
    }
}

// In a folder copied between PCs the desk that closes keeps its line while it
// works, so another PC's opening still finds the lock file and is asked to
// force it; this PC, which sees the work, is only told to wait: forcing
// would delete the file the work holds.
TEST_F(CompanyWorkTest, InADropboxFolderTheClosingDeskKeepsItsLineAndNoForcingIsOffered) {
    login::CerrarConexionPrincipal();
    const QString path = m_dir.file("Dropbox/empresa.mdb");
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(QFile::copy(m_path, path));
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
    m_dir.write("permisos.ini", "Forzar:Si");
    const QString lock = lockFilePath(path);

    ChildProcess closing(QStringLiteral("closing-desk"), {});
    ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
    const QList<QByteArray> open = lockStamps(fileBytes(lock));
    ASSERT_EQ(open.size(), 1);
    ASSERT_TRUE(closing.send("cerrar"));
    ASSERT_TRUE(closing.waitForLine("reemplazando", bound())) << closing.output().toStdString();
    EXPECT_EQ(lockStamps(fileBytes(lock)), open);
    EXPECT_EQ(checkLockedDatabase(path), LockedDatabaseAction::AskToForce);

    QStringList said;
    EXPECT_FALSE(opens(&said));
    EXPECT_EQ(said, QStringList{companyBeingReplacedText()});
    EXPECT_EQ(lockStamps(fileBytes(lock)), open);

    ASSERT_TRUE(closing.send("sigue"));
    ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
    EXPECT_EQ(saidAfter(closing, "mensaje "), kBothDone);
    EXPECT_FALSE(QFileInfo::exists(lock)) << "the last desk closed";
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
}

// A company in a folder whose name holds ".mdb" keeps its lock file beside
// its file, in that folder, which a desk can write: a desk opening the
// company while another replaces its file (the close-time compaction) is
// told to wait, and opens once it is done. In a Dropbox folder the lock file
// of the open company is found, so forcing the opening is asked.
TEST_F(CompanyWorkTest, ACompanyInAFolderNamedLikeADatabaseKeepsItsLockFileBesideIt) {
    login::CerrarConexionPrincipal();
    m_dir.write("permisos.ini", "Forzar:Si");
    for (const char* folder : {"Campo.mdb", "Dropbox/Campo.mdb"}) {
        SCOPED_TRACE(folder);
        const QString path = m_dir.file(QString::fromLatin1(folder) + "/empresa.mdb");
        const QString lock = m_dir.file(QString::fromLatin1(folder) + "/empresa.ldb");
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(QFile::copy(m_path, path));
        makeBackupDue(path);
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);

        ChildProcess closing(QStringLiteral("closing-desk"), {});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        EXPECT_EQ(lockStamps(fileBytes(lock)).size(), 1) << "the open desk is named beside the file";
        if (inSyncedFolder(path)) {
            EXPECT_EQ(checkLockedDatabase(path), LockedDatabaseAction::AskToForce);
        }
        ASSERT_TRUE(closing.send("cerrar"));
        ASSERT_TRUE(closing.waitForLine("reemplazando", bound())) << closing.output().toStdString();
        QStringList said;
        EXPECT_FALSE(opens(&said));
        EXPECT_EQ(said, QStringList{companyBeingReplacedText()});
        EXPECT_FALSE(G().Conexion_Principal);

        ASSERT_TRUE(closing.send("sigue"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "), kBothDone);
        EXPECT_FALSE(QFileInfo::exists(lock)) << "the last desk closed";
        ASSERT_TRUE(opens(&said));
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        EXPECT_EQ(lockStamps(fileBytes(lock)), QList<QByteArray>{thisProcessLockStamp()});
        login::CerrarConexionPrincipal();
    }
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
}

// The same for a restore over the company's file.
TEST_F(CompanyWorkTest, ADeskOpeningDuringARestoreWaitsForTheRestoredFile) {
    // The cabinet holds the company with one row more.
    const QString saved = m_dir.file("guardada/empresa.mdb");
    QDir().mkpath(QFileInfo(saved).absolutePath());
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(QFile::copy(m_path, saved));
    {
        auto c = db::openSqlite(saved);
        c->execute("insert into relleno (datos) values ('del respaldo')");
        c->close();
    }
    const QString cabinet = m_dir.file("guardada/respaldo.cab");
    settings::writeCabinet(cabinet, {saved});
    const QString folder = QFileInfo(m_path).absolutePath();
    const QStringList args{cabinet, folder, QStringLiteral("empresa.mdb")};
    {
        SCOPED_TRACE("the restore first");
        ChildProcess restoring(QStringLiteral("restoring-desk"), args);
        ASSERT_TRUE(restoring.waitForLine("reemplazando", bound())) << restoring.output().toStdString();
        QStringList said;
        EXPECT_FALSE(opens(&said));
        EXPECT_EQ(said, QStringList{companyBeingReplacedText()});
        ASSERT_TRUE(restoring.send("sigue"));
        ASSERT_EQ(restoring.finish(bound()), 0) << restoring.output().toStdString();
        EXPECT_TRUE(restoring.output().contains("\nrecuperada")) << restoring.output().toStdString();

        ASSERT_TRUE(opens(&said));
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        EXPECT_EQ(conn().scalar("select count(*) from relleno where datos = 'del respaldo'").toInt(), 1);
        EXPECT_TRUE(saveLandsInTheFile("despues"));
    }
    {
        SCOPED_TRACE("the opening first");
        const ino_t before = inode(m_path);
        ChildProcess restoring(QStringLiteral("restoring-desk"), args);
        ASSERT_EQ(restoring.finish(bound()), 0) << restoring.output().toStdString();
        EXPECT_EQ(saidAfter(restoring, "rechazada "),
                  "No se recuperó ningún archivo: la base de datos " + QDir(folder).filePath("empresa.mdb") +
                      " no puede reemplazarse ahora. La empresa está abierta en otro puesto: esta PC (proceso " +
                      QString::number(::getpid()) + "). Cierre allí el programa.");
        EXPECT_EQ(inode(m_path), before);
        EXPECT_TRUE(saveLandsInTheFile("sin-reemplazo"));
    }
}

// A desk that does not look at the work byte (an older copy) and opens the
// company while another desk compacts or restores it keeps the file it
// opened: the lock file is read again just before the file is replaced.
TEST_F(CompanyWorkTest, ADeskThatComesInAnywayKeepsTheFileItOpened) {
    login::CerrarConexionPrincipal();
    const QString host = QSysInfo::machineHostName();
    const QString kept = " La empresa está abierta en otro puesto: esta PC (proceso %1). Cierre allí el programa.";
    {
        SCOPED_TRACE("the compaction at close");
        ChildProcess closing(QStringLiteral("closing-desk"), {});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        const ino_t before = inode(m_path);
        ASSERT_TRUE(closing.send("cerrar"));
        ASSERT_TRUE(closing.waitForLine("reemplazando", bound())) << closing.output().toStdString();
        ChildProcess older(QStringLiteral("older-copy"), {m_path, host});
        ASSERT_TRUE(older.waitForLine("lista", bound())) << older.output().toStdString();
        ASSERT_TRUE(closing.send("sigue"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "), "El archivo de BackUp se \r\nrealizó correctamente, pero \r\nfallo "
                                                  "Reparación de la Base de Datos.\r\n" +
                                                      kept.arg(older.pid()).mid(1));
        EXPECT_EQ(inode(m_path), before);
        older.send("");
        EXPECT_EQ(older.finish(bound()), 0);
    }
    QFile::remove(lockFilePath(m_path));
    {
        SCOPED_TRACE("a restore");
        const QString cabinet = m_dir.file("respaldo.cab");
        settings::writeCabinet(cabinet, {m_path});
        const ino_t before = inode(m_path);
        ChildProcess restoring(QStringLiteral("restoring-desk"),
                               {cabinet, QFileInfo(m_path).absolutePath(), QStringLiteral("empresa.mdb")});
        ASSERT_TRUE(restoring.waitForLine("reemplazando", bound())) << restoring.output().toStdString();
        ChildProcess older(QStringLiteral("older-copy"), {m_path, host});
        ASSERT_TRUE(older.waitForLine("lista", bound())) << older.output().toStdString();
        ASSERT_TRUE(restoring.send("sigue"));
        ASSERT_EQ(restoring.finish(bound()), 0) << restoring.output().toStdString();
        EXPECT_EQ(saidAfter(restoring, "rechazada "),
                  "No se recuperó ningún archivo: un puesto abrió la empresa mientras se extraía el .CAB." +
                      kept.arg(older.pid()));
        EXPECT_EQ(inode(m_path), before);
        older.send("");
        EXPECT_EQ(older.finish(bound()), 0);
    }
}

// While the cabinet is written nothing is committed into the file, not even
// by a program that does not look at the lock file: the cabinet holds the
// file as it was, whole.
TEST_F(CompanyWorkTest, NothingIsCommittedIntoTheFileWhileTheCabinetIsWritten) {
    login::CerrarConexionPrincipal();
    ChildProcess writer(QStringLiteral("blind-writer"), {m_path});
    ASSERT_TRUE(writer.waitForLine("lista", bound())) << writer.output().toStdString();
    const QByteArray before = fileBytes(m_path);
    int tries = 0;
    settings::cabinetStepHook() = [&](settings::CabinetStep s) {
        if (s != settings::CabinetStep::Write || tries++) return;
        // The file's bytes are being read into the cabinet.
        EXPECT_TRUE(writer.send("graba"));
        EXPECT_TRUE(writer.waitForLine("ocupada", bound())) << writer.output().toStdString();
    };
    QString folder = m_folder;
    EXPECT_EQ(settings::Comprimir_Backup(folder), "ok");
    settings::cabinetStepHook() = {};
    EXPECT_EQ(tries, 1);
    const QString extracted = gcabExtract(todaysCabinet(m_folder, m_path), m_dir.file("extraida"));
    EXPECT_EQ(fileBytes(QDir(extracted).filePath("empresa.mdb")), before);

    ASSERT_TRUE(writer.send("graba"));
    EXPECT_TRUE(writer.waitForLine("grabada", bound())) << writer.output().toStdString();
    writer.send("fin");
    EXPECT_EQ(writer.finish(bound()), 0);
}

// A desk on a file that another desk replaced (one that did not look at the
// lock file, as an older copy) is told so on its save.
TEST_F(CompanyWorkTest, ASaveOnAReplacedFileSaysSo) {
    auto older = db::openSqlite(m_path);
    EXPECT_EQ(older->scalar("select count(*) from relleno").toInt(), 6000);
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(db::compactDatabase(m_path, m_folder).ok());
    const VbError e = errorOf([&] {
        db::runTransaction(*older, [&] { older->execute("insert into relleno (datos) values ('perdida')"); });
    });
    EXPECT_TRUE(e.description().startsWith(
        QStringLiteral("El archivo de la empresa fue reemplazado en otro puesto (compactado o recuperado); cierre y "
                       "vuelva a abrir el programa."))) << e.description().toStdString();
    older->close();
}

// A desk whose company folder is closed to its user meanwhile (its
// permissions taken away, chmod 000) is told so on its save, and not that
// the file was replaced (nothing replaced it); opening again says the same
// of the folder. As the user of a desk: permission bits hold.
TEST_F(CompanyWorkTest, ASaveInAFolderClosedToTheDeskSaysSoAndNotThatTheFileWasReplaced) {
    const QString path = companyCopy("Campo/empresa.mdb");
    const QString folder = QFileInfo(path).absolutePath();
    login::AbrirConexionPrincipal(path);
    QFile::setPermissions(folder, {});
    VbError save(0, {}), reopen(0, {});
    const bool ran = runWithoutFilePrivileges([&] {
        save = errorOf([&] {
            db::runTransaction(conn(), [&] { conn().execute("insert into relleno (datos) values ('x')"); });
        });
        reopen = errorOf([&] { login::AbrirConexionPrincipal(path); });
    });
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    login::CerrarConexionPrincipal();
    if (!ran) GTEST_SKIP() << "this machine does not let a thread give up its file privileges";
    EXPECT_TRUE(save.description().startsWith("No se puede grabar en el archivo de la base de datos " + path +
                                              ": no hay permiso para entrar en la carpeta " + folder +
                                              ". Pida permiso sobre la carpeta y vuelva a intentarlo."))
        << save.what();
    EXPECT_EQ(reopen.description(), "No se pudo abrir el archivo de la base de datos " + path +
                                        ": no hay permiso para entrar en la carpeta " + folder +
                                        ". Pida permiso sobre la carpeta y vuelva a intentarlo.")
        << reopen.what();
    login::AbrirConexionPrincipal(path);
    EXPECT_EQ(conn().scalar("select count(*) from relleno where datos = 'x'").toInt(), 0);
    login::CerrarConexionPrincipal();
}

// The same folder closed under a desk that then backs the company up on
// command: the outcome kept for the popup says the folder is closed to it,
// not that the file is missing; a cabinet in that folder, the same.
TEST_F(CompanyWorkTest, ABackupFromAFolderClosedToTheDeskSaysSo) {
    const QString path = companyCopy("Campo/Campo.mdb");
    const QString folder = QFileInfo(path).absolutePath();
    const QString cabinet = folder + "/anterior.cab";
    settings::writeCabinet(cabinet, {path});

    ChildProcess desk(QStringLiteral("desk-of-its-user"), {path, cabinet});
    ASSERT_TRUE(desk.waitForLine("abierta", bound()) || desk.output().contains("sin-usuario-propio"))
        << qPrintable(desk.output());
    if (desk.output().contains("sin-usuario-propio"))
        GTEST_SKIP() << "this machine does not let a process give up its file privileges";
    QFile::setPermissions(folder, {});
    desk.send("respalda");
    const int ended = desk.finish(bound());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(ended, 0) << qPrintable(desk.output());
    const QString refused = ": no hay permiso para entrar en la carpeta " + folder +
                            ". Pida permiso sobre la carpeta y vuelva a intentarlo.";
    EXPECT_EQ(saidAfter(desk, "mensaje "), kBothFailed +
                                               "\r\nNo se pudo escribir el archivo de BackUp: No se pudo abrir el "
                                               "archivo de la base de datos " +
                                               path + refused);
    EXPECT_EQ(saidAfter(desk, "lista "), "No se pudo abrir el archivo " + cabinet + refused);
}

// A backup held back by a line of another PC that nobody can judge says
// which PC holds it and how to free it, on a line of its own after the
// outcome text; done as it says, the next backup goes through.
TEST_F(CompanyWorkTest, ABackupHeldBackByAnotherPcSaysWhichAndHowToFreeIt) {
    const struct {
        const char* folder;
        const char* role;  // the other desk
    } cases[] = {
        {"Comun", "older-copy"},         // an older copy's line, without a mark
        {"Dropbox", "desk-elsewhere"},  // a desk whose mark stays on its PC
    };
    bool noHostOfItsOwn = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        login::CerrarConexionPrincipal();
        const QString path = m_dir.file(QString::fromLatin1(c.folder) + "/empresa.mdb");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(m_path, path));
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
        login::AbrirConexionPrincipal();
        const QString lock = lockFilePath(path);

        ChildProcess other(QString::fromLatin1(c.role), {path, QStringLiteral("otra-pc")},
                           {QStringLiteral("PELLAVO_TEST_CHILD_HOST=otra-pc")});
        if (!other.waitForLine("lista", bound())) {
            noHostOfItsOwn = other.output().contains("sin-pc-propia");
            ASSERT_TRUE(noHostOfItsOwn) << other.output().toStdString();
            continue;
        }
        QByteArray otherLine;
        for (const QByteArray& stamp : lockStamps(fileBytes(lock)))
            if (stamp.endsWith(" otra-pc")) otherLine = stamp;
        ASSERT_FALSE(otherLine.isEmpty()) << fileBytes(lock).constData();

        QFile::remove(todaysCabinet(m_folder, path));
        shell::hooks::Realizar_Backup();
        EXPECT_EQ(G().Mensaje_Backup,
                  kBothFailed + "\r\nLa empresa está abierta en otro puesto: la PC «otra-pc» (proceso " +
                      QString::fromUtf8(otherLine.left(otherLine.indexOf(' '))) +
                      "). Cierre allí el programa. Si allí el programa ya no está abierto, cierre el programa en "
                      "todos los puestos y borre el archivo " + lock + ".");
        EXPECT_FALSE(QFileInfo(todaysCabinet(m_folder, path)).isFile());

        // The other PC's program is gone, and its line with it only by hand.
        other.send("");
        ASSERT_EQ(other.finish(bound()), 0) << other.output().toStdString();
        login::CerrarConexionPrincipal();
        ASSERT_TRUE(QFile::remove(lock));
        login::AbrirConexionPrincipal();
        shell::hooks::Realizar_Backup();
        EXPECT_EQ(G().Mensaje_Backup, kBothDone);
        EXPECT_TRUE(QFileInfo(todaysCabinet(m_folder, path)).isFile());
    }
    login::CerrarConexionPrincipal();
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
    if (noHostOfItsOwn)
        GTEST_SKIP() << "the Dropbox case: the system refused the child both a user and host name space of its own "
                        "and a host name space alone, so it cannot play a desk of another PC";
}

namespace {

const QString kForceQuestion = QStringLiteral(
    "La base de datos está siendo utilizada vía Dropbox o Google Drive, o bien no fue cerrado correctamente la "
    "última vez que se abrió. Si abre el programa puede ocasionar la perdida de datos a otro usuario conectado, "
    "¿Desea abrir el programa de todos modos?");

// The files this process has open, as the system names them.
QStringList openFiles() {
    QStringList targets;
    const QString fds = QStringLiteral("/proc/self/fd");
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        targets << QFileInfo(fds + u'/' + fd).symLinkTarget();
    targets.sort();
    return targets;
}

// Whether the file was opened (by anyone) since the watch began.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd >= 0) m_watch = ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN);
    }
    ~OpenWatch() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    bool opened() const {
        char buffer[4096];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        return n > 0;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

}  // namespace

// A desk that answers Yes to "Forzar Apertura" while a desk of the same PC
// copies the company (the question was put up before the copy began): it is
// told to wait, opens nothing and leaves the lock file, with the copying
// desk's line, as it was; the copy and the compaction after it go through.
// Both the login and the company chooser ask it.
TEST_F(CompanyWorkTest, AForcedOpeningAnsweredDuringACopyWaitsAndLeavesTheLockFile) {
    const QString folder = m_dir.file("Dropbox");
    const QString path = folder + "/Tambo/empresa.mdb";
    QDir().mkpath(QFileInfo(path).absolutePath());
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(QFile::copy(m_path, path));
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
    m_dir.write("permisos.ini", "Forzar:Si");
    const QString lock = lockFilePath(path);
    // The chooser's catalogue, one company in it.
    users::createCatalogue(folder + "/Sistema.mdb");
    writeConnectionPath(QString::fromLatin1(kCatalogueConnectionFile), folder + "/Sistema.mdb");
    {
        auto c = users::openCatalogue(folder + "/Sistema.mdb");
        c->execute("insert into empresas (empresa, ruta, fecha) values ('Tambo', 'empresa.mdb', null)");
        c->close();
    }

    for (const bool chooser : {false, true}) {
        SCOPED_TRACE(chooser ? "the company chooser" : "the login");
        makeBackupDue(path);
        ChildProcess closing(QStringLiteral("closing-desk"), {QStringLiteral("copia")});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        const QList<QByteArray> open = lockStamps(fileBytes(lock));
        ASSERT_EQ(open.size(), 1);
        ASSERT_TRUE(open[0].startsWith(QByteArray(QByteArray::number(closing.pid()) + ' ')));

        messages->clear();
        messages->pushAnswer(ui::Answer::Yes);
        messages->setOnMsgBox([&](const ui::ScriptedMessages::Call& call) {
            if (call.title != QLatin1String("Forzar Apertura")) return;
            // The other desk closes, and its backup begins, while the
            // question waits for an answer.
            EXPECT_TRUE(closing.send("cerrar"));
            EXPECT_TRUE(closing.waitForLine("copiando", bound())) << closing.output().toStdString();
        });
        int logins = 0;
        users::chooserHooks().showLogin = [&](const QString&) {
            ++logins;
            return true;
        };
        if (chooser) {
            users::FrmEmpresas w;
            w.load();
            ASSERT_EQ(w.companies().size(), 1);
            w.selectIds({w.companies()[0].id});
            w.CmdAceptar_Click();
            w.hide();
            if (G().Conexion_Secundaria) G().Conexion_Secundaria->close();
            G().Conexion_Secundaria.reset();
        } else {
            login::frmAcceso w;
            w.load();
            EXPECT_FALSE(w.connected());
        }
        messages->setOnMsgBox({});
        users::chooserHooks() = {};
        EXPECT_EQ(messages->messageTexts(), QStringList({kForceQuestion, companyBeingReplacedText()}));
        EXPECT_EQ(logins, 0);
        EXPECT_FALSE(G().Conexion_Principal);
        EXPECT_EQ(lockStamps(fileBytes(lock)), open) << "the copying desk's line stays";

        ASSERT_TRUE(closing.send("sigue"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "), kBothDone);
        EXPECT_TRUE(QFileInfo(todaysCabinet(m_folder, path)).isFile());
        EXPECT_FALSE(QFileInfo::exists(lock)) << "the last desk closed";
    }
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
}

// An opening refused because another desk works on the company never opens
// the company file: the join comes first. The words say which work it is.
TEST_F(CompanyWorkTest, AnOpeningRefusedByAWorkNeverOpensTheCompanyFile) {
    login::CerrarConexionPrincipal();
    const struct {
        const char* work;
        QString said;
    } cases[] = {
        {"copia", companyBeingReplacedText()},
        {"borra", companyBeingDeletedText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        ChildProcess working(QStringLiteral("working-desk"), {m_path, QString::fromLatin1(c.work)});
        ASSERT_TRUE(working.waitForLine("trabajando", bound())) << working.output().toStdString();

        const OpenWatch watch(m_path);
        ASSERT_TRUE(watch.watching());
        const QStringList before = openFiles();
        const VbError refused = errorOf([] { login::AbrirConexionPrincipal(); });
        EXPECT_EQ(openFiles(), before);
        EXPECT_FALSE(watch.opened()) << "the company file was opened";
        EXPECT_EQ(refused.number(), err::PermissionDenied);
        EXPECT_EQ(refused.description(), c.said);
        EXPECT_FALSE(G().Conexion_Principal);
        EXPECT_FALSE(lockStamps(fileBytes(lockFilePath(m_path))).contains(thisProcessLockStamp()));
        QStringList said;
        EXPECT_FALSE(opens(&said));
        EXPECT_EQ(said, QStringList{c.said});

        working.send("");
        ASSERT_EQ(working.finish(bound()), 0) << working.output().toStdString();
        ASSERT_TRUE(opens(&said));
        login::CerrarConexionPrincipal();
    }
}

// The login page of a desk told to try again (another desk copies or
// compacts the company) lets it: "Aceptar" stays usable and the red words
// say so; pressed while the work goes on, the desk is told again; once the
// work is over it opens the company and logs in with what was typed
// meanwhile. A company being deleted is not offered again.
TEST_F(CompanyWorkTest, ALoginToldToTryAgainCanOnceTheWorkIsOver) {
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                   "values (1, 'Juan', 'Pérez', 20111222, ?, 'jperez', 0, 0)",
                   {login::hashPassword(QStringLiteral("Clave.1"), 1000)});
    login::CerrarConexionPrincipal();
    for (const char* work : {"copia", "borra"}) {
        SCOPED_TRACE(work);
        const bool copy = std::string(work) == "copia";
        const QString said = copy ? companyBeingReplacedText() : companyBeingDeletedText();
        ChildProcess working(QStringLiteral("working-desk"), {m_path, QString::fromLatin1(work)});
        ASSERT_TRUE(working.waitForLine("trabajando", bound())) << working.output().toStdString();
        messages->clear();
        login::frmAcceso w;
        int logins = 0;
        QObject::connect(&w, &login::frmAcceso::loggedIn, [&logins] { ++logins; });
        w.load();
        EXPECT_FALSE(w.connected());
        EXPECT_EQ(w.CmdAceptar()->isEnabled(), copy);
        EXPECT_EQ(w.LblEstado()->text(),
                  copy ? said + QStringLiteral(" Presione \"Aceptar\" para volver a intentarlo.") : said);
        if (copy) {
            w.CmbNick()->setText(QStringLiteral("jperez"));
            w.TxtPass()->setText(QStringLiteral("Clave.1"));
            w.CmdAceptar()->click();
            EXPECT_FALSE(w.connected());
            EXPECT_EQ(logins, 0);
            EXPECT_TRUE(w.CmdAceptar()->isEnabled());
        }
        EXPECT_EQ(messages->messageTexts(), copy ? QStringList({said, said}) : QStringList({said}));
        working.send("");
        ASSERT_EQ(working.finish(bound()), 0) << working.output().toStdString();
        if (copy) {
            w.CmdAceptar()->click();
            EXPECT_TRUE(w.connected());
            EXPECT_EQ(logins, 1);
            EXPECT_EQ(G().Dni_Usuario, 20111222);
        }
        login::CerrarConexionPrincipal();
    }
}

// The close-time backup and the backup on command hold one work from the
// closing of the connection to its reopening: a desk that tries to open the
// company between the cabinet and the compaction is told to wait, and the
// compaction is done.
TEST_F(CompanyWorkTest, NoDeskOpensBetweenTheCabinetAndTheCompaction) {
    login::CerrarConexionPrincipal();
    for (const QString how : {QString(), QStringLiteral("pedido")}) {
        SCOPED_TRACE(how.isEmpty() ? "at close" : "on command");
        makeBackupDue(m_path);
        ChildProcess closing(QStringLiteral("closing-desk"), {QStringLiteral("entre"), how});
        ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
        ASSERT_TRUE(closing.send("cerrar"));
        ASSERT_TRUE(closing.waitForLine("entre", bound())) << closing.output().toStdString();
        EXPECT_TRUE(QFileInfo(todaysCabinet(m_folder, m_path)).isFile());

        QStringList said;
        EXPECT_FALSE(opens(&said));
        EXPECT_EQ(said, QStringList{companyBeingReplacedText()});

        ASSERT_TRUE(closing.send("sigue"));
        ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
        EXPECT_EQ(saidAfter(closing, "mensaje "), kBothDone);
        login::CerrarConexionPrincipal();
    }
}

// A desk whose work closes and reopens its connection (a backup on command,
// a compaction) opens again the company it had open, joining its lock file
// first, even when another desk of this PC has since chosen another company
// (conexion.txt names that one now).
TEST_F(CompanyWorkTest, AReopeningGoesBackToTheCompanyItHadOpen) {
    const QString other = m_dir.file("otra/empresa.mdb");
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::copy(m_path, other));
    const struct {
        const char* name;
        std::function<void()> run;
    } reopenings[] = {
        {"backup on command", [] { shell::hooks::Realizar_Backup(); }},
        {"compaction", [this] { EXPECT_TRUE(login::compactPrincipalDatabase(m_folder).ok()); }},
    };
    for (const auto& r : reopenings) {
        SCOPED_TRACE(r.name);
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
        login::AbrirConexionPrincipal();
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), other);
        r.run();
        ASSERT_TRUE(mainOpen());
        EXPECT_EQ(G().Ruta_Base, m_path);
        EXPECT_EQ(QFileInfo(conn().scalar("select file from pragma_database_list where name = 'main'").toString()),
                  QFileInfo(m_path));
        EXPECT_EQ(lockStamps(fileBytes(lockFilePath(m_path))), QList<QByteArray>{thisProcessLockStamp()});
        EXPECT_FALSE(QFileInfo::exists(lockFilePath(other)));
        login::CerrarConexionPrincipal();
    }
    writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
}

namespace {

// A company of its own in a folder named after it, its file "empresa.mdb"
// as every other's: a mark with its name and rows that differ from any
// other company's, some deleted so that a compaction shrinks it.
void makeCompany(const QString& path, const QString& name, int rows) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(blankCompanyFile(), path));
    auto c = db::openSqlite(path);
    c->execute("create table marca (nombre text)");
    c->execute("insert into marca values (?)", {name});
    c->execute("create table relleno (id integer primary key, datos blob)");
    c->execute("with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
               "insert into relleno (datos) select randomblob(1000) from n",
               {rows});
    c->execute("delete from relleno where id % 3 = 0");
    c->close();
}

// What a company file holds: its mark and the rows it keeps, or why it
// cannot be read as a sound company.
QString companyHeld(const QString& path) {
    try {
        auto c = db::openSqlite(path);
        const QString check = c->scalar("pragma integrity_check").toString();
        const QString held = c->scalar("select (select nombre from marca) || '/' || (select count(*) from relleno)")
                                 .toString();
        c->close();
        return check == QLatin1String("ok") ? held : check;
    } catch (const VbError& e) {
        return e.description();
    }
}

}  // namespace

// Two companies whose files share a name, each on a desk of its own (a
// process), make their backup through one folder: at the close, on command,
// and the compaction of the maintenance screen through the program folder.
// One desk stops once its compacted copy is written, before its check,
// while the other runs its whole work; then it goes on. In both orders each
// company keeps its own data, compacted, each has its own cabinet of the
// day, and both are told the truth.
TEST_F(CompanyWorkTest, TwoCompaniesThroughOneFolderEachKeepTheirOwnFileAndCabinet) {
    login::CerrarConexionPrincipal();
    const QString uno = m_dir.file("Uno/empresa.mdb"), dos = m_dir.file("Dos/empresa.mdb");
    const struct {
        const char* name;
        QString how;  // the closing desk's second argument
        QString told;
    } ways[] = {
        {"at close", QString(), kBothDone},
        {"on command", QStringLiteral("pedido"), kBothDone},
        {"maintenance screen", QStringLiteral("compacta"), QStringLiteral("compactada")},
    };
    for (const auto& way : ways) {
        for (const bool unoWaits : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (unoWaits ? ", Uno waits" : ", Dos waits"));
            makeCompany(uno, "Uno", 3000);
            makeCompany(dos, "Dos", 1500);
            makeBackupDue(uno);
            makeBackupDue(dos);
            const QString held[] = {companyHeld(uno), companyHeld(dos)};
            const qint64 sizes[] = {QFileInfo(uno).size(), QFileInfo(dos).size()};

            ChildProcess waiting(QStringLiteral("closing-desk"),
                                 {QStringLiteral("verificacion"), way.how, unoWaits ? uno : dos});
            ChildProcess whole(QStringLiteral("closing-desk"), {QStringLiteral("ninguna"), way.how, unoWaits ? dos : uno});
            ASSERT_TRUE(waiting.waitForLine("abierta", bound())) << waiting.output().toStdString();
            ASSERT_TRUE(whole.waitForLine("abierta", bound())) << whole.output().toStdString();
            ASSERT_TRUE(waiting.send("cerrar"));
            ASSERT_TRUE(waiting.waitForLine("verificando", bound())) << waiting.output().toStdString();
            ASSERT_TRUE(whole.send("cerrar"));
            ASSERT_EQ(whole.finish(bound()), 0) << whole.output().toStdString();
            ASSERT_TRUE(waiting.send("sigue"));
            ASSERT_EQ(waiting.finish(bound()), 0) << waiting.output().toStdString();
            EXPECT_EQ(saidAfter(whole, "mensaje "), way.told);
            EXPECT_EQ(saidAfter(waiting, "mensaje "), way.told);

            EXPECT_EQ(companyHeld(uno), held[0]);
            EXPECT_EQ(companyHeld(dos), held[1]);
            EXPECT_LT(QFileInfo(uno).size(), sizes[0]);
            EXPECT_LT(QFileInfo(dos).size(), sizes[1]);
            if (!way.how.startsWith(QLatin1String("compacta"))) {
                // Each cabinet holds its own company.
                const QString cabinets[] = {todaysCabinet(m_folder, uno), todaysCabinet(m_folder, dos)};
                EXPECT_NE(cabinets[0], cabinets[1]);
                for (int i = 0; i < 2; ++i) {
                    const QString out = gcabExtract(cabinets[i], m_dir.file("extraida" + QString::number(i)));
                    EXPECT_EQ(companyHeld(out + "/empresa.mdb"), held[i]) << "cabinet " << i;
                    QDir(out).removeRecursively();
                }
            }
            // Nothing of either work is left in the folders they shared.
            for (const QString& folder : {m_folder, m_dir.path()})
                EXPECT_EQ(QDir(folder).entryList({".*"}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
                          QStringList{})
                    << folder.toStdString();
        }
    }
}

// Two companies whose files share a name close on desks of their own
// (processes) through one program folder, one after the other, in both
// orders; then each starts again, the one that closed first first. Each
// start's notice shows its own company's close-time outcome (Dos keeps no
// compaction, so their texts differ), once; the file of one name an older
// program left for every company shows nowhere and goes.
TEST_F(CompanyWorkTest, EachCompanyStartsWithTheOutcomeOfItsOwnClose) {
    login::CerrarConexionPrincipal();
    const QString uno = m_dir.file("Uno/empresa.mdb"), dos = m_dir.file("Dos/empresa.mdb");
    const QString onlyCabinet = "El archivo de BackUp de la Base \r\nde Datos se ha realizado \r\ncorrectamente.";
    const auto messageFiles = [this] {
        return QDir(m_dir.path()).entryList({"*Mensaje_Backup*"}, QDir::Files | QDir::Hidden);
    };
    for (const bool unoFirst : {true, false}) {
        SCOPED_TRACE(unoFirst ? "Uno closes first" : "Dos closes first");
        makeCompany(uno, "Uno", 300);
        makeCompany(dos, "Dos", 300);
        makeBackupDue(uno);
        makeBackupDue(dos);
        {
            auto c = db::openSqlite(dos);
            c->execute("update mi_empresa set NoRepara = 1");
            c->close();
        }
        m_dir.write("Mensaje_Backup.txt", "Fallo el archivo de BackUp de otra empresa");
        const QString order[] = {unoFirst ? uno : dos, unoFirst ? dos : uno};

        for (const QString& company : order) {
            ChildProcess closing(QStringLiteral("closing-desk"), {QStringLiteral("ninguna"), QString(), company});
            ASSERT_TRUE(closing.waitForLine("abierta", bound())) << closing.output().toStdString();
            EXPECT_EQ(saidAfter(closing, "aviso "), "") << "nothing of another company's close";
            ASSERT_TRUE(closing.send("cerrar"));
            ASSERT_EQ(closing.finish(bound()), 0) << closing.output().toStdString();
            EXPECT_EQ(saidAfter(closing, "mensaje "), company == uno ? kBothDone : onlyCabinet);
        }
        EXPECT_FALSE(QFile::exists(m_dir.file("Mensaje_Backup.txt")));
        EXPECT_EQ(messageFiles().size(), 2) << messageFiles().join(' ').toStdString();

        for (const QString& company : order) {
            ChildProcess starting(QStringLiteral("closing-desk"), {QStringLiteral("ninguna"), QString(), company});
            ASSERT_TRUE(starting.waitForLine("abierta", bound())) << starting.output().toStdString();
            EXPECT_EQ(saidAfter(starting, "aviso "), company == uno ? kBothDone : onlyCabinet)
                << (company == uno ? "Uno" : "Dos");
            // Its backup is not due again: the close keeps nothing new.
            ASSERT_TRUE(starting.send("cerrar"));
            ASSERT_EQ(starting.finish(bound()), 0) << starting.output().toStdString();
        }
        // Taken by the start that showed it: the next start shows nothing.
        EXPECT_EQ(messageFiles(), QStringList());
    }
}

// Two companies whose files share a name make the maintenance screen's
// backup on desks of their own into one folder in the same minute, at
// once: each gets a cabinet of its own, holding its own company.
TEST_F(CompanyWorkTest, TwoCompaniesBackingUpByHandInTheSameMinuteEachKeepTheirCabinet) {
    login::CerrarConexionPrincipal();
    const QString companies[] = {m_dir.file("Uno/empresa.mdb"), m_dir.file("Dos/empresa.mdb")};
    makeCompany(companies[0], "Uno", 300);
    makeCompany(companies[1], "Dos", 300);
    const QString held[] = {companyHeld(companies[0]), companyHeld(companies[1])};
    const QString shared = m_dir.file("compartida");
    QDir().mkpath(shared);

    std::unique_ptr<ChildProcess> desks[2];
    QString proposed[2];
    // The names are made when proposed: both desks start at once, so that
    // both propose in one minute (a pair that straddles the turn of a minute
    // is made again).
    for (int tries = 0;; ++tries) {
        ASSERT_LT(tries, 3);
        QString minute[2];
        for (int i = 0; i < 2; ++i)
            desks[i] = std::make_unique<ChildProcess>(
                QStringLiteral("closing-desk"),
                QStringList{QStringLiteral("ninguna"), QStringLiteral("mantenimiento"), companies[i], shared});
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(desks[i]->waitForLine("abierta", bound())) << desks[i]->output().toStdString();
            proposed[i] = saidAfter(*desks[i], "propuesta ");
            const QString ending = "_" + settings::companyFileMark(companies[i]) + ".cab";
            ASSERT_TRUE(proposed[i].startsWith(shared + "/BD_")) << proposed[i].toStdString();
            EXPECT_TRUE(proposed[i].endsWith(ending)) << proposed[i].toStdString();
            minute[i] = proposed[i].chopped(proposed[i].endsWith(ending) ? ending.size() : 4);
        }
        if (minute[0] == minute[1]) break;
        for (auto& d : desks) {
            ASSERT_TRUE(d->send("deja"));
            ASSERT_EQ(d->finish(bound()), 0) << d->output().toStdString();
        }
    }
    EXPECT_NE(proposed[0], proposed[1]);

    for (auto& d : desks) ASSERT_TRUE(d->send("cerrar"));
    for (auto& d : desks) {
        ASSERT_EQ(d->finish(bound()), 0) << d->output().toStdString();
        EXPECT_EQ(saidAfter(*d, "mensaje "), "El archivo de Back Up se ha realizado correctamente.");
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "Uno" : "Dos");
        const QString out = gcabExtract(proposed[i], m_dir.file("extraida" + QString::number(i)));
        EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"empresa.mdb"});
        EXPECT_EQ(companyHeld(out + "/empresa.mdb"), held[i]);
    }
}
