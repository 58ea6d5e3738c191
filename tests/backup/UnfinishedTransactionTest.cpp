// A desk cut off in the middle of a transaction leaves its undo in the
// journal beside the database, and the next opening of a file of that name
// plays it back into whatever file then has the name. A restore over such a
// company, a restore where only the journal is left, a new company made
// where a journal lies and an archive opened again over its earlier copy
// each give a file that holds exactly what it should, and the journal meets
// only the file it was written for.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <functional>
#include <sqlite3.h>
#include <unistd.h>

#include "BackupSupport.h"
#include "TestSupport.h"
#include "TimeScale.h"
#include "core/db/Journals.h"
#include "core/schema/CompanyDatabase.h"
#include "settings/FrmMantenimiento.h"
#include "settings/Maintenance.h"
#include "settings/SpaceRelease.h"
#include "shell/ShellHooks.h"
#include "core/settings/SystemErrors.h"
#include <QtCore/QRegularExpression>

using namespace pellavo;
using namespace pellavo::test;

namespace {

constexpr char kCutOffLine[] = "transaccion-a-medias";

// A database a child process works on: statements run on it say on the
// error output why they failed.
struct ChildDatabase {
    sqlite3* db = nullptr;
    explicit ChildDatabase(const QString& path) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            return;
        sqlite3_close(db);
        db = nullptr;
    }
    bool run(const char* sql) const {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        return false;
    }
};

// Says the line and waits, never told to go on, until the test kills it.
[[noreturn]] void sayAndWaitToBeKilled(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
    char input[64];
    while (std::fgets(input, sizeof input, stdin)) {
    }
    std::_Exit(6);
}

// A desk that changes the company in a transaction it never ends: more
// pages than its cache holds, so that the engine writes the journal's
// header and spills pages into the file, as a large save does. With
// "commit-first" it first commits a row of its own. Killed by the test.
const ChildRoleRegistration kCutOffWriter("cut-off-writer", [](const QStringList& args) {
    const ChildDatabase d(args.value(0));
    if (!d.db) return 2;
    if (!d.run("PRAGMA cache_size = 8")) return 3;
    if (args.value(1) == QLatin1String("commit-first") &&
        !d.run("insert into sucesos (Descripcion) values ('en el respaldo abierto')"))
        return 4;
    if (!d.run("BEGIN") || !d.run("update sucesos set Descripcion = 'a medias'") ||
        !d.run("delete from Precio_Leche"))
        return 5;
    sayAndWaitToBeKilled(kCutOffLine);
});

// The desk above, killed once its transaction is half-written (whileAlive
// run before).
void cutOffWriter(const QString& database, const QString& how = {},
                  const std::function<void()>& whileAlive = {}) {
    ChildProcess desk(QStringLiteral("cut-off-writer"), {database, how});
    ASSERT_TRUE(desk.waitForLine(kCutOffLine)) << qPrintable(desk.output());
    if (whileAlive) whileAlive();
    desk.kill();
}

constexpr char kWalLine[] = "registro-sin-volcar";

// Another program that puts the company in WAL mode and commits three rows
// that stay in its "-wal" (no checkpoint), killed by the test: its "-wal"
// and "-shm" stay beside the file.
const ChildRoleRegistration kWalWriter("wal-writer", [](const QStringList& args) {
    const ChildDatabase d(args.value(0));
    if (!d.db) return 2;
    if (!d.run("PRAGMA journal_mode = wal") || !d.run("PRAGMA wal_autocheckpoint = 0")) return 3;
    for (const char* sql : {"insert into sucesos (Descripcion) values ('en el registro 1')",
                            "insert into sucesos (Descripcion) values ('en el registro 2')",
                            "insert into sucesos (Descripcion) values ('en el registro 3')"})
        if (!d.run(sql)) return 4;
    sayAndWaitToBeKilled(kWalLine);
});

// That program, killed once its rows are committed (whileAlive run before).
void walWriter(const QString& database, const std::function<void()>& whileAlive = {}) {
    ChildProcess other(QStringLiteral("wal-writer"), {database});
    ASSERT_TRUE(other.waitForLine(kWalLine)) << qPrintable(other.output());
    if (whileAlive) whileAlive();
    other.kill();
    ASSERT_TRUE(QFileInfo::exists(database + "-wal"));
}

