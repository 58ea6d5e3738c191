#include "BackupSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QScopeGuard>
#include <sys/stat.h>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <cstdio>
#include <unistd.h>

#include "core/db/Compaction.h"
#include "settings/SpaceRelease.h"
#include "core/db/SqliteErrors.h"

#pragma push_macro("signals")
#undef signals
#include <libgcab.h>
#pragma pop_macro("signals")

using namespace pellavo;
using namespace pellavo::test;

namespace {

const QString kBothDone =
    "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.";
const QString kBackupFailedCompacted =
    "Fallo el archivo de BackUp, \r\npero la Reparación de la Base de Datos \r\nse ha realizado correctamente.";
const QString kCompactionFailed =
    "El archivo de BackUp se \r\nrealizó correctamente, pero \r\nfallo Reparación de la Base de Datos.";
const QString kBothFailed = "Fallo el archivo de BackUp y \r\nla Reparación de la Base de Datos.";

// A cabinet written with libgcab itself, holding the given names.
void writeRawCabinet(const QString& path, const QStringList& names) {
    GCabCabinet* cab = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    for (const QString& n : names) {
        GBytes* bytes = g_bytes_new("contenido", 9);
        GCabFile* f = gcab_file_new_with_bytes(n.toUtf8().constData(), bytes);
        ASSERT_TRUE(gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr));
        g_object_unref(f);
        g_bytes_unref(bytes);
    }
    ASSERT_TRUE(gcab_cabinet_add_folder(cab, folder, nullptr));
    GFile* out = g_file_new_for_path(QFile::encodeName(path).constData());
    GFileOutputStream* s = g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    ASSERT_TRUE(s);
    ASSERT_TRUE(gcab_cabinet_write_simple(cab, G_OUTPUT_STREAM(s), nullptr, nullptr, nullptr, nullptr));
    g_output_stream_close(G_OUTPUT_STREAM(s), nullptr, nullptr);
    g_object_unref(s);
    g_object_unref(out);
    g_object_unref(folder);
    g_object_unref(cab);
}

// Why a line "1 otra-maquina" holds a backup back.
QString heldByOtherMachine(const QString& lock) {
    return "La empresa está abierta en otro puesto: la PC «otra-maquina» (proceso 1). Cierre allí el programa. Si "
           "allí el programa ya no está abierto, cierre el programa en todos los puestos y borre el archivo " +
           lock + ".";
}

// A start of the program that takes the kept outcome of the company of its
// argument, and says it on one line ("tomado " + the text, percent-encoded).
const ChildRoleRegistration kTakesOutcome("takes-outcome", [](const QStringList& args) {
    const QString taken = settings::takeShutdownMessage(args.value(0));
    std::printf("tomado %s\n", taken.toUtf8().toPercentEncoding(" ").constData());
    std::fflush(stdout);
    return 0;
});

// A close that keeps an outcome for the company of its argument and is
// killed while writing it: it says "escribiendo" and waits for a line it
// never gets.
const ChildRoleRegistration kKeepsOutcomeAndStops("keeps-outcome-and-stops", [](const QStringList& args) {
    settings::shutdownMessageWriteHook() = [] {
        std::printf("escribiendo\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin)) std::exit(2);
    };
    settings::keepShutdownMessage(args.value(0), QStringLiteral("cortado"));
    return 0;
});

QStringList partFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part"), QStringLiteral(".*.part")},
                                  QDir::Files | QDir::Hidden);
}

}  // namespace

// The day's cabinet tells the company: its folder's name, and a mark of its
// path that keeps apart companies whose folders share a name too.
TEST(Cabinet, NameCarriesTheDayWithoutLeadingZerosAndTheCompany) {
    const QRegularExpression form("^/r/BackUp_(\\d+-\\d+-\\d+)_(.+)_([0-9a-f]{8})\\.cab$");
    const struct {
        QString folder, company;
        QDate day;
        QString date, name;
    } cases[] = {
        {"/r", "/datos/Uno/empresa.mdb", QDate(2026, 3, 5), "5-3-2026", "Uno"},
        {"/r/", "/datos/Dos/empresa.mdb", QDate(2026, 12, 25), "25-12-2026", "Dos"},
        {"/r", "/otros/Uno/empresa.mdb", QDate(2026, 3, 5), "5-3-2026", "Uno"},
        {"/r", "/datos/Tambo: 2?/empresa.mdb", QDate(2026, 3, 5), "5-3-2026", "Tambo_ 2_"},
    };
    QStringList names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company.toStdString());
        const QString name = settings::backupCabinetPath(c.folder, c.day, c.company);
        const QRegularExpressionMatch m = form.match(name);
        ASSERT_TRUE(m.hasMatch()) << name.toStdString();
        EXPECT_EQ(m.captured(1), c.date);
        EXPECT_EQ(m.captured(2), c.name);
        // The same company the same day: the same name.
        EXPECT_EQ(settings::backupCabinetPath(c.folder, c.day, c.company), name);
        names << name;
    }
    names.removeDuplicates();
    EXPECT_EQ(names.size(), 4) << "two companies share a cabinet name";
}

