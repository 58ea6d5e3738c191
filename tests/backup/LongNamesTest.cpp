// Companies whose folder or file names are as long as the screens let them
// be: every file the works name after the company (cabinets, the kept
// outcome, archives, safety copies, hidden temporaries) takes a name the
// system accepts, cut at the end of the company's name only where it would
// not; the compaction works within the engine's bound on a path.
#include "BackupSupport.h"

#include <QtCore/QDirIterator>
#include <QtCore/QRegularExpression>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/db/Compaction.h"
#include "core/settings/FileNameFit.h"
#include "core/settings/WorkLeftovers.h"
#include "core/ui/controls/DatePicker.h"
#include "settings/FrmTablero.h"
#include "settings/Maintenance.h"
#include "settings/SpaceRelease.h"
#include "shell/MdiPrincipal.h"
#include "shell/SettingsScreens.h"
#include "users/CompanyCatalogue.h"
#include "users/FrmNueEmp.h"

using namespace pellavo;
using namespace pellavo::test;

namespace {

const QString kBothDone =
    "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.";

// A name of plain letters that reads as a farm's, `letters` long.
QString farmName(qsizetype letters) {
    QString name;
    while (name.size() < letters) name += QStringLiteral("EstanciaLaEsperanza");
    return name.left(letters);
}

QStringList filesIn(const QString& folder, const QString& pattern) {
    return QDir(folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
}

// A file name cut as it should be: within the bound, its start, its ending.
void expectCut(const QString& name, const QString& start, const QString& ending, qsizetype most = kFileNameMost) {
    EXPECT_LE(encodedSize(name), most) << name.toStdString();
    EXPECT_GT(encodedSize(name), most - 4) << "cut more than needed: " << name.toStdString();
    EXPECT_TRUE(name.startsWith(start)) << name.toStdString();
    EXPECT_TRUE(QRegularExpression(ending + QStringLiteral("$")).match(name).hasMatch())
        << name.toStdString() << " does not end with " << ending.toStdString();
}

QString markOf(const QString& company) { return settings::companyFileMark(company).right(8); }

class LongNamesTest : public BackupTest {
protected:
    void TearDown() override {
        settings::cabinetStepHook() = {};
        settings::archiveWriteHook() = {};
        BackupTest::TearDown();
    }

    // A company of the catalogue in the program folder made through the
    // "Nueva Empresa" screen; its path, or empty when the screen refused it
    // (its boxes then in `said`).
    QString newCompany(const QString& description, const QString& name, QStringList* said = nullptr) {
        if (!QFileInfo::exists(m_dir.file("Sistema.mdb"))) users::createCatalogue(m_dir.file("Sistema.mdb"));
        auto catalogue = users::openCatalogue(m_dir.file("Sistema.mdb"));
        users::FrmNueEmp screen(catalogue.get(), m_dir.path());
        screen.TxtDes()->setText(description);
        screen.txtRuta()->setText(name);
        messages->clear();
        messages->pushAnswer(ui::Answer::Yes);
        screen.cmdgrabar_Click();
        if (said) *said = messages->messageTexts();
        const QString path = screen.txtRuta()->text();
        catalogue->close();
        messages->clear();
        return QFileInfo(path).isAbsolute() && QFileInfo(path).isFile() ? path : QString();
    }

    // Opens the company as the login does, the one before closed.
    // A copy of the company, closed, as "empresa.mdb" in a folder made
    // under base so that its whole path takes `bytes` bytes.
    QString companyAt(const QString& base, qsizetype bytes) {
        const QString path = deepFolder(base, bytes - qsizetype(qstrlen("/empresa.mdb"))) + "/empresa.mdb";
        EXPECT_EQ(encodedSize(path), bytes);
        login::CerrarConexionPrincipal();
        EXPECT_TRUE(QFile::copy(m_path, path));
        return path;
    }
    void open(const QString& path) {
        login::CerrarConexionPrincipal();
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
        login::AbrirConexionPrincipal();
        G().Ruta_Base = path;
    }
};

}  // namespace

// Only what passes the bound is cut, at the end of the part that may be cut,
// between the characters a person reads (a letter keeps its accent, written
// as one character or as two).
TEST(FileNameFit, CutsOnlyWhatPassesAndNeverWithinALetter) {
    const QString head = QStringLiteral("BackUp_5-3-2026_"), tail = QStringLiteral("_0a1b2c3d.cab");
    const QString composed = QString(255, QChar(0x00E1));  // á
    QString decomposed;
    for (int i = 0; i < 255; ++i) decomposed += QStringLiteral("e\u0301");  // e and its accent
    const struct {
        const char* what;
        QString part;
        qsizetype most;
        QString expected;
    } cases[] = {
        {"fits", QStringLiteral("Campo"), 255, head + "Campo" + tail},
        {"exactly at the bound", farmName(255 - 29), 255, head + farmName(255 - 29) + tail},
        {"plain letters", farmName(255), 255, head + farmName(255 - 29) + tail},
        {"letters of two bytes", composed, 255, head + composed.left(113) + tail},
        {"letters of two characters", decomposed, 255, head + decomposed.left(2 * 75) + tail},
        {"one letter fits", farmName(10), 30, head + "E" + tail},
        {"not one letter fits", farmName(10), 29, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString fitted = fitName(head, c.part, tail, c.most);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_LE(encodedSize(fitted), c.most);
    }
}

// A description of 255 letters with accents cannot name a folder: the new
// company is refused in Spanish and nothing is made. One of 255 plain
// letters is made, and then backed up on command (with its compaction),
// backed up by hand, released and restored; its outcome is kept and taken.
// Every file named after it carries the start of its name, the date and the
// mark, within the longest file name, and the hidden temporaries the ending
// the sweep reads.
TEST_F(LongNamesTest, ACompanyOf255LettersIsBackedUpCompactedReleasedAndRestored) {
    QStringList said;
    const QString accented = QString(255, QChar(0x00E1));
    EXPECT_EQ(newCompany(accented, {}, &said), QString());
    EXPECT_EQ(said, QStringList{"La descripción de la empresa es demasiado larga para nombrar su carpeta: ocupa 510 "
                                "bytes y el sistema admite 255 (las letras con acento y la ñ ocupan dos). Acórtela."});
    EXPECT_FALSE(QFileInfo::exists(m_dir.file(accented.left(100))));
    {
        auto catalogue = users::openCatalogue(m_dir.file("Sistema.mdb"));
        EXPECT_EQ(catalogue->scalar("select count(*) from empresas").toInt(), 0);
        catalogue->close();
    }

    const QString description = farmName(255);
    const QString path = newCompany(description, {}, &said);
    ASSERT_FALSE(path.isEmpty()) << qPrintable(said.join('|'));
    EXPECT_EQ(path, m_dir.file(description + "/Base_Velnor.mdb"));
    const QString folder = QFileInfo(path).absolutePath();
    open(path);
    G().Nombre_Empresa = description;
    const QString mark = markOf(path);
    const QString date = QDate::currentDate().toString("d-M-yyyy");

    // The backup on command, its cabinet half written.
    QStringList writing;
    settings::cabinetStepHook() = [&](settings::CabinetStep s) {
        if (s == settings::CabinetStep::Write && writing.isEmpty()) writing = hiddenEntries(m_dir.path());
    };
    shell::hooks::Realizar_Backup();
    EXPECT_EQ(G().Mensaje_Backup, kBothDone);
    ASSERT_EQ(writing.size(), 1);
    // The mark stays in it, as in the cabinet's name.
    expectCut(writing[0], ".BackUp_" + date + "_EstanciaLaEsperanza",
              "_" + mark + "\\.cab\\.[0-9]+\\.[0-9]+\\.part");
    const QStringList cabinets = filesIn(m_dir.path(), "BackUp_*.cab");
    ASSERT_EQ(cabinets.size(), 1);
    expectCut(cabinets[0], "BackUp_" + date + "_EstanciaLaEsperanza", "_" + mark + "\\.cab");
    EXPECT_EQ(m_dir.file(cabinets[0]), todaysCabinet(m_dir.path(), path));
    EXPECT_EQ(settings::listCabinet(m_dir.file(cabinets[0]))[0].name, "Base_Velnor.mdb");
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("BD_TMP.mdb")));
    EXPECT_EQ(hiddenEntries(m_dir.path()), QStringList());
    // A second backup the same day keeps the name.
    shell::hooks::Realizar_Backup();
    EXPECT_EQ(filesIn(m_dir.path(), "BackUp_*.cab"), cabinets);

