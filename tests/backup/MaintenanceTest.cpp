/*
 * Exercises the backup and restore screen and the cabinet functions under it, against a real
 * company database in a temporary folder. The fixture opens the screen in one of two modes, queues
 * answers for the message and file dialogs, clicks the buttons and then compares files, messages
 * and the main connection. The connection is shared state: helpers close it around copies of the
 * database file and open it again, and the screen is expected to leave it open. Settings pass
 * through a three-line file read on load and written on unload. Later tests go below the screen,
 * with hand-built cabinets, entry names and the limit on extracted bytes.
 */
#include "BackupSupport.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "CellFit.h"
#include "Desktop.h"
#include "core/login/Credentials.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"
#include "core/ui/Modal.h"
#include "core/login/Login.h"
#include "shell/SettingsScreens.h"
#include "settings/FrmMantenimiento.h"
#include "settings/Maintenance.h"

using namespace pellavo;
using namespace pellavo::test;
using settings::FrmMantenimiento;

namespace {

using Kind = ui::ScriptedMessages::Kind;

// Holds what the tests share: the locale, PATH and the credentials prompt are process-wide, so
// whatever a test changes in them is put back in TearDown.
class Maintenance : public BackupTest {
protected:
    void SetUp() override {
        BackupTest::SetUp();
        // The expected texts group thousands with a dot, as in 1.000 Bytes, and that depends on
        // the default locale.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    }
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        qputenv("PATH", m_path0);
        // The prompts installed by the tests capture their local variables by reference, so one
        // left in place would point at dead objects once the test returns.
        shell::restoreCredentialsPrompt() = {};
        BackupTest::TearDown();
    }

    // Accion has to be set before Form_Load, which picks the tab by it: 0 leaves only the backup
    // tab visible, 1 only the restore tab. The tests call Form_Load and Form_Unload themselves, so
    // most of them run without the window being shown.
    std::unique_ptr<FrmMantenimiento> open(int accion) {
        auto w = std::make_unique<FrmMantenimiento>();
        w->Accion = accion;
        w->Form_Load();
        return w;
    }

    // A stub xdg-email on PATH that records its arguments and exits with code.
    QString stubMail(int code) {
        const QString bin = m_dir.file("bin");
        QDir().mkpath(bin);
        const QString log = m_dir.file("mail.log");
        // The script prints one argument per line, so an argument of a single space is still
        // visible in the log as its own line. The redirection truncates the log, which therefore
        // holds the last run only.
        m_dir.write("bin/xdg-email", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                         log.toUtf8() + "'\nexit " + QByteArray::number(code) + "\n");
        QFile::setPermissions(bin + "/xdg-email", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The stub's folder goes first so that it is found before an installed xdg-email. Building
        // on m_path0 and not on the current PATH keeps repeated calls from stacking folders.
        qputenv("PATH", bin.toUtf8() + ":" + m_path0);
        return log;
    }

    // A cabinet holding a copy of the company database under the name given.
    QString cabinetOf(const QString& name) {
        const QString src = m_dir.file("fuente/" + name);
        QDir().mkpath(QFileInfo(src).path());
        // The file is copied while the main connection is closed, then the connection is opened
        // again. A caller must not hold on to the earlier connection across this call.
        login::CerrarConexionPrincipal();
        // QFile::copy does not overwrite, so a source left by an earlier call has to go first.
        QFile::remove(src);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(QFile::copy(m_path, src));
        login::AbrirConexionPrincipal();
        auto c = db::openSqlite(src);
        // The extra row tells the copy from the open database: after a restore imprimir has one
        // row, and while nothing was restored it has none.
        c->execute("insert into imprimir values (77)");
        c->close();
        const QString cab = m_dir.file("copia.cab");
        // The source file stays in fuente after packing. Some tests change it and pack it again,
        // or put it in another cabinet.
        settings::writeCabinet(cab, {src});
        return cab;
    }

    // Read when the fixture is constructed, before a test can change PATH.
    QByteArray m_path0 = qgetenv("PATH");
};

}  // namespace

// Works without the fixture, so it sets the Spanish locale itself and puts the C locale back
// before it goes on to the names.
TEST(MaintenanceText, SizeTextAndCabinetName) {
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Argentina));
    // The unit changes at 1000 and 1000000, while the division is by 1024. So 1000000 is still
    // shown in KBytes, 1000000 / 1024 = 976.6 rounded to 977, and one byte more gives 1 MBytes.
    // Zero leaves the number out and keeps the leading space.
    const struct {
        qint64 n;
        const char* text;
    } cases[] = {{0, " Bytes"},         {1000, "1.000 Bytes"},       {1001, "1 KBytes"},
                 {1000000, "977 KBytes"}, {1000001, "1 MBytes"}, {5LL * 1024 * 1024 * 1024, "5.120 MBytes"}};
    for (const auto& c : cases) EXPECT_EQ(settings::sizeText(c.n), QString::fromUtf8(c.text)) << c.n;
    QLocale::setDefault(QLocale::c());
    // The minute, then the company: two companies whose files share a name
    // get two names in the same minute, one company the same name.
    const QDateTime minute(QDate(2026, 3, 4), QTime(9, 5));
    const QString uno = settings::maintenanceCabinetName(minute, "/datos/Uno/empresa.mdb");
    const QString dos = settings::maintenanceCabinetName(minute, "/datos/Dos/empresa.mdb");
    EXPECT_TRUE(uno.startsWith("BD_mi")) << uno.toStdString();
    // Day and month are written without leading zeros (4_3), hour and minute with them (09_05).
    // The company's mark comes last, before the extension.
    EXPECT_TRUE(uno.endsWith("_4_3_2026_09_05_" + settings::companyFileMark("/datos/Uno/empresa.mdb") + ".cab"))
        << uno.toStdString();
    EXPECT_TRUE(settings::companyFileMark("/datos/Uno/empresa.mdb").startsWith("Uno_"));
    EXPECT_NE(uno, dos);
    // 59 seconds after 9:05:00 is still 9:05, so the name does not change.
    EXPECT_EQ(settings::maintenanceCabinetName(minute.addSecs(59), "/datos/Uno/empresa.mdb"), uno);
    // No company open yet (the login's restore): the minute ends it.
    EXPECT_TRUE(settings::maintenanceCabinetName(minute, "").endsWith("_4_3_2026_09_05.cab"));
}