TEST_F(BackupTest, CommandBackupWritesACabinetTheGcabToolExtractsByteIdentical) {
    conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
    watchCompaction();
    shell::hooks::Realizar_Backup();
    const QByteArray before = m_atCompactionStart;
    ASSERT_FALSE(before.isEmpty());

    const QString cab = todaysCabinet(m_folder, m_path);
    ASSERT_TRUE(QFile::exists(cab));
    const auto entries = settings::listCabinet(cab);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, "empresa.mdb");
    // The compaction ran after the cabinet; the cabinet holds the database
    // as it was before it.
    const QString out = gcabExtract(cab, m_dir.file("x"));
    EXPECT_EQ(fileBytes(out + "/empresa.mdb"), before);
    EXPECT_EQ(entries[0].size, before.size());

    EXPECT_EQ(G().Resultado_Backup, "ok");
    EXPECT_EQ(G().Mensaje_Backup, kBothDone);
    EXPECT_TRUE(QFile::exists(m_folder + "/BD_TMP.mdb"));  // the compaction's copy stays
    EXPECT_EQ(nextBackup(), QList<QStringList>({{inDays(7), m_folder}}));
    // Open again through the login's opener: its lock file is back.
    EXPECT_TRUE(mainOpen());
    EXPECT_TRUE(QFile::exists(lockFilePath(m_path)));
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(BackupTest, EmptyFolderOrNoRowUsesTheProgramFolderAndAgainOnTheSameDay) {
    conn().execute("insert into imprimir values (1)");
    shell::hooks::Realizar_Backup();
    const QString cab = todaysCabinet(m_dir.path(), m_path);
    ASSERT_TRUE(QFile::exists(cab));
    EXPECT_EQ(nextBackup(), QList<QStringList>({{inDays(7), m_dir.path()}}));
    EXPECT_EQ(conn().scalar("select count(*) from imprimir").toInt(), 0);

    // A second backup the same day replaces the cabinet, with the new rows.
    conn().execute("insert into imprimir values (2)");
    G().No_Reparar = true;
    G().Dias_Backup = 0;
    shell::hooks::Realizar_Backup();
    EXPECT_EQ(G().Mensaje_Backup,
              "El archivo de BackUp de la Base \r\nde Datos se ha realizado \r\ncorrectamente.");
    EXPECT_EQ(nextBackup(), QList<QStringList>({{inDays(0), m_dir.path()}}));
    // The second cabinet: it holds the next-backup row the first one stored.
    const QString out = gcabExtract(cab, m_dir.file("y"));
    auto copy = db::openSqlite(out + "/empresa.mdb");
    EXPECT_EQ(copy->scalar("select fecha_bk from proximo_bk").toString(), inDays(7));
    EXPECT_EQ(copy->scalar("select count(*) from imprimir").toInt(), 0);
    copy->close();
}