    // The close-time outcome, kept (written beside its name, which keeps
    // the mark) and taken once.
    QStringList keeping;
    settings::shutdownMessageWriteHook() = [&] { keeping = hiddenEntries(m_dir.path()); };
    settings::keepShutdownMessage(path, kBothDone);
    settings::shutdownMessageWriteHook() = {};
    ASSERT_EQ(keeping.size(), 1);
    expectCut(keeping[0], ".Mensaje_Backup_EstanciaLaEsperanza", "_" + mark + "\\.txt\\.[0-9]+\\.[0-9]+\\.nuevo");
    const QStringList kept = filesIn(m_dir.path(), "*Mensaje_Backup*");
    ASSERT_EQ(kept.size(), 1);
    expectCut(kept[0], "Mensaje_Backup_EstanciaLaEsperanza", "_" + mark + "\\.txt");
    EXPECT_EQ(settings::takeShutdownMessage(path), kBothDone);
    EXPECT_EQ(filesIn(m_dir.path(), "*Mensaje_Backup*"), QStringList());

    // The maintenance screen's backup.
    login::CerrarConexionPrincipal();
    const QDateTime now = QDateTime::currentDateTime();
    const QString byHand = settings::maintenanceCabinetName(now, path);
    expectCut(byHand, "BD_", "_" + now.toString("HH_mm") + "_EstanciaLaEsperanza[A-Za-z]*_" + mark + "\\.cab");
    settings::writeManualBackup(m_dir.file(byHand), {path});
    EXPECT_EQ(filesIn(m_dir.path(), "BD_*.cab"), QStringList{byHand});