// Each case writes a settings file, opens the restore screen and checks what it took from it. The
// first line gives the restore path, the second the extraction folder, the third the backup path.
// From the first and third only the folder is kept: viejo.cab is dropped from the short case, and
// /r/a.cab leaves /r/ for a newly proposed name.
TEST_F(Maintenance, SettingsFileMissingShortGarbledOrOverlong) {
    const QString cabFolder = m_dir.file("cabs/");
    struct Case {
        const char* what;
        std::optional<QByteArray> content;
        QString restore, extract, backupFolder;
    };
    // The garbled content is given with its length, 4 + 2 + 3 + 2 + 4 + 2 = 17 bytes. Its first
    // line has no folder part, nor have the 20000 letters of the overlong one, so both give an
    // empty restore path while the second line is still read.
    const Case cases[] = {
        {"missing", std::nullopt, "", "", ""},
        {"empty", QByteArray(), "", "", ""},
        {"short", (cabFolder + "viejo.cab\r\n").toUtf8(), cabFolder, "", ""},
        {"garbled", QByteArray("\x01\x02\xff\xfe\r\n/ok\r\n\x1b[2J\r\n", 17), "", "/ok", ""},
        {"overlong", QByteArray(20000, 'x') + "\r\n/destino\r\n/r/a.cab\r\n", "", "/destino", "/r/"},
        {"third line without a folder", "\r\n\r\nBD_suelto.cab\r\nsobra\r\n", "", "", "<bare>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_dir.file("Seteos_Mantenimiento.ini"));
        if (c.content) m_dir.write("Seteos_Mantenimiento.ini", *c.content);
        auto w = open(1);
        // Holds for the missing case too, so loading the screen creates the file when there is
        // none.
        EXPECT_TRUE(QFile::exists(m_dir.file("Seteos_Mantenimiento.ini")));
        EXPECT_EQ(w->txtRutaRecuperar->text(), c.restore);
        EXPECT_EQ(w->txtRutaExtraerRecuperar->text(), c.extract);
        // The checkbox depends on a restore path being present, the restore button on an
        // extraction folder, each regardless of the other.
        EXPECT_EQ(w->chkRecuperar->isEnabled(), !c.restore.isEmpty());
        EXPECT_EQ(w->cmdRecupear->isEnabled(), !c.extract.isEmpty());
        // The marker stands for a third line that has a file name but no folder: the screen then
        // proposes a bare BD_ name and still allows the backup, whereas an empty line leaves the
        // box empty and the button disabled.
        if (c.backupFolder == "<bare>") {
            EXPECT_TRUE(w->txtRutaBackUp->text().startsWith("BD_"));
            EXPECT_TRUE(w->cmdBackUpBD->isEnabled());
        } else if (c.backupFolder.isEmpty()) {
            EXPECT_TRUE(w->txtRutaBackUp->text().isEmpty());
            EXPECT_FALSE(w->cmdBackUpBD->isEnabled());
        } else {
            EXPECT_TRUE(w->txtRutaBackUp->text().startsWith(c.backupFolder + "BD_"));
        }
        w->Form_Unload();
        // Written back as three lines.
        EXPECT_EQ(m_dir.read("Seteos_Mantenimiento.ini").count("\r\n"), 3);
    }
    // Unusable settings are passed over in silence, in all the cases above.
    EXPECT_TRUE(messages->calls().isEmpty());
}

// Follows one backup from the list of databases to the mail client: what goes into the cabinet,
// which totals are shown, which controls are left enabled and what the next session will find in
// the settings.
TEST_F(Maintenance, CreateBackupOfEveryDatabaseAndMailIt) {
    // A second company file in the database's folder.
    ASSERT_TRUE(QFile::copy(blankCompanyFile(), m_dir.file("otra.mdb")));
    auto w = open(0);
    EXPECT_EQ(w->stbMantenimineto->currentIndex(), 0);
    EXPECT_FALSE(w->stbMantenimineto->isTabVisible(1));
    ASSERT_EQ(w->fleBackUpBD->count(), 2);
    EXPECT_FALSE(w->CmdEnvio->isEnabled());
    w->chkRutaDefecto->click();
    const QString cab = w->txtRutaBackUp->text();
    EXPECT_TRUE(cab.startsWith(m_dir.path() + "/BD_")) << cab.toStdString();
    ASSERT_TRUE(w->cmdBackUpBD->isEnabled());
    // Read before the backup, so that the extracted file is compared with the content as it was
    // then.
    const QByteArray other = fileBytes(m_dir.file("otra.mdb"));

    w->cmdBackUpBD->click();
    ASSERT_EQ(messages->messageTexts(), QStringList({"El archivo de Back Up se ha realizado correctamente."}));
    const auto entries = settings::listCabinet(cab);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].name, "empresa.mdb");
    EXPECT_EQ(entries[1].name, "otra.mdb");
    const QString out = gcabExtract(cab, m_dir.file("x"));
    EXPECT_EQ(fileBytes(out + "/otra.mdb"), other);
    // The first total adds up the database files as they are on disk after the backup, the second
    // is the size of the cabinet alone.
    EXPECT_EQ(w->lblTotalACompactar->text(),
              "Total a compactar: " +
                  settings::sizeText(QFileInfo(m_path).size() + QFileInfo(m_dir.file("otra.mdb")).size()));
    EXPECT_EQ(w->lblTotalCompactado->text(),
              "Total compactado: " + settings::sizeText(QFileInfo(cab).size()));
    EXPECT_EQ(w->lblPorcentaje->text(), "100% de 100%");
    // A finished backup locks its own button and the list, and only now can the cabinet be mailed.
    EXPECT_FALSE(w->cmdBackUpBD->isEnabled());
    EXPECT_FALSE(w->fleBackUpBD->isEnabled());
    EXPECT_TRUE(w->CmdEnvio->isEnabled());
    // The screen's compaction keeps no temporary copy; the connection is back.
    EXPECT_FALSE(QFile::exists(m_dir.file("BD_TMP.mdb")));
    EXPECT_TRUE(mainOpen());
    // An open company holds a lock file beside its database, so finding it shows that the reopened
    // connection took the lock again.
    EXPECT_TRUE(QFile::exists(lockFilePath(m_path)));

    // Mail through the recording stub; a failing client is reported.
    messages->clear();
    const QString log = stubMail(0);
    w->CmdEnvio->click();
    EXPECT_TRUE(messages->calls().isEmpty());
    // The subject, a body of one space and the cabinet's full path, each as a separate argument.
    EXPECT_EQ(QString::fromUtf8(m_dir.read("mail.log")),
              "--subject\nBackup Sistema Pellavo\n--body\n \n--attach\n" + cab + "\n");
    // Replaces the script with one that exits with 3. The exit code reappears as the error number
    // in both the text and the title.
    stubMail(3);
    w->CmdEnvio->click();
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text,
              "Error 3 (No hay un programa de correo configurado) in procedure Enviar");
    EXPECT_EQ(messages->calls()[0].title, " Error 3");
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    w->Form_Unload();
    // The whole path of the cabinet is stored as the last line, although loading takes only its
    // folder.
    EXPECT_TRUE(m_dir.read("Seteos_Mantenimiento.ini").endsWith(QByteArray(cab.toUtf8() + "\r\n")));
}