TEST_F(BackupTest, TheFourOutcomesAndTheDatabaseIntactOnEveryFailure) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString text;
        QString why;  // how the line after the text begins (the failure's reason)
        bool cabinet;
    };
    const QString cab = todaysCabinet(m_folder, m_path);
    const Case cases[] = {
        {"both done", [] {}, kBothDone, {}, true},
        {"cabinet cannot take its name, compaction done", [&] { QDir().mkpath(cab + "/ocupado"); },
         kBackupFailedCompacted, "No se pudo escribir el archivo de BackUp: No se puede reemplazar " + cab + ": ",
         false},
        {"compacted copy fails its check",
         [] {
             db::compactionStepHook() = [](db::CompactionStep s) {
                 if (s == db::CompactionStep::Check) throw std::runtime_error("check");
             };
         },
         kCompactionFailed, "La copia compactada no pasó la verificación de integridad (check); la base de datos no se "
                            "modificó: ", true},
        {"another running copy holds the database",
         [&] { ASSERT_TRUE(writeFileBytes(lockFilePath(m_path), "1 otra-maquina")); }, kBothFailed,
         heldByOtherMachine(lockFilePath(m_path)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
        conn().execute("delete from proximo_bk");
        conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
        db::compactionStepHook() = {};
        shell::registerBackupScreens();
        watchCompaction();
        c.arrange();

        shell::hooks::Realizar_Backup();
        if (c.why.isEmpty())
            EXPECT_EQ(G().Mensaje_Backup, c.text);
        else
            EXPECT_TRUE(G().Mensaje_Backup.startsWith(c.text + "\r\n" + c.why)) << G().Mensaje_Backup.toStdString();
        EXPECT_EQ(QFileInfo(cab).isFile(), c.cabinet);
        EXPECT_TRUE(partFiles(m_folder).isEmpty());
        EXPECT_TRUE(mainOpen());
        if (c.cabinet) {
            EXPECT_EQ(nextBackup(), QList<QStringList>({{inDays(7), m_folder}}));
        } else {
            EXPECT_EQ(nextBackup(), QList<QStringList>({{"01/01/2020", m_folder}}));
        }
        // A failed compaction leaves the database as it found it.
        if (c.text != kBothDone && c.text != kBackupFailedCompacted)
            EXPECT_EQ(m_afterCompaction, m_atCompactionStart);
        else
            EXPECT_NE(m_afterCompaction, m_atCompactionStart);
        EXPECT_TRUE(messages->calls().isEmpty());
    }
}

TEST_F(BackupTest, AFailedCabinetLeavesTheEarlierOneOfThatName) {
    const QString cab = todaysCabinet(m_folder, m_path);
    writeRawCabinet(cab, {"anterior.mdb"});
    const QByteArray earlier = fileBytes(cab);
    conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
    ASSERT_TRUE(writeFileBytes(lockFilePath(m_path), "1 otra-maquina"));
    G().No_Reparar = true;
    G().Mensaje_Backup = "anterior";
    // Said once the company is open again: a box that waits for a person
    // keeps no other desk out of it.
    bool openAtTheBox = false;
    messages->setOnMsgBox([&](const ui::ScriptedMessages::Call&) { openAtTheBox = mainOpen(); });
    shell::hooks::Realizar_Backup();
    EXPECT_TRUE(openAtTheBox);
    EXPECT_EQ(G().Resultado_Backup, "err");
    EXPECT_EQ(fileBytes(cab), earlier);
    EXPECT_EQ(G().Mensaje_Backup, "anterior");
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text,
              "Fallo el archivo de BackUp \r\nde la Base de Datos\r\n" + heldByOtherMachine(lockFilePath(m_path)));
    EXPECT_EQ(messages->calls()[0].title, "BackUp No finalizado");
    EXPECT_TRUE(mainOpen());

    // A write that fails part-way (a file that vanishes) leaves it too.
    QFile::remove(lockFilePath(m_path));
    EXPECT_NE(errorNumberOf([&] { settings::writeCabinet(cab, {m_path, m_dir.file("no_existe.mdb")}); }), 0);
    EXPECT_EQ(fileBytes(cab), earlier);
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
}