// A desk of another system user (a user name space of its own, where the
// files of this desk's user count as its own and those of any other user as
// another's): it opens, compacts or restores the company and says what came
// of it on one line.
const ChildRoleRegistration kOtherUsersDesk("desk-of-another-user", [](const QStringList& args) {
    const QString action = args.value(0), database = args.value(1), cabinet = args.value(2), folder = args.value(3);
    QString said;
    try {
        if (action == QLatin1String("abrir")) {
            db::openSqlite(database)->close();
            said = QStringLiteral("abierta");
        } else if (action == QLatin1String("compactar")) {
            said = db::compactDatabase(database, folder).message;
        } else {
            const settings::RestoreResult done = settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, folder);
            said = QStringLiteral("recuperada ") + done.kept.join(u'|') + QStringLiteral(" ") + done.notice;
        }
    } catch (const VbError& e) {
        said = QStringLiteral("error ") + e.description();
    }
    std::printf("%s\n", said.simplified().toUtf8().constData());
    std::fflush(stdout);
    return 0;
});

// The journal's header as the engine writes it once it must be played
// back: its magic number, not the zeroes of a journal still being written.
bool journalHeaderWritten(const QString& database) {
    static const QByteArray magic = QByteArray::fromHex("d9d505f920a163d7");
    return fileBytes(database + "-journal").left(8) == magic;
}

qint64 count(db::Connection& c, const QString& sql) { return c.scalar(sql).toLongLong(); }

class UnfinishedTransactionTest : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        db::runTransaction(conn(), [&] {
            for (int i = 0; i < 6000; ++i)
                conn().execute("insert into Precio_Leche (fecha, precio) values (?, ?)",
                               {QDateTime(QDate(2000, 1, 1).addDays(i), QTime(0, 0)), 0.25 + i / 100000.0});
            conn().execute("insert into sucesos (Descripcion) values ('en el respaldo')");
        });
        login::CerrarConexionPrincipal();
        m_cabinet = m_dir.file("BD_empresa.cab");
        settings::writeCabinet(m_cabinet, {m_path});
        m_cabinetBytes = fileBytes(m_path);
        // Committed after the cabinet: the company's last committed state.
        login::AbrirConexionPrincipal();
        conn().execute("insert into sucesos (Descripcion) values ('después del respaldo')");
        login::CerrarConexionPrincipal();
    }

    // A desk cut off in a large save of the company: its journal hot.
    void cutOffInTheCompany() {
        cutOffWriter(m_path);
        ASSERT_TRUE(QFileInfo::exists(m_path + "-journal"));
        ASSERT_TRUE(journalHeaderWritten(m_path)) << "the journal would play nothing back";
        ASSERT_TRUE(db::hotJournalBeside(m_path));
    }

    settings::RestoreResult restore() {
        return settings::restoreFromCabinet(m_cabinet, {"empresa.mdb"}, m_dir.path());
    }

    // The restored company is the cabinet's, byte for byte, with nothing
    // beside it, and opens sound with the cabinet's rows.
    void expectTheCabinetsCompany() {
        EXPECT_EQ(db::journalsBeside(m_path), QStringList());
        EXPECT_TRUE(fileBytes(m_path) == m_cabinetBytes) << "not the cabinet's file";
        auto c = db::openSqlite(m_path);
        EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
        EXPECT_EQ(count(*c, "select count(*) from Precio_Leche"), 6000);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'en el respaldo'"), 1);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion <> 'en el respaldo'"), 0);
        c->close();
    }

    // The company's last committed state: the cut-off save undone.
    static void expectLastCommitted(const QString& path) {
        auto c = db::openSqlite(path);
        EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
        EXPECT_EQ(count(*c, "select count(*) from Precio_Leche"), 6000);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'después del respaldo'"), 1);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'a medias'"), 0);
        c->close();
    }

    // f run while another process keeps a read lock on the company (the
    // engine's shared lock bytes), so that no desk can play its journal back.
    void withThePlayBackHeldOff(const std::function<void()>& f) {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock l {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        l.l_start = off_t(0x40000000) + 2;
        l.l_len = 510;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
        const auto release = qScopeGuard([fd] { ::close(fd); });
        f();
    }

    // What the opening of the company says.
    QString openingSays() {
        try {
            login::AbrirConexionPrincipal();
            login::CerrarConexionPrincipal();
            return "abierta";
        } catch (const VbError& e) {
            return e.description();
        }
    }

    QStringList setAside(const QString& folder = {}) const {
        return QDir(folder.isEmpty() ? m_dir.path() : folder).entryList({"*.apartado_*"}, QDir::Files | QDir::Hidden);
    }

    // Most rows of the company go: its file keeps their pages free, and a
    // compaction moves pages (a small file may open by chance over a
    // journal that is not its own).
    void freePages() {
        login::AbrirConexionPrincipal();
        conn().execute("delete from Precio_Leche where rowid % 4 <> 0");
        login::CerrarConexionPrincipal();
    }

    // The file opens sound with the company's rows after freePages and
    // `logged` rows of the program that left it in WAL mode.
    static void expectTheCompany(const QString& path, qint64 logged) {
        auto c = db::openSqlite(path);
        EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok") << qPrintable(path);
        EXPECT_EQ(count(*c, "select count(*) from Precio_Leche"), 1500) << qPrintable(path);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'después del respaldo'"), 1);
        EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion like 'en el registro %'"), logged);
        c->close();
    }

    QString m_cabinet;
    QByteArray m_cabinetBytes;
};

}  // namespace