    // The space release: its archive, half written and done, and the
    // archive opened as the database the program works on.
    open(path);
    shell::registerSettingsScreens();
    G().Separador_Decimal = ",";
    QStringList archiving;
    const QString archives = folder + "/Respaldos";
    settings::archiveWriteHook() = [&] {
        if (archiving.isEmpty()) archiving = hiddenEntries(archives);
    };
    const QDate cut = QDate::currentDate().addMonths(-6);
    const settings::ReleaseResult r = settings::liberarEspacio(cut);
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_TRUE(r.compacted) << qPrintable(r.message);
    const QStringList archived = filesIn(archives, "*.ZL");
    ASSERT_EQ(archived, QStringList{QFileInfo(r.archive).fileName()});
    ASSERT_EQ(archiving.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\." + QRegularExpression::escape(archived[0]) + "\\.[0-9]+\\.[0-9]+\\.parcial$")
                    .match(archiving[0])
                    .hasMatch())
        << qPrintable(archiving[0]);
    // Cut so that the database taken out of it opens.
    expectCut(archived[0], "Base_EstanciaLaEsperanza",
              "_hasta_" + cut.toString("dd-MM-yyyy") + "_[0-9]{2}_[0-9]{2}\\.mdb\\.ZL",
              db::sqlitePathMost() + 3 - encodedSize(archives + "/"));
    const settings::OpenArchiveResult opened = settings::abrirArchivo(r.archive);
    ASSERT_TRUE(opened.ok) << qPrintable(opened.message);
    EXPECT_EQ(conn().scalar("select count(*) from Liberaciones").toInt(), 0) << "the archive holds the database before";
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(QFile::remove(G().Ruta_Base_Temporal));
    G().Ruta_Base_Temporal.clear();