// The cabinet is read back and each file compared with its source by its
// contents, not by its size: a copy that differs in one byte alone (the
// same size) refuses the cabinet, and the earlier one of the name stays.
TEST_F(BackupTest, ACabinetWhoseFileDiffersInOneByteIsRefusedAndTheEarlierOneKept) {
    const QString cab = todaysCabinet(m_folder, m_path);
    writeRawCabinet(cab, {"anterior.mdb"});
    const QByteArray earlier = fileBytes(cab);
    login::CerrarConexionPrincipal();
    bool changed = false;
    settings::cabinetStepHook() = [&](settings::CabinetStep s) {
        if (s != settings::CabinetStep::Verify) return;
        const QStringList checks = QDir(m_folder).entryList({".verifica_*"}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(checks.size(), 1);
        QFile copy(QDir(m_folder).filePath(checks[0] + "/" + QFileInfo(m_path).fileName()));
        ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
        const qint64 size = copy.size();
        ASSERT_TRUE(copy.seek(size / 2));
        char byte = 0;
        ASSERT_TRUE(copy.getChar(&byte));
        ASSERT_TRUE(copy.seek(size / 2));
        ASSERT_TRUE(copy.putChar(char(byte ^ 0x01)));
        copy.close();
        changed = QFileInfo(copy.fileName()).size() == size;
    };
    const VbError e = errorOf([&] { settings::writeCabinet(cab, {m_path}); });
    settings::cabinetStepHook() = {};
    ASSERT_TRUE(changed);
    EXPECT_EQ(e.description(), "El .CAB escrito no coincide con " + QFileInfo(m_path).absoluteFilePath());
    EXPECT_EQ(fileBytes(cab), earlier);
    EXPECT_TRUE(partFiles(m_folder).isEmpty());
}

// A full disk is said as such, never as a damaged cabinet: the write of a
// cabinet, and the extraction of a sound one, on a small file system that
// fills up. The earlier cabinet of the name stays, and no half-written file
// or work folder is left.
TEST_F(BackupTest, AFullDiskIsSaidAsSuchAndNotAsADamagedCabinet) {
    // What does not shrink in a cabinet, and what shrinks to nearly nothing
    // (its cabinet fits, its check copy does not).
    const QString noise = m_dir.file("datos.bin"), zeros = m_dir.file("ceros.bin");
    {
        QFile f(noise), g(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && g.open(QIODevice::WriteOnly));
        QByteArray bytes(256 * 1024, Qt::Uninitialized);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        ASSERT_EQ(f.write(bytes), bytes.size());
        ASSERT_EQ(g.write(QByteArray(256 * 1024, '\0')), 256 * 1024);
    }
    const QString sound = m_dir.file("sano.cab");
    settings::writeCabinet(sound, {noise});
    const QString small = m_dir.file("chico");
    ASSERT_TRUE(QDir().mkpath(small));
    VbError extracting(0, {}), writing(0, {}), checking(0, {});
    QByteArray earlier;
    QStringList left;
    const QString cab = small + "/respaldo.cab";
    const bool ran = runOnSmallDisk(small, 64 * 1024, [&] {
        extracting = errorOf([&] { settings::extractCabinet(sound, {"datos.bin"}, small); });
        left = QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        writeRawCabinet(cab, {"anterior.mdb"});
        earlier = fileBytes(cab);
        writing = errorOf([&] { settings::writeCabinet(cab, {noise}); });
        checking = errorOf([&] { settings::writeCabinet(cab, {zeros}); });
        EXPECT_EQ(fileBytes(cab), earlier);
        EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"respaldo.cab"});
    });
    if (!ran) GTEST_SKIP() << "this machine does not let a thread mount a small file system";
    const QString full = " en la carpeta " + small +
                         ": el disco está lleno. Libere espacio en el disco y vuelva a intentarlo. (";
    const struct {
        const char* what;
        const VbError& error;
        QString start;
    } cases[] = {
        {"a sound cabinet extracted", extracting, "No se pueden extraer los archivos del .CAB" + full},
        {"a cabinet written", writing, "No se puede escribir el .CAB" + full},
        {"a cabinet checked", checking, "No se puede comprobar el .CAB escrito" + full},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.number(), err::PathFileAccess);
        EXPECT_TRUE(c.error.description().startsWith(c.start)) << c.error.what();
    }
    EXPECT_EQ(left, QStringList());
    EXPECT_FALSE(earlier.isEmpty());
}

TEST_F(BackupTest, OnAServerTheBackupIsRefusedAndTheConnectionKept) {
    G().Tipo_Conexion = "Mysql";
    const auto before = G().Conexion_Principal;
    shell::hooks::Realizar_Backup();
    EXPECT_EQ(G().Conexion_Principal, before);
    EXPECT_TRUE(mainOpen());
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_TRUE(messages->calls()[0].text.contains("servidor MySQL"));
    EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.cab"}).isEmpty());
    G().Tipo_Conexion = "Acces";
}

// The close-time outcome waits for the company's next start, in the
// program folder, and is shown there once. A change of company keeps it for
// the company left: the other company's window shows its own outcome only.
TEST_F(BackupTest, ShutdownOutcomeReachesTheCompanysNextStartOnce) {
    const auto messageFiles = [this] {
        return QDir(m_dir.path()).entryList({"*Mensaje_Backup*"}, QDir::Files | QDir::Hidden);
    };
    const QString other = m_dir.file("Otra/empresa.mdb");
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::copy(blankCompanyFile(), other));
    {
        SCOPED_TRACE("a change of company");
        load();
        G().Cambiando_Empresa = true;
        ASSERT_FALSE(window().Form_Unload());
        G().Cambiando_Empresa = false;
        EXPECT_EQ(G().Mensaje_Backup, kBothDone);
        login::AbrirConexionPrincipal(other);
        load();
        EXPECT_EQ(G().Mensaje_Backup, "");
        EXPECT_EQ(messageFiles(), QStringList{QFileInfo(settings::shutdownMessagePath(m_path)).fileName()});
        login::AbrirConexionPrincipal(m_path);
        load();
        EXPECT_EQ(G().Mensaje_Backup, kBothDone);
        EXPECT_EQ(messageFiles(), QStringList());
    }
    {
        SCOPED_TRACE("the program's end");
        conn().execute("delete from proximo_bk");
        load();
        ASSERT_TRUE(window().Form_Unload());
        EXPECT_EQ(ended, 1);
        ASSERT_TRUE(QFile::exists(todaysCabinet(m_dir.path(), m_path)));
        EXPECT_EQ(G().Mensaje_Backup, kBothDone);

        // The next start: a fresh program, the message read back and removed.
        G().Mensaje_Backup.clear();
        login::AbrirConexionPrincipal(m_path);
        load();
        EXPECT_EQ(G().Mensaje_Backup, kBothDone);
        EXPECT_EQ(messageFiles(), QStringList());
        login::AbrirConexionPrincipal(m_path);
        load();
        EXPECT_TRUE(G().Mensaje_Backup.isEmpty());
    }
}