// The restore over a company a desk left half-written: the safety copy is
// the company at its last committed state, taken through the engine, and
// the restored company is the cabinet's, with no journal beside it.
TEST_F(UnfinishedTransactionTest, RestoreOverAHalfWrittenCompany) {
    cutOffInTheCompany();
    const settings::RestoreResult done = restore();
    EXPECT_EQ(done.notice, QString());
    ASSERT_EQ(done.kept.size(), 1);
    EXPECT_EQ(db::journalsBeside(done.kept[0]), QStringList());
    expectTheCabinetsCompany();
    expectLastCommitted(done.kept[0]);
    EXPECT_EQ(setAside(), QStringList());
}

// Where the journal cannot be played back (another process keeps a read
// lock on the file, so the engine cannot take the write lock the play-back
// needs): the safety copy is the file as it was, its journal kept beside it
// under the copy's own name, which plays it back into the copy; the outcome
// says so.
TEST_F(UnfinishedTransactionTest, RestoreWhereThePlayBackFails) {
    cutOffInTheCompany();
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = off_t(0x40000000) + 2;  // the engine's shared lock bytes
    l.l_len = 510;
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &l), 0);
    settings::RestoreResult done;
    try {
        done = restore();
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    ASSERT_EQ(done.kept.size(), 1);
    const QString safety = done.kept[0];
    EXPECT_TRUE(QFileInfo::exists(safety + "-journal"));
    EXPECT_TRUE(done.notice.startsWith("La base de datos " + m_dir.file("empresa.mdb") +
                                       " tenía una transacción sin terminar (de un puesto que se cortó mientras "
                                       "grababa) que no pudo deshacerse ("))
        << qPrintable(done.notice);
    EXPECT_TRUE(done.notice.endsWith(": su copia de seguridad " + QFileInfo(safety).fileName() +
                                     " es el archivo tal como estaba, y el diario de esa transacción se guardó junto "
                                     "a ella como " + QFileInfo(safety).fileName() +
                                     "-journal; al abrir la copia con el programa se deshace la transacción."))
        << qPrintable(done.notice);
    expectTheCabinetsCompany();
    expectLastCommitted(safety);
    EXPECT_EQ(db::journalsBeside(safety), QStringList());
}

// The user deleted the broken file and restores: nothing to keep, and the
// journal left without its file is set aside, saying so, never played into
// the restored one.
TEST_F(UnfinishedTransactionTest, RestoreWhereOnlyTheJournalIsLeft) {
    cutOffInTheCompany();
    const QByteArray journal = fileBytes(m_path + "-journal");
    ASSERT_TRUE(QFile::remove(m_path));
    const settings::RestoreResult done = restore();
    EXPECT_EQ(done.kept, QStringList());
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(aside[0].startsWith("empresa.mdb-journal.apartado_")) << qPrintable(aside[0]);
    EXPECT_TRUE(fileBytes(m_dir.file(aside[0])) == journal);
    EXPECT_EQ(done.notice, "Junto a " + m_path +
                               " quedaba el diario de una transacción sin terminar (de un puesto que se cortó "
                               "mientras grababa) que no corresponde a la base de datos que ahora tiene ese nombre: "
                               "se apartó como " + aside[0] +
                               ", en la misma carpeta, para que nunca se aplique sobre ella.");
    expectTheCabinetsCompany();
}

// The same from the maintenance screen (and the login's "Recuperar BKP"):
// its message of a completed restore says what was set aside.
TEST_F(UnfinishedTransactionTest, TheScreenSaysWhatWasSetAside) {
    cutOffInTheCompany();
    ASSERT_TRUE(QFile::remove(m_path));
    settings::FrmMantenimiento w;
    w.Accion = 1;
    w.Form_Load();
    messages->clear();
    messages->pushPath(m_cabinet);
    w.cmdExaminarRecuperar->click();
    w.chkRecuperar->click();
    ASSERT_TRUE(w.cmdRecupear->isEnabled());
    w.cmdRecupear->click();
    ASSERT_EQ(setAside().size(), 1);
    ASSERT_EQ(messages->messageTexts().size(), 1) << qPrintable(messages->messageTexts().join('|'));
    EXPECT_EQ(messages->calls().back().text,
              "Todas las filas seleccionadas han sidos recuperadas.\r\n\r\nJunto a " + m_path +
                  " quedaba el diario de una transacción sin terminar (de un puesto que se cortó mientras grababa) "
                  "que no corresponde a la base de datos que ahora tiene ese nombre: se apartó como " +
                  setAside()[0] + ", en la misma carpeta, para que nunca se aplique sobre ella.");
    EXPECT_EQ(messages->calls().back().icon, ui::Icon::Exclamation);
    EXPECT_EQ(messages->calls().back().title, "Recuperación completa");
    // The screen opened the restored company again: the cabinet's rows.
    EXPECT_EQ(db::journalsBeside(m_path), QStringList());
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(conn(), "select count(*) from Precio_Leche"), 6000);
    EXPECT_EQ(count(conn(), "select count(*) from sucesos where Descripcion <> 'en el respaldo'"), 0);
    w.Form_Unload();
}