    // The restore of the day's cabinet over the company's file.
    const QStringList safety =
        settings::restoreFromCabinet(m_dir.file(cabinets[0]), {"Base_Velnor.mdb"}, folder).kept;
    ASSERT_EQ(safety.size(), 1);
    EXPECT_TRUE(QFileInfo(safety[0]).fileName().startsWith("Base_Velnor.mdb.antes_de_recuperar_"));
    open(path);
    EXPECT_EQ(conn().scalar("select count(*) from Liberaciones").toInt(), 0) << "the cabinet's database is back";
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    EXPECT_EQ(hiddenEntries(archives), QStringList());
    EXPECT_EQ(hiddenEntries(m_dir.path()), QStringList());
}

// An archive whose name takes the longest file name (a company name of 255
// letters, a short folder): the file it is written into keeps its date and
// hour, cutting the company's name instead.
TEST_F(LongNamesTest, ALongReleaseKeepsItsDateInItsPartialName) {
    open(m_path);
    shell::registerSettingsScreens();
    G().Separador_Decimal = ",";
    G().Nombre_Empresa = farmName(255);
    const QString archives = QFileInfo(m_path).absolutePath() + "/Respaldos";
    QStringList archiving;
    settings::archiveWriteHook() = [&] {
        if (archiving.isEmpty()) archiving = hiddenEntries(archives);
    };
    const QDate cut = QDate::currentDate().addMonths(-6);
    const settings::ReleaseResult r = settings::liberarEspacio(cut);
    ASSERT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_EQ(encodedSize(QFileInfo(r.archive).fileName()), kFileNameMost);
    ASSERT_EQ(archiving.size(), 1);
    expectCut(archiving[0], ".Base_EstanciaLaEsperanza",
              "_hasta_" + cut.toString("dd-MM-yyyy") + "_[0-9]{2}_[0-9]{2}\\.mdb\\.ZL\\.[0-9]+\\.[0-9]+\\.parcial");
}

// A database file of 247 bytes (the longest whose journal the system can
// name; one more is refused when the company is made): the compaction's
// copies beside it and in the backup folder keep room for their journal,
// and the restore's safety copy is cut, keeping its ending.
TEST_F(LongNamesTest, ADatabaseFileOf247BytesIsCompactedAndRestored) {
    QStringList said;
    EXPECT_EQ(newCompany("Campo", farmName(244), &said), QString());
    EXPECT_EQ(said, QStringList{"El nombre de la base de datos es demasiado largo: el archivo ocuparía 248 bytes y el "
                                "sistema admite 247 (las letras con acento y la ñ ocupan dos). Acórtelo."});
    const QString path = newCompany("Campo", farmName(243), &said);
    ASSERT_FALSE(path.isEmpty()) << qPrintable(said.join('|'));
    ASSERT_EQ(encodedSize(QFileInfo(path).fileName()), 247);
    const QString folder = QFileInfo(path).absolutePath();
    open(path);

    QStringList copies, siblings;
    db::compactionStepHook() = [&](db::CompactionStep s) {
        if (s != db::CompactionStep::Replace) return;
        copies = hiddenEntries(m_dir.path());
        siblings = hiddenEntries(folder);
    };
    shell::hooks::Realizar_Backup();
    EXPECT_EQ(G().Mensaje_Backup, kBothDone);
    const QString copyEnding = "\\.mdb\\.[0-9]+\\.[0-9]+\\.compactando";
    ASSERT_EQ(copies.size(), 1) << qPrintable(copies.join(' '));
    expectCut(copies[0], ".EstanciaLaEsperanza", copyEnding, 247);
    ASSERT_EQ(siblings.size(), 1) << qPrintable(siblings.join(' '));
    expectCut(siblings[0], ".EstanciaLaEsperanza", copyEnding, 247);
    EXPECT_TRUE(QFileInfo::exists(m_dir.file("BD_TMP.mdb")));

    login::CerrarConexionPrincipal();
    const QStringList safety =
        settings::restoreFromCabinet(todaysCabinet(m_dir.path(), path), {QFileInfo(path).fileName()}, folder).kept;
    ASSERT_EQ(safety.size(), 1);
    expectCut(QFileInfo(safety[0]).fileName(), "EstanciaLaEsperanza", "\\.antes_de_recuperar_[0-9]{8}_[0-9]{6}");
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    open(path);
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");
}