// A lock file naming another machine must stop the backup before a cabinet exists, and leave both
// the database and the main connection as they were.
TEST_F(Maintenance, CreateBackupRefusedWhileAnotherCopyHoldsTheDatabase) {
    auto w = open(0);
    w->chkRutaDefecto->click();
    const QString cab = w->txtRutaBackUp->text();
    // The lock holds a process number and a machine name. The message takes both from it: proceso
    // 1 and otra-maquina.
    ASSERT_TRUE(writeFileBytes(lockFilePath(m_path), "1 otra-maquina"));
    const QByteArray before = fileBytes(m_path);
    w->cmdBackUpBD->click();
    const QStringList texts = messages->messageTexts();
    // A failure gives two messages, a general one and then the numbered detail with the reason.
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], "Fallo el archivo de BackUp ");
    EXPECT_TRUE(texts[1].startsWith("Numero: ")) << texts[1].toStdString();
    EXPECT_TRUE(texts[1].contains("No se hizo el Back Up de la base de datos " + m_path +
                                  ". La empresa está abierta en otro puesto: la PC «otra-maquina» (proceso 1)."))
        << texts[1].toStdString();
    EXPECT_EQ(messages->calls()[1].title, " error Mantenimiento ");
    EXPECT_FALSE(QFile::exists(cab));
    EXPECT_FALSE(w->CmdEnvio->isEnabled());
    EXPECT_TRUE(mainOpen());
    login::CerrarConexionPrincipal();
    EXPECT_EQ(fileBytes(m_path), before);
}

// Takes the restore path that succeeds: choose a cabinet, take the database's own folder as
// target, restore, and find the copy open with the replaced file kept under a dated name.
TEST_F(Maintenance, RestoreKeepsASafetyCopyAndReopens) {
    const QString cab = cabinetOf("empresa.mdb");
    // Read after cabinetOf, which closes and reopens the database, so these are the bytes the
    // restore will replace.
    const QByteArray old = fileBytes(m_path);
    auto w = open(1);
    EXPECT_FALSE(w->stbMantenimineto->isTabVisible(0));
    // Queues the answer for the file dialog that the next click opens. It has to be queued before
    // the click.
    messages->pushPath(cab);
    w->cmdExaminarRecuperar->click();
    ASSERT_EQ(w->lstArchivosCab->count(), 1);
    EXPECT_EQ(w->lstArchivosCab->item(0)->checkState(), Qt::Checked);
    // Ticking the box fills in the open database's folder as target, and that enables the restore
    // button.
    w->chkRecuperar->click();
    EXPECT_EQ(w->txtRutaExtraerRecuperar->text(), m_dir.path());
    ASSERT_TRUE(w->cmdRecupear->isEnabled());
    w->cmdRecupear->click();
    EXPECT_EQ(messages->messageTexts(), QStringList({"Todas las filas seleccionadas han sidos recuperadas."}));
    // The restored database is open (the row the copy had), the old one kept beside it.
    ASSERT_TRUE(mainOpen());
    EXPECT_EQ(conn().scalar("select count(*) from imprimir").toInt(), 1);
    const QStringList kept = QDir(m_dir.path()).entryList({"empresa.mdb.antes_de_recuperar_*"});
    ASSERT_EQ(kept.size(), 1);
    // The suffix is eight digits, an underscore and six digits.
    EXPECT_TRUE(QRegularExpression("^empresa\\.mdb\\.antes_de_recuperar_\\d{8}_\\d{6}$").match(kept[0]).hasMatch());
    EXPECT_EQ(fileBytes(m_dir.file(kept[0])), old);
    EXPECT_FALSE(w->cmdRecupear->isEnabled());
    w->Form_Unload();
    EXPECT_TRUE(mainOpen());
}