// A new company made where a journal of a deleted one lies: the journal is
// set aside, saying so, and the new company opens sound and empty.
TEST_F(UnfinishedTransactionTest, NewCompanyWhereAJournalLies) {
    cutOffInTheCompany();
    ASSERT_TRUE(QFile::remove(m_path));
    const QString notice = schema::createCompanyDatabase(m_path);
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_TRUE(notice.contains("se apartó como " + setAside()[0])) << qPrintable(notice);
    EXPECT_EQ(db::journalsBeside(m_path), QStringList());
    auto c = db::openSqlite(m_path);
    EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(*c, "select count(*) from sucesos"), 0);
    EXPECT_EQ(count(*c, "select count(*) from Precio_Leche"), 0);
    c->close();
}

// An archive opened again over its earlier copy, on which a desk committed a
// row and was cut off in a second save: the earlier copy's journal is played
// into that copy, never into the new one, which holds the archive's rows.
TEST_F(UnfinishedTransactionTest, ArchiveOpenedAgainOverAHalfWrittenCopy) {
    shell::registerSettingsScreens();
    login::AbrirConexionPrincipal();
    const settings::ReleaseResult r = settings::liberarEspacio(QDate(1990, 1, 1));
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    settings::OpenArchiveResult opened = settings::abrirArchivo(r.archive);
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    const QString copy = QDir::fromNativeSeparators(opened.database);
    login::CerrarConexionPrincipal();
    G().Conexion_Principal.reset();

    // While the desk is still in its save, the copy is not replaced under
    // it: refused, saying so.
    cutOffWriter(copy, "commit-first", [&] {
        const settings::OpenArchiveResult refused = settings::abrirArchivo(r.archive);
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, "No se abrió el respaldo: otro puesto trabaja sobre la base de datos " +
                                       QDir::toNativeSeparators(copy) +
                                       ", sacada de él antes. Vuelva a intentarlo cuando ese puesto la cierre.");
    });
    ASSERT_TRUE(journalHeaderWritten(copy)) << "the journal would play nothing back";
    const QString fresh = m_dir.file("sacado.mdb");
    QString error;
    ASSERT_TRUE(settings::inflateFile(QDir::fromNativeSeparators(r.archive), fresh, nullptr, &error)) << qPrintable(error);

    opened = settings::abrirArchivo(r.archive);
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    EXPECT_EQ(opened.message, "Ahora esta conectado a:\r\n" + opened.database);
    EXPECT_EQ(db::journalsBeside(copy), QStringList());
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(conn(), "select count(*) from sucesos where Descripcion in ('en el respaldo abierto', 'a medias')"),
              0);
    EXPECT_EQ(count(conn(), "select count(*) from Precio_Leche"), 6000);
    auto archived = db::openSqlite(fresh);
    EXPECT_EQ(count(conn(), "select count(*) from sucesos"), count(*archived, "select count(*) from sucesos"));
    archived->close();
    login::CerrarConexionPrincipal();
    G().Conexion_Principal.reset();

    // The same where the earlier copy is gone: its journal is set aside.
    cutOffWriter(copy, "commit-first");
    ASSERT_TRUE(journalHeaderWritten(copy));
    ASSERT_TRUE(QFile::remove(copy));
    opened = settings::abrirArchivo(r.archive);
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    const QStringList aside =
        QDir(QFileInfo(copy).absolutePath()).entryList({"*.apartado_*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(opened.message.contains("se apartó como " + aside[0])) << qPrintable(opened.message);
    EXPECT_EQ(db::journalsBeside(copy), QStringList());
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(conn(), "select count(*) from sucesos where Descripcion in ('en el respaldo abierto', 'a medias')"),
              0);
    EXPECT_EQ(count(conn(), "select count(*) from Precio_Leche"), 6000);
    login::CerrarConexionPrincipal();
    G().Conexion_Principal.reset();
    G().Ruta_Base_Temporal.clear();
}