// A company whose path takes 499 bytes compacts into its own folder (the
// backup folder set to it): there the engine has no room for the copy's
// own name, so the copy takes its short fixed one (WorkLeftoversTest: one
// compaction at a time holds it). Its cabinet is restored there, the
// database checked in the short working file beside it. Restoring where not
// even that file fits and compacting through a folder where not even the
// short copy fits are refused, saying why; a database past the engine's
// bound is refused when opened, saying so.
TEST_F(LongNamesTest, ACompanyPathOf499BytesCompactsIntoItsOwnFolder) {
    const QString path = companyAt(m_dir.file("Empresas"), 499);
    const QString folder = QFileInfo(path).absolutePath();
    open(path);
    conn().execute("insert into proximo_bk values ('01/01/2020', ?)", {folder});

    QStringList held;
    db::compactionStepHook() = [&](db::CompactionStep s) {
        if (s == db::CompactionStep::Check) held = hiddenEntries(folder);
    };
    shell::hooks::Realizar_Backup();
    db::compactionStepHook() = {};
    EXPECT_EQ(G().Mensaje_Backup, kBothDone);
    EXPECT_EQ(held, QStringList{".BD_TMP"});
    EXPECT_TRUE(QFileInfo::exists(folder + "/BD_TMP.mdb"));
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    EXPECT_EQ(filesIn(folder, "BackUp_*.cab"), QStringList{QFileInfo(todaysCabinet(folder, path)).fileName()});
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");

    // Its cabinet restored into that folder: the database is checked in the
    // short working file beside it, and the cabinet's database is back.
    conn().execute("insert into sucesos (Descripcion) values ('después del respaldo')");
    login::CerrarConexionPrincipal();
    // While another restore checks in that file, refused, saying so; what a
    // restore cut off there left goes with the next one.
    const QString shortCheck = folder + "/.BD_REC";
    {
        WorkFile other;
        ASSERT_TRUE(other.create(shortCheck));
        EXPECT_EQ(errorOf([&] {
                      settings::restoreFromCabinet(todaysCabinet(folder, path), {"empresa.mdb"}, folder);
                  }).description(),
                  "No se recuperó ningún archivo (otra recuperación usa el archivo temporal " + shortCheck +
                      "; vuelva a intentarlo cuando termine).");
    }
    ASSERT_TRUE(QFileInfo::exists(shortCheck));
    const settings::RestoreResult restored =
        settings::restoreFromCabinet(todaysCabinet(folder, path), {"empresa.mdb"}, folder);
    EXPECT_EQ(restored.notice, QString());
    ASSERT_EQ(restored.kept.size(), 1);
    EXPECT_EQ(hiddenEntries(folder), QStringList());
    open(path);
    EXPECT_EQ(conn().scalar("select count(*) from sucesos where Descripcion = 'después del respaldo'").toInt(), 0);
    EXPECT_EQ(conn().scalar("pragma integrity_check").toString(), "ok");
    login::CerrarConexionPrincipal();
    {
        // Its path is past the engine's bound: read through a copy.
        ASSERT_TRUE(QFile::copy(restored.kept[0], m_dir.file("seguridad.mdb")));
        auto safety = db::openSqlite(m_dir.file("seguridad.mdb"));
        EXPECT_EQ(safety->scalar("select count(*) from sucesos where Descripcion = 'después del respaldo'").toInt(), 1);
        safety->close();
    }

    // Where not even that file fits (a database path of 503 bytes whose name
    // is shorter than it): refused before anything is extracted, saying
    // why, and nothing replaced.
    const QString closeFolder = deepFolder(m_dir.file("Justa"), db::sqlitePathMost() - 7);
    const QString small = closeFolder + "/a.mdb";
    ASSERT_TRUE(QFile::copy(m_path, small));
    const QString smallCabinet = m_dir.file("a.cab");
    settings::writeCabinet(smallCabinet, {small});
    const QByteArray before = fileBytes(small);
    int extracted = 0;
    EXPECT_EQ(errorOf([&] {
                  settings::restoreFromCabinet(smallCabinet, {"a.mdb"}, closeFolder, [&](int) { ++extracted; });
              }).description(),
              "No se recuperó ningún archivo: la ruta de la carpeta " + closeFolder +
                  " es demasiado larga para comprobar en ella la base de datos a.mdb del .CAB (la base de "
                  "datos admite rutas de hasta 504 bytes). Recupere el .CAB en una carpeta de ruta más corta.");
    EXPECT_EQ(extracted, 0);
    EXPECT_EQ(fileBytes(small), before);
    EXPECT_EQ(hiddenEntries(closeFolder), QStringList());

    // Where not even the short copy fits, and a database past the bound.
    const QString other = m_dir.file("Otra/empresa.mdb");
    QDir().mkpath(QFileInfo(other).absolutePath());
    ASSERT_TRUE(QFile::copy(m_path, other));
    const QString tooDeep = deepFolder(m_dir.file("Hondo"), db::sqlitePathMost() - 6);
    const db::CompactionResult refused = db::compactDatabase(other, tooDeep);
    EXPECT_EQ(refused.outcome, db::CompactionOutcome::FolderMissing);
    EXPECT_EQ(refused.message, "No se puede compactar la base de datos " + QFileInfo(other).canonicalFilePath() +
                                   ": la ruta de la carpeta " + tooDeep +
                                   " es demasiado larga para el archivo temporal de la compactación (la base de "
                                   "datos admite rutas de hasta 504 bytes). Elija una carpeta de ruta más corta.");
    const QString pastTheBound = tooDeep + "/xxxxxx";
    EXPECT_EQ(errorOf([&] { db::openSqlite(pastTheBound, db::OpenMode::Create); }).description(),
              "La ruta de la base de datos '" + pastTheBound +
                  "' es demasiado larga: ocupa 505 bytes y la base de datos admite hasta 504. Muévala a una carpeta "
                  "de ruta más corta o acorte su nombre.");
    EXPECT_FALSE(QFileInfo::exists(pastTheBound));
}