// A restore through the main window of a cabinet that holds the open
// company as it was before a report was created: the ribbon offers the
// restored company's reports, not the one the program had loaded. Where the
// restored company holds the logged-in user otherwise (another password, or
// not at all), the user logs in again, and a refused login ends the program.
// A cabinet of another company restored into the open company's folder
// leaves it beside the company, says what was restored and that the open
// company was not replaced, and the program keeps what it loaded.
TEST_F(Maintenance, ARestoreOfTheOpenCompanyLoadsItAgain) {
    shell::registerBackupScreens();
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                   "values (1, 'Ana', 'Gil', 1, ?, 'ana', 0, 0)",
                   {login::hashPassword("Clave.1", 1000)});
    // The restored company is checked against this user: the same record means no new login, a
    // changed password or a missing record means one.
    G().Id_Usuario = conn().scalar("select max(id) from usuario").toLongLong();
    // Cabinets of the company as it is now, one of its file as another
    // company, before the report is created.
    const auto cabinet = [&](const QString& name, const QString& sql) {
        const QString src = m_dir.file("fuente/" + name);
        QDir().mkpath(QFileInfo(src).path());
        QFile::remove(src);
        login::CerrarConexionPrincipal();
        EXPECT_TRUE(QFile::copy(m_path, src));
        login::AbrirConexionPrincipal();
        auto c = db::openSqlite(src);
        if (!sql.isEmpty()) c->execute(sql);
        c->close();
        // Three of the cabinets hold a file called empresa.mdb. The hash of the statement goes
        // into the name so that they do not overwrite each other.
        const QString cab = m_dir.file(QFileInfo(name).completeBaseName() + QString::number(qHash(sql)) + ".cab");
        settings::writeCabinet(cab, {src});
        QFile::remove(src);
        return cab;
    };
    const QString same = cabinet("empresa.mdb", {});
    const QString otherPassword = cabinet("empresa.mdb", "update usuario set clave = 'otra' where nick = 'ana'");
    const QString noUser = cabinet("empresa.mdb", "delete from usuario where nick = 'ana'");
    const QString otherCompany = cabinet("Tambo Sur.mdb", {});
    // Added after the cabinets were packed, so the report exists in the open company and in none
    // of the cabinets. Whether the ribbon still offers it tells if the company was loaded again.
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Nuevo informe', '12', null)");
    const struct {
        const char* name;
        QString cabinet;
        bool login, loginAccepted;
        bool reportAfter;
    } cases[] = {
        {"the company as it was", same, false, false, false},
        {"the user with another password", otherPassword, true, true, false},
        {"without the user, the login refused", noUser, true, false, false},
        {"another company beside it", otherCompany, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case may replace the database, so its file is set aside first and put back at the
        // end of the loop.
        login::CerrarConexionPrincipal();
        const QString keep = m_dir.file("empresa.mdb.caso");
        QFile::remove(keep);
        ASSERT_TRUE(QFile::copy(m_path, keep));
        login::AbrirConexionPrincipal();
        messages->clear();
        int logins = 0;
        // Takes the place of the login dialog: it counts the calls and answers as the case
        // demands.
        shell::shellHooks().Cambiar_Usuario = [&](QWidget*) {
            ++logins;
            return c.loginAccepted;
        };
        shell::MdiPrincipal& w = load();
        ASSERT_NE(action("Nuevo informe"), nullptr);
        const int endedBefore = ended;
        // Execute does not return while the modal screen is open, so the clicks are queued
        // beforehand and run once the screen's event loop starts. Closing the screen at the end
        // lets Execute return.
        QTimer::singleShot(0, [&] {
            auto* s = qobject_cast<FrmMantenimiento*>(ui::topModal());
            ASSERT_NE(s, nullptr);
            messages->pushPath(c.cabinet);
            s->cmdExaminarRecuperar->click();
            s->chkRecuperar->click();
            s->cmdRecupear->click();
            s->close();
        });
        shell::Command cmd;
        cmd.key = QStringLiteral("recback");
        w.Execute(cmd);
        EXPECT_EQ(logins, c.login ? 1 : 0);
        const QStringList said = messages->messageTexts();
        ASSERT_FALSE(said.isEmpty());
        if (c.reportAfter) {
            EXPECT_EQ(said, QStringList({"Todas las filas seleccionadas han sidos recuperadas.\r\n\r\nSe recuperaron en "
                                         "la carpeta " + QDir::toNativeSeparators(m_dir.path()) +
                                         ": Tambo Sur.mdb. La empresa abierta, " + QDir::toNativeSeparators(m_path) +
                                         ", no fue reemplazada."}));
            EXPECT_TRUE(QFileInfo::exists(m_dir.file("Tambo Sur.mdb")));
        } else {
            EXPECT_EQ(said.first(), "Todas las filas seleccionadas han sidos recuperadas.");
            // A required login adds one message to the one about the restore.
            EXPECT_EQ(said.size(), c.login ? 2 : 1) << said.join('\n').toStdString();
        }
        if (c.login && !c.loginAccepted) {
            EXPECT_EQ(ended, endedBefore + 1) << "a refused login ends the program";
        } else {
            EXPECT_EQ(ended, endedBefore);
            EXPECT_EQ(action("Nuevo informe") != nullptr, c.reportAfter);
        }
        // The window goes before the database is swapped under it.
        m_window.reset();
        // The company back as the case found it.
        login::CerrarConexionPrincipal();
        // QFile::rename does not overwrite, so the restored file is removed before the one set
        // aside takes its name.
        QFile::remove(m_path);
        ASSERT_TRUE(QFile::rename(keep, m_path));
        // Each restore that replaces the company leaves a kept copy, and these are cleared before
        // the next case.
        for (const QString& kept : QDir(m_dir.path()).entryList({"empresa.mdb.antes_de_recuperar_*"}))
            QFile::remove(m_dir.file(kept));
        login::AbrirConexionPrincipal();
    }
}