// The backup folder's kept copy is a company a desk opened and was cut off
// in a large save: the compaction kept into that folder puts its copy there
// only once that journal went into the old copy, and the new copy opens
// with the company's rows. Nothing of either file stays beside the other.
TEST_F(UnfinishedTransactionTest, CompactionOverAKeptCopyWithAHotJournal) {
    const QString kept = QDir(m_folder).filePath("BD_TMP.mdb");
    ASSERT_TRUE(QFile::copy(m_path, kept));
    cutOffWriter(kept);
    ASSERT_TRUE(journalHeaderWritten(kept));
    freePages();
    const db::CompactionResult r = db::compactDatabase(m_path, m_folder);
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    EXPECT_EQ(r.temporaryPath, kept);
    EXPECT_EQ(r.notice, QString());
    EXPECT_EQ(db::journalsBeside(kept), QStringList());
    EXPECT_EQ(db::journalsBeside(m_path), QStringList());
    expectTheCompany(kept, 0);
    expectTheCompany(m_path, 0);
    EXPECT_EQ(setAside(m_folder), QStringList());
}

// The backup on command says, after its outcome, what its compaction set
// aside beside the kept copy's name (here an empty journal whose file is
// gone).
TEST_F(UnfinishedTransactionTest, TheBackupSaysWhatItsCompactionSetAside) {
    const QString kept = QDir(m_folder).filePath("BD_TMP.mdb");
    {
        QFile f(kept + "-journal");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(512, '\0'));
    }
    login::AbrirConexionPrincipal();
    conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
    shell::hooks::Realizar_Backup();
    login::CerrarConexionPrincipal();
    const QStringList aside = setAside(m_folder);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(G().Mensaje_Backup,
              "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.\r\n"
              "Junto a " + kept + " quedaba un diario vacío, sin ninguna transacción que deshacer: se apartó como " +
                  aside[0] + ", en la misma carpeta, para que nunca se aplique sobre ella.");
    EXPECT_EQ(db::journalsBeside(kept), QStringList());
}

// Another program put the company in WAL mode and was killed with its last
// commits in the "-wal": the compaction takes them into the file first, and
// neither the company nor the kept copy has a "-wal" or "-shm" beside it.
TEST_F(UnfinishedTransactionTest, CompactionOfACompanyLeftInWalMode) {
    freePages();
    walWriter(m_path);
    ASSERT_TRUE(QFileInfo::exists(m_path + "-shm"));
    const qint64 before = QFileInfo(m_path).size();
    const db::CompactionResult r = db::compactDatabase(m_path, m_folder);
    ASSERT_TRUE(r.ok()) << qPrintable(r.message);
    EXPECT_LT(QFileInfo(m_path).size(), before);
    EXPECT_EQ(db::journalsBeside(m_path), QStringList());
    EXPECT_EQ(db::journalsBeside(r.temporaryPath), QStringList());
    expectTheCompany(m_path, 3);
    expectTheCompany(r.temporaryPath, 3);
    EXPECT_EQ(setAside(), QStringList());
}

// A file put where a file of the name is gone, beside which its journal, a
// "-wal" and a "-shm" lie, under a name as long as a file name may be but
// the journal's ending: each is set aside under a name the system takes,
// and called what it is.
TEST_F(UnfinishedTransactionTest, PlacedWhereAGoneFilesJournalsLie) {
    const QString name = QString(236, u'a') + ".mdb";
    const QString path = m_dir.file(name);
    ASSERT_TRUE(QFile::copy(m_path, path));
    cutOffWriter(path);
    ASSERT_TRUE(journalHeaderWritten(path));
    for (const char* ending : {"-wal", "-shm"}) {
        QFile f(path + ending);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(QFile::remove(path));
    const QString fresh = m_dir.file("nueva.mdb");
    ASSERT_TRUE(QFile::copy(m_path, fresh));
    const db::Placed p = db::placeDatabase(fresh, path);
    ASSERT_TRUE(p.ok) << qPrintable(p.error);
    const QStringList aside = setAside();
    ASSERT_EQ(aside.size(), 3) << qPrintable(aside.join('|'));
    for (const QString& a : aside) EXPECT_LE(QFile::encodeName(a).size(), 255) << qPrintable(a);
    EXPECT_EQ(p.notice, "Junto a " + path +
                            " quedaban el diario de una transacción sin terminar (de un puesto que se cortó mientras "
                            "grababa) que no corresponde a la base de datos que ahora tiene ese nombre; el registro "
                            "de cambios (-wal) de otra base de datos que tuvo ese nombre; el índice (-shm) de un "
                            "registro de cambios, que no guarda datos: se apartaron como " +
                            aside.filter("-journal.").value(0) + ", " + aside.filter("-wal.").value(0) + ", " +
                            aside.filter("-shm.").value(0) +
                            ", en la misma carpeta, para que nunca se apliquen sobre ella.");
    EXPECT_EQ(db::journalsBeside(path), QStringList());
    EXPECT_FALSE(QFileInfo::exists(fresh));
    auto c = db::openSqlite(path);
    EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(*c, "select count(*) from Precio_Leche"), 6000);
    c->close();
}