// A company whose database path takes 473 bytes: the database taken out of
// a release's archive in "Respaldos" would pass the engine's bound and could
// not be opened, so the release is refused before any work, and the dialog
// says so before its question; at 472 bytes the release may run.
TEST_F(LongNamesTest, AReleaseWhoseArchiveCouldNotBeOpenedIsRefusedFirst) {
    shell::registerSettingsScreens();
    G().Nombre_Empresa = QStringLiteral("Campo");
    const QDate cut(2026, 6, 12);
    const QString fits = deepFolder(m_dir.file("Cabe"), 472 - 12) + "/empresa.mdb";
    ASSERT_EQ(encodedSize(fits), 472);
    ASSERT_TRUE(QFile::copy(m_path, fits));
    EXPECT_EQ(settings::releaseRefusal(fits, "Campo", cut), QString());

    const QString folder = deepFolder(m_dir.file("NoCabe"), 473 - 12);
    const QString path = folder + "/empresa.mdb";
    ASSERT_EQ(encodedSize(path), 473);
    login::CerrarConexionPrincipal();
    ASSERT_TRUE(QFile::copy(m_path, path));
    open(path);
    const QString refusal = settings::releaseRefusal(path, "Campo", cut);
    const QString start = "No se liberó espacio: el respaldo se guardaría como " + folder + "/Respaldos/Base_";
    const QString end = " bytes de ruta, más de los 504 que admite la base de datos, de modo que no podría abrirse. No "
                        "se hizo el respaldo ni se borró ningún registro. Mueva la empresa a una carpeta de ruta más "
                        "corta.";
    EXPECT_TRUE(refusal.startsWith(start)) << qPrintable(refusal);
    EXPECT_TRUE(refusal.endsWith(end)) << qPrintable(refusal);
    EXPECT_TRUE(refusal.contains("_hasta_12-06-2026_")) << qPrintable(refusal);

    const QByteArray before = fileBytes(path);
    const settings::ReleaseResult r = settings::liberarEspacio(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(start) && r.message.endsWith(end)) << qPrintable(r.message);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Respaldos"));
    EXPECT_EQ(conn().scalar("select count(*) from Liberaciones").toInt(), 0);

    shell::MdiPrincipal w;
    auto* f = qobject_cast<settings::FrmTablero*>(shell::registeredScreen(508)->factory(&w));
    ASSERT_TRUE(f);
    f->DtHasta->setValue(cut);
    messages->clear();
    f->CmdProceder->click();
    ASSERT_EQ(messages->calls().size(), 1) << qPrintable(messages->messageTexts().join('|'));
    EXPECT_TRUE(messages->calls()[0].text.startsWith(start) && messages->calls()[0].text.endsWith(end))
        << qPrintable(messages->calls()[0].text);
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Exclamation);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Respaldos"));
    delete f;
    login::CerrarConexionPrincipal();
    EXPECT_EQ(fileBytes(path), before);
}