// Covers restores that must fail with the company file unchanged: first cabinets that list well
// but hold an unusable database or meet a lock, then cabinets that cannot be listed at all.
TEST_F(Maintenance, RestoreRefusesBadCabinetsAndBadDatabasesReplacingNothing) {
    const QByteArray old = fileBytes(m_path);
    struct Case {
        const char* what;
        // A function and not a path, so that each case prepares its files and lock only when its
        // turn comes in the loop.
        std::function<QString()> cabinet;
        QString message;  // start of the last message
    };
    const Case cases[] = {
        {"not a database",
         [&] {
             QDir().mkpath(m_dir.file("fuente"));
             m_dir.write("fuente/empresa.mdb", "no soy una base de datos, sólo texto suficiente para no estar vacío");
             settings::writeCabinet(m_dir.file("copia.cab"), {m_dir.file("fuente/empresa.mdb")});
             return m_dir.file("copia.cab");
         },
         "El archivo empresa.mdb del .CAB no es una base de datos válida"},
        {"newer version",
         [&] {
             const QString cab = cabinetOf("empresa.mdb");
             auto c = db::openSqlite(m_dir.file("fuente/empresa.mdb"));
             schema::writeVersion(*c, "99.0.0");
             c->close();
             // cabinetOf has already packed the unchanged copy, so the cabinet is written again
             // from the file that now states version 99.0.0.
             settings::writeCabinet(cab, {m_dir.file("fuente/empresa.mdb")});
             return cab;
         },
         "La base de datos empresa.mdb del .CAB corresponde a la versión 99.0.0"},
        {"held by another copy",
         [&] {
             const QString cab = cabinetOf("empresa.mdb");
             // Written after cabinetOf, which closes and reopens the main connection and would
             // otherwise meet this lock itself.
             EXPECT_TRUE(writeFileBytes(lockFilePath(m_path), "1 otra-maquina"));
             return cab;
         },
         "No se recuperó ningún archivo: la base de datos " + m_path +
             " no puede reemplazarse ahora. La empresa está abierta en otro puesto: la PC «otra-maquina» "
             "(proceso 1)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        const QString cab = c.cabinet();
        auto w = open(1);
        messages->pushPath(cab);
        w->cmdExaminarRecuperar->click();
        ASSERT_EQ(w->lstArchivosCab->count(), 1);
        w->txtRutaExtraerRecuperar->setText(m_dir.path());
        w->cmdRecupear->click();
        ASSERT_FALSE(messages->calls().isEmpty());
        EXPECT_TRUE(messages->calls().last().text.startsWith(c.message)) << messages->calls().last().text.toStdString();
        EXPECT_EQ(messages->calls().last().title, "Error al recuperar");
        EXPECT_TRUE(mainOpen());
        w->Form_Unload();
        login::CerrarConexionPrincipal();
        EXPECT_EQ(fileBytes(m_path), old);
        // Refusal comes before the company file is set aside, so no kept copy may be found.
        EXPECT_TRUE(QDir(m_dir.path()).entryList({"*.antes_de_recuperar_*"}).isEmpty());
        // The lock of the last case names another machine, and it has to go before the connection
        // is opened again.
        QFile::remove(lockFilePath(m_path));
        login::AbrirConexionPrincipal();
    }

    // Cabinets that cannot be listed: the two messages, an empty list.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("MSCF pero no"), fileBytes(cabinetOf("e.mdb")).left(60)}) {
        messages->clear();
        m_dir.write("malo.cab", bytes);
        auto w = open(1);
        messages->pushPath(m_dir.file("malo.cab"));
        w->cmdExaminarRecuperar->click();
        EXPECT_EQ(messages->messageTexts(),
                  QStringList({"Existe un error en el archivo " + m_dir.file("malo.cab") +
                                   ".\r\nProbablemente se encuentre dañado.",
                               "No existen archivos en el .CAB"}));
        EXPECT_EQ(w->lstArchivosCab->count(), 0);
        EXPECT_FALSE(w->cmdRecupear->isEnabled());
        w->Form_Unload();
    }
    // One that is not there is not said to be damaged.
    messages->clear();
    auto w = open(1);
    messages->pushPath(m_dir.file("falta.cab"));
    w->cmdExaminarRecuperar->click();
    EXPECT_EQ(messages->messageTexts(), QStringList({"No se encuentra el archivo " + m_dir.file("falta.cab"),
                                                     "No existen archivos en el .CAB"}));
    w->Form_Unload();
}