// An empty journal beside a name without a file is no unfinished
// transaction: it is set aside as what it is.
TEST_F(UnfinishedTransactionTest, AnEmptyJournalIsCalledWhatItIs) {
    const QString path = m_dir.file("vacía.mdb");
    {
        QFile f(path + "-journal");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(512, '\0'));
    }
    const QString fresh = m_dir.file("nueva.mdb");
    ASSERT_TRUE(QFile::copy(m_path, fresh));
    const db::Placed p = db::placeDatabase(fresh, path);
    ASSERT_TRUE(p.ok) << qPrintable(p.error);
    ASSERT_EQ(setAside().size(), 1);
    EXPECT_EQ(p.notice, "Junto a " + path + " quedaba un diario vacío, sin ninguna transacción que deshacer: se apartó "
                                            "como " + setAside()[0] +
                            ", en la misma carpeta, para que nunca se aplique sobre ella.");
}

// A company another program left in WAL mode, its last commits in its
// "-wal": the restore's safety copy holds them, and nothing of it is set
// aside or called an unfinished transaction; the restored company is the
// cabinet's.
TEST_F(UnfinishedTransactionTest, RestoreOverACompanyLeftInWalMode) {
    walWriter(m_path);
    const settings::RestoreResult done = restore();
    EXPECT_EQ(done.notice, QString());
    ASSERT_EQ(done.kept.size(), 1);
    EXPECT_EQ(setAside(), QStringList());
    EXPECT_EQ(db::journalsBeside(done.kept[0]), QStringList());
    expectTheCabinetsCompany();
    auto c = db::openSqlite(done.kept[0]);
    EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion like 'en el registro %'"), 3);
    EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'después del respaldo'"), 1);
    c->close();
}