// In a folder copied between PCs, the short working file a restore cut off
// while it checked a database left there is kept a day, though no restore
// of this PC runs: a restore meanwhile says what is known of it and when it
// goes, never that another restore of this PC uses it.
TEST_F(LongNamesTest, InADropboxFolderTheShortCheckOfACutRestoreIsSaidAsWhatItIs) {
    const QString path = companyAt(m_dir.file("Dropbox"), 494);
    const QString folder = QFileInfo(path).absolutePath();
    const QString cabinet = m_dir.file("r.cab");
    settings::writeCabinet(cabinet, {path});
    const QString shortCheck = folder + "/.BD_REC";
    ASSERT_TRUE(QFile::copy(m_path, shortCheck));
    const std::time_t then = std::time(nullptr) - 5 * 3600;
    const struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(shortCheck).constData(), times, 0), 0);
    const QString goes = QFileInfo(shortCheck).lastModified().addDays(1).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const QByteArray before = fileBytes(path);
    EXPECT_EQ(errorOf([&] { settings::restoreFromCabinet(cabinet, {"empresa.mdb"}, folder); }).description(),
              "No se recuperó ningún archivo (en la carpeta queda el archivo temporal " + shortCheck +
                  " de una recuperación que ningún puesto de esta PC está haciendo: se cortó aquí, o se cortó o sigue "
                  "en otra PC que comparte la carpeta. Como la carpeta se copia entre PCs (o no lleva bloqueos), se lo "
                  "guarda un día desde su último cambio y se borra a partir del " +
                  goes +
                  "; vuelva a intentarlo entonces o, si ninguna PC está recuperando por esa carpeta, bórrelo a mano).");
    EXPECT_TRUE(fileBytes(path) == before);
    EXPECT_TRUE(QFileInfo::exists(shortCheck));
    login::AbrirConexionPrincipal();
}