// The close backs up a company whatever its path holds ("BD_TMP" in its
// folder's name, a parent's or its own file's); only the very copy this
// close's compaction writes into the backup folder (by its name or through a
// link) is not backed up over itself: it stays due, and its next start says
// why.
TEST_F(BackupTest, TheCloseSkipsOnlyItsOwnCompactionCopyWhateverTheNames) {
    const QString link = m_dir.file("enlace");
    ASSERT_TRUE(QFile::link(m_folder, link));
    struct Case {
        const char* what;
        QString path;
        bool skipped;
    };
    const Case cases[] = {
        {"a folder named with BD_TMP", m_dir.file("Campo BD_TMP/empresa.mdb"), false},
        {"a parent named with BD_TMP", m_dir.file("Respaldos BD_TMP 2026/Campo/empresa.mdb"), false},
        {"a company file BD_TMP.mdb", m_dir.file("Campo/BD_TMP.mdb"), false},
        {"the backup folder's copy", m_folder + "/BD_TMP.mdb", true},
        {"the same copy through a link", link + "/BD_TMP.mdb", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir().mkpath(QFileInfo(c.path).absolutePath());
        if (!QFileInfo::exists(c.path)) ASSERT_TRUE(QFile::copy(blankCompanyFile(), c.path));
        const QString cab = todaysCabinet(m_folder, c.path);
        QFile::remove(cab);
        login::AbrirConexionPrincipal(c.path);
        conn().execute("delete from proximo_bk");
        conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
        load();
        ASSERT_TRUE(window().Form_Unload());
        EXPECT_EQ(QFileInfo(cab).isFile(), !c.skipped);
        auto after = db::openSqlite(c.path);
        EXPECT_EQ(after->scalar("select fecha_bk from proximo_bk").toString(),
                  c.skipped ? "01/01/2020" : inDays(7));
        after->close();
        const QString kept = settings::takeShutdownMessage(c.path);
        if (c.skipped)
            EXPECT_EQ(kept, "Fallo el archivo de BackUp \r\nde la Base de Datos\r\nNo se hizo el BackUp al cerrar: la "
                            "base de datos abierta, " + QFileInfo(c.path).canonicalFilePath() +
                                ", es la copia que deja la compactación del BackUp en su carpeta " +
                                QFileInfo(m_folder).canonicalFilePath() +
                                ", y esa compactación la reemplazaría. Abra la base de datos de la empresa y haga el "
                                "BackUp desde ella.");
        else
            EXPECT_EQ(kept, kBothDone);
    }
}

// A new outcome is written beside the kept one and renamed over it: a start
// of the company meanwhile, in another process, takes the earlier outcome
// whole, and the next start the new one.
TEST_F(BackupTest, AStartWhileAnOutcomeIsKeptTakesTheEarlierOneWhole) {
    settings::keepShutdownMessage(m_path, "anterior");
    bool tookEarlier = false;
    settings::shutdownMessageWriteHook() = [&] {
        ChildProcess start(QStringLiteral("takes-outcome"), {m_path});
        tookEarlier = start.waitForLine("tomado anterior");
        EXPECT_TRUE(tookEarlier) << qPrintable(start.output());
        EXPECT_EQ(start.finish(), 0);
    };
    settings::keepShutdownMessage(m_path, kBothDone);
    settings::shutdownMessageWriteHook() = {};
    EXPECT_TRUE(tookEarlier);
    EXPECT_EQ(settings::takeShutdownMessage(m_path), kBothDone);
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*Mensaje_Backup*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A close killed while it keeps its outcome leaves the file it was writing
// held by nothing: the next start's take (or the next close's keep) removes
// it, and the outcome kept before stays whole for that start. While the
// close lives its file stays.
TEST_F(BackupTest, AnOutcomeLeftHalfWrittenByAKilledCloseGoesWithTheNextStart) {
    settings::keepShutdownMessage(m_path, "anterior");
    ChildProcess close(QStringLiteral("keeps-outcome-and-stops"), {m_path});
    ASSERT_TRUE(close.waitForLine("escribiendo")) << qPrintable(close.output());
    const QStringList writing = hiddenEntries(m_dir.path()).filter("Mensaje_Backup");
    ASSERT_EQ(writing.size(), 1);
    EXPECT_TRUE(writing[0].endsWith(".nuevo")) << qPrintable(writing[0]);
    // A start meanwhile takes the earlier outcome and leaves the living
    // close's file.
    EXPECT_EQ(settings::takeShutdownMessage(m_path), "anterior");
    EXPECT_EQ(hiddenEntries(m_dir.path()).filter("Mensaje_Backup"), writing);
    close.kill();
    settings::keepShutdownMessage(m_path, kBothDone);
    EXPECT_EQ(hiddenEntries(m_dir.path()).filter("Mensaje_Backup"), QStringList());
    EXPECT_EQ(settings::takeShutdownMessage(m_path), kBothDone);
    EXPECT_EQ(QDir(m_dir.path()).entryList({"*Mensaje_Backup*"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BackupTest, MalformedCabinetsAreRefusedWhenListedOrExtracted) {
    const QString good = m_dir.file("bueno.cab");
    settings::writeCabinet(good, {m_path});
    const QByteArray bytes = fileBytes(good);
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
    };
    const Case cases[] = {
        {"empty", [](const QString& p) { writeFileBytes(p, {}); }},
        {"truncated", [&](const QString& p) { writeFileBytes(p, bytes.left(bytes.size() / 2)); }},
        {"not a cabinet", [](const QString& p) { writeFileBytes(p, "esto no es un cab\r\n"); }},
        {"parent folder", [](const QString& p) { writeRawCabinet(p, {"../fuera.mdb"}); }},
        {"folder part", [](const QString& p) { writeRawCabinet(p, {"sub\\dentro.mdb"}); }},
        {"absolute", [](const QString& p) { writeRawCabinet(p, {"/tmp/absoluto.mdb"}); }},
    };
    const QString into = m_dir.file("destino/interior");
    QDir().mkpath(into);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cab = m_dir.file(QString::fromLatin1(c.name) + ".cab");
        c.make(cab);
        if (QString::fromLatin1(c.name) != "truncated") {
            EXPECT_NE(errorNumberOf([&] { settings::listCabinet(cab); }), 0);
        }
        EXPECT_NE(errorNumberOf([&] {
                      settings::extractCabinet(cab, {"empresa.mdb", "../fuera.mdb", "sub\\dentro.mdb",
                                                      "/tmp/absoluto.mdb"},
                                               into);
                  }),
                  0);
    }
    EXPECT_FALSE(QFile::exists(m_dir.file("destino/fuera.mdb")));
    EXPECT_FALSE(QFile::exists("/tmp/absoluto.mdb"));
    EXPECT_TRUE(QDir(into).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

// The permission bits of a file.
static int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Under umask 022, a file that holds a company takes the company's
// permissions (a cabinet, the kept copy, an archive and what is taken out of
// it, a safety copy), a restored company keeps those of the one it
// replaces, a cabinet of several files the bits they all share, and what
// holds no company is read and write for all less the umask.
TEST_F(BackupTest, FilesKeepTheirCompanysPermissions) {
    const mode_t umaskBefore = ::umask(022);
    const auto umaskBack = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {m_folder});
    login::CerrarConexionPrincipal();
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0600), 0);
    login::AbrirConexionPrincipal();
    shell::hooks::Realizar_Backup();
    ASSERT_EQ(G().Mensaje_Backup, kBothDone);
    const QString cabinet = todaysCabinet(m_folder, m_path);
    EXPECT_EQ(modeOf(cabinet), 0600);
    EXPECT_EQ(modeOf(m_folder + "/BD_TMP.mdb"), 0600);
    EXPECT_EQ(modeOf(m_path), 0600);
    settings::keepShutdownMessage(m_path, QStringLiteral("hecho"));
    EXPECT_EQ(modeOf(settings::shutdownMessagePath(m_path)), 0644);

    // The release's archive, and the database taken out of it.
    shell::registerSettingsScreens();
    const settings::ReleaseResult r = settings::liberarEspacio(QDate(1990, 1, 1));
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(modeOf(QDir::fromNativeSeparators(r.archive)), 0600);
    const settings::OpenArchiveResult opened = settings::abrirArchivo(r.archive);
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    EXPECT_EQ(modeOf(QDir::fromNativeSeparators(opened.database)), 0600);
    login::CerrarConexionPrincipal();
    G().Ruta_Base_Temporal.clear();

    // A company two users share: restored, it stays theirs; its safety copy
    // too.
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0666), 0);
    const settings::RestoreResult done = settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, m_dir.path());
    ASSERT_EQ(done.kept.size(), 1);
    EXPECT_EQ(modeOf(m_path), 0666);
    EXPECT_EQ(modeOf(done.kept[0]), 0666);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0444), 0);
    settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, m_dir.path());
    EXPECT_EQ(modeOf(m_path), 0444);

    // A cabinet of one company kept 0600 and one 0644.
    const QString other = m_dir.file("otra.mdb");
    ASSERT_TRUE(QFile::copy(m_folder + "/BD_TMP.mdb", other));
    ASSERT_EQ(::chmod(QFile::encodeName(other).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0600), 0);
    settings::writeManualBackup(m_dir.file("dos.cab"), {m_path, other});
    EXPECT_EQ(modeOf(m_dir.file("dos.cab")), 0600);
    ASSERT_EQ(::chmod(QFile::encodeName(m_path).constData(), 0644), 0);
    settings::writeManualBackup(m_dir.file("dos.cab"), {m_path, other});
    EXPECT_EQ(modeOf(m_dir.file("dos.cab")), 0644);
    login::AbrirConexionPrincipal();
}