// Every copy of a file in WAL mode is taken from the engine's snapshot: a
// commit made after any checkpoint and just before the copy's hold is in the
// cabinet, the manual backup of the folder and the space release's archive.
TEST_F(UnfinishedTransactionTest, CopiesOfAFileInWalModeHoldItsLastCommits) {
    const QString other = m_dir.file("otra.mdb");
    ASSERT_TRUE(QFile::copy(m_path, other));
    walWriter(other);
    sqlite3* late = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(other).constData(), &late), SQLITE_OK);
    int commits = 0;
    db::readHoldStepHook() = [&] {
        const QString sql = QStringLiteral("insert into sucesos (Descripcion) values ('en el registro tardío %1')")
                                .arg(++commits);
        EXPECT_EQ(sqlite3_exec(late, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(late);
    };
    auto rowsIn = [&](const QString& cabinet) {
        const QString out = m_dir.file("fuera_" + QFileInfo(cabinet).fileName());
        QDir().mkpath(out);
        settings::extractCabinet(cabinet, {"otra.mdb"}, out);
        auto c = db::openSqlite(out + "/otra.mdb");
        EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
        const qint64 n = count(*c, "select count(*) from sucesos where Descripcion like 'en el registro %'");
        c->close();
        return n;
    };
    settings::writeCabinet(m_dir.file("una.cab"), {other});
    EXPECT_EQ(rowsIn(m_dir.file("una.cab")), 4);
    // A hold on each file: two more commits.
    settings::writeManualBackup(m_dir.file("carpeta.cab"), {m_path, other});
    EXPECT_EQ(rowsIn(m_dir.file("carpeta.cab")), 6);
    db::readHoldStepHook() = {};
    sqlite3_close(late);
    // The copies beside the cabinets went with them.
    EXPECT_EQ(hiddenEntries(m_dir.path()), QStringList());

    // The release's archive, of the company another program puts in WAL
    // mode and commits into once this desk has closed it.
    shell::registerSettingsScreens();
    login::AbrirConexionPrincipal();
    ASSERT_EQ(sqlite3_open(QFile::encodeName(m_path).constData(), &late), SQLITE_OK);
    db::readHoldStepHook() = [&] {
        EXPECT_EQ(sqlite3_exec(late, "PRAGMA journal_mode = wal; PRAGMA wal_autocheckpoint = 0; insert into sucesos "
                                     "(Descripcion) values ('en el registro del respaldo')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(late);
    };
    const settings::ReleaseResult r = settings::liberarEspacio(QDate(1990, 1, 1));
    db::readHoldStepHook() = {};
    sqlite3_close(late);
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    const QString taken = m_dir.file("sacada.mdb");
    QString error;
    ASSERT_TRUE(settings::inflateFile(QDir::fromNativeSeparators(r.archive), taken, nullptr, &error))
        << qPrintable(error);
    auto c = db::openSqlite(taken);
    EXPECT_EQ(c->scalar("pragma integrity_check").toString(), "ok");
    EXPECT_EQ(count(*c, "select count(*) from sucesos where Descripcion = 'en el registro del respaldo'"), 1);
    c->close();
    login::CerrarConexionPrincipal();
}

// A journal of another system user (two users sharing a company folder; the
// journal 0600 and theirs): this desk cannot read it, so it cannot tell it
// holds nothing to undo. The opening and the compaction name it, its owner
// and what to do; the restore keeps it with the safety copy, renamed (never
// copied), and says so; the restored company is the cabinet's.
TEST_F(UnfinishedTransactionTest, AJournalOfAnotherUser) {
    cutOffInTheCompany();
    const QString journal = m_path + "-journal";
    const QByteArray bytes = fileBytes(journal);
    ASSERT_TRUE(QFile::setPermissions(journal, QFile::ReadOwner | QFile::WriteOwner));
    const bool root = ::geteuid() == 0;
    if (root) {
        if (!userNamespaces()) GTEST_SKIP() << "this machine gives no user name spaces";
        ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 4242, 4242), 0);
    } else {
        ASSERT_TRUE(QFile::setPermissions(journal, {}));
    }
    auto desk = [&](const QString& action) {
        const QStringList args{action, m_path, m_cabinet, m_dir.path()};
        if (root) return asAnotherUser(args);
        QString said;
        try {
            if (action == "abrir") {
                db::openSqlite(m_path)->close();
                said = "abierta";
            } else if (action == "compactar") {
                said = db::compactDatabase(m_path, m_dir.path()).message;
            } else {
                const settings::RestoreResult done = restore();
                said = "recuperada " + done.kept.join(u'|') + " " + done.notice;
            }
        } catch (const VbError& e) {
            said = "error " + e.description();
        }
        return said.simplified();
    };
    // The owner as the desk names it: in its name space a user it does not
    // know is the system's overflow user.
    QString owner = fileOwnerName(journal);
    if (root) {
        QFile overflow("/proc/sys/kernel/overflowuid");
        const uid_t uid = overflow.open(QIODevice::ReadOnly) ? overflow.readAll().trimmed().toUInt() : 65534;
        const struct passwd* pw = ::getpwuid(uid);
        owner = pw ? QString::fromLocal8Bit(pw->pw_name) : "número " + QString::number(uid);
    }
    const QString named = "Junto a la base de datos " + m_path + " está el diario " + journal + ", del usuario " + owner +
                          ", que este puesto no puede leer: ";
    const QString opened = desk("abrir");
    EXPECT_TRUE(opened.contains(named)) << qPrintable(opened);
    const QString compacted = desk("compactar");
    EXPECT_TRUE(compacted.contains(named)) << qPrintable(compacted);
    EXPECT_TRUE(fileBytes(journal) == bytes);

    const QString restored = desk("recuperar");
    ASSERT_TRUE(restored.startsWith("recuperada ")) << qPrintable(restored);
    const QString safety = restored.section(' ', 1, 1);
    EXPECT_TRUE(restored.contains("La base de datos " + m_path + " tenía junto a ella el diario de una transacción sin "
                                  "terminar del usuario " + owner + ", que este puesto no puede leer: su copia de "
                                  "seguridad " + QFileInfo(safety).fileName() + " es el archivo tal como estaba, y ese "
                                  "diario se guardó junto a ella como " + QFileInfo(safety).fileName() +
                                  "-journal, sin abrirlo; al abrir la copia como ese usuario se deshace la transacción."))
        << qPrintable(restored);
    EXPECT_TRUE(fileBytes(safety + "-journal") == bytes) << "the journal is not the one the desk left";
    EXPECT_EQ(setAside(), QStringList());
    if (!root) ASSERT_TRUE(QFile::setPermissions(safety + "-journal", QFile::ReadOwner | QFile::WriteOwner));
    expectTheCabinetsCompany();
    expectLastCommitted(safety);
}

// The restore whose journal cannot be played back, cut where the old file
// has left its name for its safety copy and before its journal followed it
// (a desk killed there): the opening says what the cut left and where the
// safety copy is, and the next restore takes the journal to it, saying so.
// A later restore whose last step fails says what it gathered before.
TEST_F(UnfinishedTransactionTest, RestoreCutBeforeTheJournalFollowed) {
    cutOffInTheCompany();
    settings::restoreCutHook() = [](settings::RestoreCut at) {
        if (at == settings::RestoreCut::OldFileLeft) throw std::runtime_error("cortada");
    };
    withThePlayBackHeldOff([&] { EXPECT_THROW(restore(), std::runtime_error); });
    settings::restoreCutHook() = {};
    ASSERT_FALSE(QFileInfo::exists(m_path));
    const QString safety = db::cutRestoreSafetyCopy(m_path);
    ASSERT_FALSE(safety.isEmpty());
    EXPECT_TRUE(QFileInfo(safety).fileName().startsWith("empresa.mdb.antes_de_recuperar_"));
    EXPECT_EQ(openingSays(), "No se encuentra la base de datos de la empresa: " + m_path +
                                 "\r\nUna recuperación se cortó antes de terminar: la base de datos anterior quedó "
                                 "como su copia de seguridad " + safety +
                                 ", y el diario de su transacción sin terminar quedó como " + m_path +
                                 "-journal. Recupere de nuevo el .CAB: la recuperación lleva el diario junto a esa "
                                 "copia.");

    // The next restore's last step fails: it says what it did before.
    db::placeDatabaseHook() = [&](const QString& to) {
        if (to == m_path) throw std::runtime_error("Error de entrada/salida");
    };
    const VbError failed = errorOf([&] { restore(); });
    db::placeDatabaseHook() = {};
    const QString finished = "Una recuperación anterior se cortó cuando la base de datos " + m_path +
                             " ya había quedado como su copia de seguridad " + QFileInfo(safety).fileName() +
                             " y antes de que el diario de su transacción sin terminar la siguiera: ese diario se "
                             "guardó ahora junto a ella como " + QFileInfo(safety).fileName() +
                             "-journal; al abrir la copia con el programa se deshace la transacción.";
    EXPECT_EQ(failed.description(),
              "No se pudo escribir " + m_path + " (Error de entrada/salida).\r\n" + finished);
    EXPECT_TRUE(QFileInfo::exists(safety + "-journal"));
    const settings::RestoreResult done = restore();
    EXPECT_EQ(done.notice, QString());
    expectTheCabinetsCompany();
    expectLastCommitted(safety);
    EXPECT_EQ(setAside(), QStringList());
}

// The same cut once the journal has followed: the old file and its journal
// are the safety copy, the opening says where it is, and the next restore
// puts the cabinet's company in place.
TEST_F(UnfinishedTransactionTest, RestoreCutBeforeTheNewFileCameIn) {
    cutOffInTheCompany();
    settings::restoreCutHook() = [](settings::RestoreCut at) {
        if (at == settings::RestoreCut::JournalFollowed) throw std::runtime_error("cortada");
    };
    withThePlayBackHeldOff([&] { EXPECT_THROW(restore(), std::runtime_error); });
    settings::restoreCutHook() = {};
    ASSERT_FALSE(QFileInfo::exists(m_path));
    EXPECT_EQ(db::journalsBeside(m_path), QStringList());
    const QStringList copies = QDir(m_dir.path()).entryList({"empresa.mdb.antes_de_recuperar_*"}, QDir::Files);
    ASSERT_EQ(copies.size(), 2) << qPrintable(copies.join('|'));
    const QString safety = m_dir.file(copies.filter(QRegularExpression("[0-9]$")).value(0));
    EXPECT_EQ(openingSays(), "No se encuentra la base de datos de la empresa: " + m_path +
                                 "\r\nUna recuperación se cortó antes de poner el archivo recuperado: la base de datos "
                                 "anterior quedó como su copia de seguridad " + safety +
                                 ", con el diario de su transacción sin terminar junto a ella. Recupere de nuevo el .CAB.");
    const settings::RestoreResult done = restore();
    EXPECT_EQ(done.notice, QString());
    expectTheCabinetsCompany();
    expectLastCommitted(safety);
}

// The last step of such a restore fails (an I/O error): the old file comes
// back, then its journal, and only then is it said to be kept; the next
// opening undoes the transaction as ever.
TEST_F(UnfinishedTransactionTest, RestoreWhoseLastStepFails) {
    cutOffInTheCompany();
    const QByteArray file = fileBytes(m_path), journal = fileBytes(m_path + "-journal");
    db::placeDatabaseHook() = [&](const QString& to) {
        if (to == m_path) throw std::runtime_error("Error de entrada/salida");
    };
    QString failed;
    withThePlayBackHeldOff([&] { failed = errorOf([&] { restore(); }).description(); });
    db::placeDatabaseHook() = {};
    EXPECT_EQ(failed,
              "No se pudo reemplazar " + m_path + " (Error de entrada/salida). Se conserva el archivo anterior.");
    EXPECT_TRUE(fileBytes(m_path) == file);
    EXPECT_TRUE(fileBytes(m_path + "-journal") == journal);
    EXPECT_EQ(QDir(m_dir.path()).entryList({"empresa.mdb.antes_de_recuperar_*"}, QDir::Files), QStringList());
    expectLastCommitted(m_path);
}