// With a server connection the backup is refused with a single message, and the screen must not
// touch the connection on the way.
TEST_F(Maintenance, OnAServerTheScreenRefusesAndKeepsTheConnection) {
    G().Tipo_Conexion = "Mysql";
    const auto before = G().Conexion_Principal;
    auto w = open(0);
    w->chkRutaDefecto->click();
    w->cmdBackUpBD->click();
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_TRUE(messages->calls()[0].text.contains("servidor MySQL"));
    w->Form_Unload();
    // mainOpen alone would also pass if the connection had been closed and opened again, so the
    // handle is compared as well.
    EXPECT_EQ(G().Conexion_Principal, before);
    EXPECT_TRUE(mainOpen());
    // G() is shared by the whole program, so the type is put back before the teardown uses it.
    G().Tipo_Conexion = "Acces";
}

// The login window's restore asks for credentials first. A wrong password and a profile without
// permission each give their own message and no screen; only the third case reaches the restore
// tab.
TEST_F(Maintenance, LoginRestoreAsksForAUserWhoseProfileMayRestore) {
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                   "values (1, 'Ana', 'Gil', 1, ?, 'ana', 0, 0)",
                   {login::hashPassword("Clave.1", 1000)});
    conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, clave, nick, operario, defa) "
                   "values (5, 'Leo', 'Paz', 2, ?, 'leo', 0, 0)",
                   {login::hashPassword("Clave.2", 1000)});
    conn().execute("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu) values (5, 86)");
    login::frmAcceso loginWindow;
    int shown = 0;
    // Has to be called before the click that opens the screen, since that click returns only when
    // the modal screen is closed. The shown counter records that the screen was really there.
    auto closeScreen = [&] {
        QTimer::singleShot(0, [&] {
            if (auto* s = qobject_cast<FrmMantenimiento*>(ui::topModal())) {
                ++shown;
                EXPECT_EQ(s->stbMantenimineto->currentIndex(), 1);
                EXPECT_FALSE(s->chkRecuperar->isEnabled());
                s->close();
            }
        });
    };
    struct Case {
        QString nick, password;
        bool shows;
        QString message;
    };
    const Case cases[] = {
        {"ana", "mala", false, "Usuario o contraseña incorrectos."},
        {"leo", "Clave.2", false, "El usuario no tiene permiso para recuperar copias de seguridad."},
        {"ana", "Clave.1", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nick.toStdString());
        messages->clear();
        shown = 0;
        // Fills in the two references as the dialog would. Returning true means that the user went
        // ahead.
        shell::restoreCredentialsPrompt() = [&](QWidget*, QString& nick, QString& pass) {
            nick = c.nick;
            pass = c.password;
            return true;
        };
        if (c.shows) closeScreen();
        loginWindow.Recuperar()->click();
        EXPECT_EQ(shown, c.shows ? 1 : 0);
        EXPECT_EQ(messages->messageTexts(), c.message.isEmpty() ? QStringList() : QStringList({c.message}));
        EXPECT_TRUE(mainOpen());
    }

    // A database that cannot be opened: no question, the screen all the same.
    login::CerrarConexionPrincipal();
    m_dir.write("empresa.mdb", "dañada");
    int asked = 0;
    shell::restoreCredentialsPrompt() = [&](QWidget*, QString&, QString&) {
        ++asked;
        return false;
    };
    shown = 0;
    closeScreen();
    loginWindow.Recuperar()->click();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(shown, 1);
}

// The screen fits the farm offices' desktops in both looks, and the name
// of the cabinet it proposes, or of the one chosen for a restore (date, time
// and company), is in sight whole in its box, also for companies whose long
// names begin alike.
TEST_F(Maintenance, ScreenFitsEveryDesktopWithTheCabinetNameWhole) {
    login::CerrarConexionPrincipal();
    // The two folder names differ only in their last word, so a name cut short at its end would
    // look the same for both.
    const QString companies[] = {m_dir.file("Establecimiento Ganadero San José del Norte/empresa.mdb"),
                                 m_dir.file("Establecimiento Ganadero San José del Sur/empresa.mdb")};
    QString cabinets[2];
    for (int i = 0; i < 2; ++i) {
        QDir().mkpath(QFileInfo(companies[i]).absolutePath());
        ASSERT_TRUE(QFile::copy(m_path, companies[i]));
        cabinets[i] = m_folder + "/" + settings::maintenanceCabinetName(QDateTime::currentDateTime(), companies[i]);
        settings::writeCabinet(cabinets[i], {companies[i]});
    }
    // The box shows from its left edge on the folder's last letters at
    // most, never the name's first; its tip is the whole path.
    const auto nameWhole = [](QLineEdit* box, const QString& company) {
        const QString path = box->text();
        const QString name = path.mid(settings::folderPart(path).size());
        EXPECT_TRUE(name.contains(QFileInfo(company).absoluteDir().dirName())) << name.toStdString();
        EXPECT_EQ(box->cursorPosition(), path.size());
        // Asks which character lies at the left edge. For /d/BD_x.cab, 11 characters with a name
        // of 8, the answer must be below 3, that is, still inside the folder part.
        EXPECT_LT(box->cursorPositionAt(QPoint(0, box->height() / 2)), path.size() - name.size())
            << name.toStdString();
        EXPECT_EQ(box->toolTip(), path);
    };
    forEachDesktop([&](const DesktopLook&, int, const QRect& area, const QString& where) {
        for (int i = 0; i < 2; ++i) {
            login::AbrirConexionPrincipal(companies[i]);
            for (int accion : {0, 1}) {
                auto w = open(accion);
                if (accion == 0) {
                    w->chkRutaDefecto->click();
                } else {
                    messages->pushPath(cabinets[i]);
                    w->cmdExaminarRecuperar->click();
                    EXPECT_EQ(w->lstArchivosCab->count(), 1);
                }
                // The cap by the desktop area is applied last, so on a desktop smaller than 640 by
                // 480 the area wins over the minimum.
                w->resize(w->sizeHint().expandedTo(QSize(640, 480)).boundedTo(area.size()));
                w->show();
                // Lets the pending show, resize and layout events run before positions are
                // measured.
                QCoreApplication::processEvents();
                EXPECT_LE(w->frameGeometry().width(), area.width());
                EXPECT_LE(w->frameGeometry().height(), area.height());
                EXPECT_EQ(test::overlappingControls(w.get()), QStringList());
                nameWhole(accion == 0 ? w->txtRutaBackUp : w->txtRutaRecuperar, companies[i]);
                saveShot(w.get(), QStringLiteral("frmMantenimiento_%1_%2_%3")
                                      .arg(accion == 0 ? "backup" : "restore", where, QString::number(i)));
                w->Form_Unload();
            }
        }
    });
    EXPECT_TRUE(messages->messageTexts().isEmpty()) << messages->messageTexts().join('|').toStdString();
}