// A ".." after a link leads above the link's target, as the system follows
// it: a cabinet "abierta/enlace/../r.cab", where "enlace" leads to
// "cerrada/Tambo" and "cerrada" is closed to the desk, lies in "cerrada",
// and the refusals name that folder, never "abierta" or "abierta/Tambo"
// (which holds a company of its own). Refused as such by a desk without the
// privileges of its system's administrator.
TEST_F(BackupTest, ADotDotAfterALinkLeadsWhereTheSystemGoes) {
    const QString open = m_dir.file("campo/abierta"), closed = m_dir.file("campo/cerrada");
    ASSERT_TRUE(QDir().mkpath(open + "/Tambo") && QDir().mkpath(closed + "/Tambo"));
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(QFile::copy(m_path, open + "/Tambo/empresa.mdb"));
    ASSERT_TRUE(QFile::copy(m_path, closed + "/Tambo/empresa.mdb"));
    settings::writeCabinet(closed + "/r.cab", {closed + "/Tambo/empresa.mdb"});
    ASSERT_TRUE(QFile::link(closed + "/Tambo", open + "/enlace"));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner));
    const auto reopen = qScopeGuard([&] {
        QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });
    const QString cabinet = open + "/enlace/../r.cab", company = open + "/enlace/../Tambo/empresa.mdb";
    QString restoring, backingUp, said;
    const bool ran = test::runWithoutFilePrivileges([&] {
        restoring = errorOf([&] { settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, open + "/Tambo"); })
                        .description();
        backingUp = errorOf([&] { settings::writeManualBackup(m_dir.file("x.cab"), {company}); }).description();
        said = db::folderRefusedText(company);
    });
    if (!ran) GTEST_SKIP() << "this machine does not let a thread give up its file privileges";
    const QString refused = ": no hay permiso para entrar en la carpeta " + closed +
                            ". Pida permiso sobre la carpeta y vuelva a intentarlo.";
    EXPECT_EQ(restoring, "No se pudo abrir el archivo " + cabinet + refused);
    EXPECT_EQ(backingUp, "No se pudo abrir el archivo de la base de datos " + company + refused);
    EXPECT_EQ(said, "No se pudo abrir el archivo de la base de datos " + company + refused);
    EXPECT_EQ(settings::listCabinet(closed + "/r.cab").size(), 1);

    // The same restore by a desk of another system user, for whom the
    // closed folder is another's: refused alike once its work on the
    // target's lock file has begun, and its refusal unwinds that work
    // cleanly (the checked build watches the unwinding): the desk's line
    // leaves the lock file with it.
    if (::geteuid() == 0 && userNamespaces()) {
        ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), 4242, 4242), 0);
        ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        EXPECT_EQ(asAnotherUser({"recuperar", company, cabinet, open + "/Tambo"}),
                  "error No se pudo abrir el archivo " + cabinet + refused);
        EXPECT_FALSE(QFileInfo::exists(open + "/Tambo/empresa.ldb"));
        ASSERT_EQ(::chown(QFile::encodeName(closed).constData(), 0, 0), 0);
    }
    login::AbrirConexionPrincipal();
}

// A company file that is a link: the restore puts the cabinet's company into
// the file it leads to, the link stays, and the safety copy is kept beside
// the real file.
TEST_F(BackupTest, ACompanyFileThatIsALinkIsRestoredIntoItsRealFile) {
    const QString cabinet = m_dir.file("r.cab");
    login::CerrarConexionPrincipal();
    settings::writeCabinet(cabinet, {m_path});
    const QByteArray cabinets = fileBytes(m_path);
    const QString real = m_dir.file("real"), farm = m_dir.file("Tambo");
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(farm));
    ASSERT_TRUE(QFile::copy(m_path, real + "/empresa.mdb"));
    {
        auto c = db::openSqlite(real + "/empresa.mdb");
        c->execute("insert into sucesos (Descripcion) values ('después del respaldo')");
        c->close();
    }
    ASSERT_TRUE(QFile::link(real + "/empresa.mdb", farm + "/empresa.mdb"));
    const settings::RestoreResult done = settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, farm);
    EXPECT_TRUE(QFileInfo(farm + "/empresa.mdb").isSymLink());
    EXPECT_TRUE(fileBytes(real + "/empresa.mdb") == cabinets);
    ASSERT_EQ(done.kept.size(), 1);
    EXPECT_EQ(QFileInfo(done.kept[0]).absolutePath(), QFileInfo(real).canonicalFilePath());
    auto c = db::openSqlite(done.kept[0]);
    EXPECT_EQ(c->scalar("select count(*) from sucesos where Descripcion = 'después del respaldo'").toInt(), 1);
    c->close();
    EXPECT_EQ(QDir(farm).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"empresa.mdb"});
    login::AbrirConexionPrincipal();
}