// Names of entries are bare file names wherever they come from: one with a
// folder part could take a file of the target folder out of it.
TEST_F(Maintenance, RestoreRefusesNamesWithAFolderPartMovingNothing) {
    const QString cab = cabinetOf("empresa.mdb");
    const QString target = m_dir.file("destino");
    QDir().mkpath(target);
    // From destino, the first two names lead to notas.txt one folder up. That is where the file
    // would turn up if a name were followed.
    m_dir.write("destino/notas.txt", "dentro");
    for (const char* name : {"../notas.txt", "sub/../../notas.txt", "..\\notas.txt", "..", "c:notas.txt"}) {
        SCOPED_TRACE(name);
        // Calls the restore directly with the names, without the screen's list in between.
        EXPECT_EQ(errorNumberOf([&] { settings::restoreFromCabinet(cab, {QString::fromUtf8(name)}, target, {}); }),
                  75);
    }
    EXPECT_FALSE(QFile::exists(m_dir.file("notas.txt")));
    EXPECT_EQ(m_dir.read("destino/notas.txt"), "dentro");
    // Hidden entries are counted too, so a work folder left behind would show.
    EXPECT_TRUE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size() == 1);
}

namespace {

// A cabinet made by hand: one uncompressed folder whose files state the
// sizes given, over the few data bytes given (a cabinet no backup writes).
QByteArray craftedCabinet(const QList<std::pair<QByteArray, quint32>>& files, const QByteArray& data) {
    // Cabinet numbers are little-endian, low byte first. u32 writes its low half first for the
    // same reason.
    auto u16 = [](QByteArray& b, quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
    auto u32 = [&](QByteArray& b, quint32 v) {
        u16(b, quint16(v & 0xffff));
        u16(b, quint16(v >> 16));
    };
    QByteArray entries;
    for (const auto& [name, size] : files) {
        u32(entries, size);  // cbFile
        u32(entries, 0);     // uoffFolderStart
        u16(entries, 0);     // iFolder
        u16(entries, 0x5821);  // date
        u16(entries, 0);     // time
        u16(entries, 0x20);  // attribs
        entries.append(name).append('\0');
    }
    // 36 bytes of fixed header and 8 for the single folder record. Adding a field or a folder
    // would shift both this and dataAt.
    const quint32 filesAt = 36 + 8;
    const quint32 dataAt = filesAt + quint32(entries.size());
    const quint32 total = dataAt + 8 + quint32(data.size());
    QByteArray cab("MSCF");
    u32(cab, 0);
    u32(cab, total);
    u32(cab, 0);
    u32(cab, filesAt);
    u32(cab, 0);
    cab.append(char(3)).append(char(1));  // version 1.3
    u16(cab, 1);                          // folders
    u16(cab, quint16(files.size()));
    u16(cab, 0);  // flags
    u16(cab, 0);  // set id
    u16(cab, 0);  // cabinet number
    u32(cab, dataAt);  // the folder's data
    u16(cab, 1);       // one data block
    u16(cab, 0);       // stored, no compression
    cab.append(entries);
    u32(cab, 0);  // no checksum
    u16(cab, quint16(data.size()));
    u16(cab, quint16(data.size()));
    cab.append(data);
    return cab;
}

// Changes the process-wide extraction limit for the life of the object and puts the earlier value
// back on every way out of the scope, a failed ASSERT included.
class ExtractLimit {
public:
    // m_previous is read in the initializer list, before the body overwrites the limit.
    explicit ExtractLimit(qint64 bytes) : m_previous(settings::cabinetExtractLimit()) {
        settings::cabinetExtractLimit() = bytes;
    }
    ~ExtractLimit() { settings::cabinetExtractLimit() = m_previous; }

private:
    qint64 m_previous;
};

}  // namespace

// A cabinet whose files expand past the bound is refused before anything
// is written: a message that says why, the company file as it was, no
// safety copy and no work folder left in the database's folder. Far above
// any company database; a small bound stands in for it with a backup that
// packs megabytes of zeros into a few bytes, and the real bound refuses a
// cabinet whose files claim gigabytes over a few bytes of data.
TEST_F(Maintenance, RestorePastTheByteBoundIsRefusedLeavingNothing) {
    EXPECT_GE(settings::cabinetExtractLimit(), qint64(4) * 1024 * 1024 * 1024);
    const QByteArray old = fileBytes(m_path);
    QDir().mkpath(m_dir.file("fuente"));
    m_dir.write("fuente/relleno.txt", QByteArray(4 * 1024 * 1024, '\0'));
    // Called for the file it leaves in fuente; the cabinet it returns is not used.
    cabinetOf("empresa.mdb");  // a copy of the company database with one row more
    settings::writeCabinet(m_dir.file("ceros.cab"), {m_dir.file("fuente/empresa.mdb"), m_dir.file("fuente/relleno.txt")});
    // Checks that the premise holds: more than 4 MB of content lies in under 64 KB, so the size of
    // the cabinet says nothing about what comes out.
    ASSERT_LT(QFileInfo(m_dir.file("ceros.cab")).size(), 64 * 1024);
    m_dir.write("gigas.cab", craftedCabinet({{"empresa.mdb", 0xFFFFFFFFu}, {"b.mdb", 0xFFFFFFFFu},
                                             {"c.txt", 0xFFFFFFFFu}},
                                            "no hay tanto"));
    // The exact sum of the two files in ceros.cab, used both in the message and as the limit
    // further down.
    const qint64 both = QFileInfo(m_dir.file("fuente/empresa.mdb")).size() + 4 * 1024 * 1024;
    struct Case {
        const char* cabinet;
        qint64 limit;  // 0: the program's
        QString sizes;
    };
    // Three files claiming 4294967295 bytes each come to 12884901885, which rounds to 12.288
    // MBytes, above the program's own 8.192. The first case lowers the limit to 1 MB instead.
    const Case cases[] = {
        {"ceros.cab", 1024 * 1024, settings::sizeText(both) + " al extraerlos, más que el máximo que se recupera (1 MBytes)"},
        {"gigas.cab", 0, "12.288 MBytes al extraerlos, más que el máximo que se recupera (8.192 MBytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cabinet);
        // Lives for one turn of the loop, so the second case finds the program's own limit again.
        const ExtractLimit limit(c.limit ? c.limit : settings::cabinetExtractLimit());
        messages->clear();
        auto w = open(1);
        // Taken after the screen is open, because loading may create the settings file and that
        // would count as a difference.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        messages->pushPath(m_dir.file(c.cabinet));
        w->cmdExaminarRecuperar->click();
        // Listing is not held to the limit: both cabinets show all their files, and the refusal
        // comes with the restore.
        ASSERT_EQ(w->lstArchivosCab->count(), c.limit ? 2 : 3);
        w->chkRecuperar->click();  // the database's own folder
        w->cmdRecupear->click();
        EXPECT_EQ(messages->messageTexts(),
                  QStringList({"Los archivos elegidos del .CAB ocupan " + c.sizes + ". El archivo " +
                               m_dir.file(c.cabinet) +
                               " puede estar dañado o no ser un BackUp de la base de datos: no se recuperó ningún "
                               "archivo."}));
        EXPECT_EQ(messages->calls().last().title, "Error al recuperar");
        EXPECT_TRUE(mainOpen());
        // The packed copy has one row in imprimir, so zero shows that the original is still the
        // open one.
        EXPECT_EQ(conn().scalar("select count(*) from imprimir").toInt(), 0);
        w->Form_Unload();
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        login::CerrarConexionPrincipal();
        EXPECT_EQ(fileBytes(m_path), old);
        login::AbrirConexionPrincipal();
    }

    // At the bound itself the files come out whole.
    const ExtractLimit exact(both);
    const QString out = m_dir.file("fuera");
    QDir().mkpath(out);
    settings::extractCabinet(m_dir.file("ceros.cab"), {"empresa.mdb", "relleno.txt"}, out);
    EXPECT_EQ(QFileInfo(out + "/relleno.txt").size(), 4 * 1024 * 1024);
    // Set directly; the destructor of exact still puts back the value from before it.
    settings::cabinetExtractLimit() = both - 1;
    // Only the files asked for are added up. The 4 MB file alone stays under a limit one byte
    // below the sum of both, while asking for both goes over it.
    EXPECT_EQ(errorNumberOf([&] { settings::extractCabinet(m_dir.file("ceros.cab"), {"relleno.txt"}, out); }), 0);
    EXPECT_EQ(errorNumberOf([&] {
                  settings::extractCabinet(m_dir.file("ceros.cab"), {"empresa.mdb", "relleno.txt"}, m_dir.file("fuera"));
              }),
              settings::kCabinetTooLarge);
}

// Joins folder and entry name with exactly one separator, or gives an empty path when the name is
// not a bare file name. Dots and spaces within a name are accepted; separators of either kind, a
// colon, control characters and the names made of dots alone are not.
TEST(CabinetEntryPath, BareNamesOnly) {
    EXPECT_EQ(settings::cabinetEntryPath("/d/destino", "empresa.mdb"), "/d/destino/empresa.mdb");
    EXPECT_EQ(settings::cabinetEntryPath("/d/destino/", "..empresa. mdb"), "/d/destino/..empresa. mdb");
    // The last literal is split because a hex escape takes in every hex digit that follows, and
    // the b would otherwise become part of it.
    for (const char* name : {"", ".", "..", "../x", "a/b", "/etc/passwd", "a\\b", "c:x", "a\tb", "a\x7f" "b/"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(settings::cabinetEntryPath("/d/destino", QString::fromUtf8(name)).isEmpty());
    }
}