// A cabinet that is a folder, or one the desk may not read, is said in
// Spanish as what it is.
TEST_F(BackupTest, ACabinetThatCannotBeReadIsSaidAsWhatItIs) {
    const QString folder = m_dir.file("carpeta.cab");
    ASSERT_TRUE(QDir().mkpath(folder));
    const VbError isFolder = errorOf([&] { settings::listCabinet(folder); });
    EXPECT_EQ(isFolder.number(), err::PathFileAccess);
    EXPECT_EQ(isFolder.description(), folder + " es una carpeta, no un archivo .CAB.");
    const QString closed = m_dir.file("cerrado.cab");
    login::CerrarConexionPrincipal();
    settings::writeCabinet(closed, {m_path});
    login::AbrirConexionPrincipal();
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::WriteOwner));
    QString reading;
    if (!test::runWithoutFilePrivileges([&] { reading = errorOf([&] { settings::listCabinet(closed); }).description(); }))
        GTEST_SKIP() << "this machine does not let a thread give up its file privileges";
    EXPECT_EQ(reading, "No se puede leer " + closed + ": no hay permiso.");
}

// A full disk is said as such where a restore cannot write its safety copy
// and where an archive's database cannot be written, never as an unknown
// error of a hidden file.
TEST_F(BackupTest, AFullDiskIsSaidWhereTheSafetyCopyOrAnArchivesDatabaseCannotBeWritten) {
    login::CerrarConexionPrincipal();
    const QString cabinet = m_dir.file("r.cab");
    settings::writeCabinet(cabinet, {m_path});
    const qint64 size = QFileInfo(m_path).size();
    const QString small = m_dir.file("chico");
    ASSERT_TRUE(QDir().mkpath(small));
    QString restoring, opening;
    QByteArray before;
    // Room for the company and the file taken out of the cabinet, not for a
    // third copy.
    const bool ran = runOnSmallDisk(small, size * 5 / 2 + 64 * 1024, [&] {
        ASSERT_TRUE(QFile::copy(m_path, small + "/empresa.mdb"));
        before = fileBytes(small + "/empresa.mdb");
        restoring = errorOf([&] { settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, small); }).description();
        EXPECT_TRUE(fileBytes(small + "/empresa.mdb") == before);
        EXPECT_EQ(QDir(small).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"empresa.mdb"});
    });
    if (!ran) GTEST_SKIP() << "this machine does not let a thread mount a small file system";
    EXPECT_EQ(restoring, "No se pudo guardar la copia de seguridad de " + small +
                             "/empresa.mdb (no se puede escribir la copia: el disco está lleno). No se reemplazó el "
                             "archivo.");

    const QString archive = small + "/Respaldos/Base_x.mdb.ZL";
    QString error;
    runOnSmallDisk(small, size / 2, [&] {
        ASSERT_TRUE(QDir().mkpath(small + "/Respaldos"));
        ASSERT_TRUE(settings::compressFile(m_path, archive, nullptr, &error)) << qPrintable(error);
        settings::inflateFile(archive, small + "/Respaldos/Base_x.mdb", nullptr, &opening);
        EXPECT_EQ(QDir(small + "/Respaldos").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"Base_x.mdb.ZL"});
    });
    EXPECT_EQ(opening, "No se puede escribir " + small +
                           "/Respaldos/Base_x.mdb: el disco está lleno. Libere espacio en el disco y vuelva a "
                           "intentarlo.");
    login::AbrirConexionPrincipal();
}

