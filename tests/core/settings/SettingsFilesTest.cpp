/*
 * Checks the small text files that hold the program's settings: which text each reader accepts,
 * what it answers when a file is missing, empty or binary, and the exact bytes each writer leaves.
 * The tests work in a test::ProgramDir, the folder programDir() then answers with, so they put a
 * file there, call the reader or writer and look at the file again. The connection kind is also
 * kept in G(), which outlives a test, so tests that leave it at Mysql set it back to Acces. Two
 * tests read the settings from a child process in a user namespace, where changing the file's mode
 * is refused.
 */
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <unistd.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"

using namespace pellavo;

namespace {

// Starts with a null byte and has another inside, to catch code that treats file content as a C
// string.
constexpr char kBinaryBytes[] = "\x00\xff\xfe\x01garbage\x00\x80\r\n\xc3";
// The length is passed because a constructor looking for the terminator would stop at the first
// byte and give an empty array; the - 1 leaves out the literal's own terminator.
const QByteArray kBinary(kBinaryBytes, sizeof kBinaryBytes - 1);

// QFileInfo also reports the rights of the current user (the ReadUser family of flags), which
// depend on who runs the tests. The mask keeps owner, group and others, so modes can be compared
// with ==.
QFile::Permissions permissionsOf(const QString& path) {
    return QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                            QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// As printed by the child, in Qt's hexadecimal flags, this is 6044: 6000 for the owner, 40 for the
// group and 4 for the others. kOwnerOnly is 6000.
constexpr QFile::Permissions kAllRead = kOwnerOnly | QFile::ReadGroup | QFile::ReadOther;
const QByteArray kMySqlSettings = "Conexion: Mysql\r\nServidor: db.local\r\nPass: secreta\r\n";

// Another desk reads the settings of the program folder (PELLAVO_DIR) and
// says what it read and the file's mode afterwards.
const test::ChildRoleRegistration readSettings("read-connection-settings", [](const QStringList&) {
    // The read comes before the mode is taken, since reading may itself change the mode and the
    // test wants the result.
    const ConnectionSettings s = readConnectionSettings();
    const auto mode = QString::number(permissionsOf(programFile("seteos_conexion.ini")).toInt(), 16);
    printf("%s\n", qPrintable("kind=" + s.kind + " server=" + s.server + " pass=" + s.password + " mode=" + mode));
    fflush(stdout);
    return 0;
});

// The desk's output (and its exit code when not 0), run through unshare with
// the arguments given, which end in the program to run.
QString readInNamespace(const QStringList& unshareArgs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Picks the role registered above when the test program starts again as a child. The rest of
    // the environment is passed on, with it the PELLAVO_DIR that names the folder to read.
    env.insert("PELLAVO_TEST_CHILD", "read-connection-settings");
    p.setProcessEnvironment(env);
    // Error text from unshare, mount or the shell joins the output, so a failed check shows the
    // reason. The callers therefore look for the expected line with contains() and not for
    // equality.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("unshare", unshareArgs);
    if (!p.waitForFinished(120000)) return "no end: " + p.errorString();
    const QString out = QString::fromLocal8Bit(p.readAll());
    return p.exitCode() ? out + " exit=" + QString::number(p.exitCode()) : out;
}

// Whether this machine lets a process make a user namespace of its own.
bool userNamespaces() {
    QProcess p;
    p.start("unshare", {"--user", "--map-root-user", "true"});
    // False also when unshare is not installed or does not end in time. The exit status is checked
    // first because the exit code means nothing after a crash.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Must keep the same wording as the printf of the read-connection-settings role, with the values
// of kMySqlSettings.
QString expectedRead(QFile::Permissions mode) {
    return "kind=Mysql server=db.local pass=secreta mode=" + QString::number(mode.toInt(), 16);
}

}  // namespace

TEST(SettingsProgramDir, FollowsEnvironmentAndCreatesFolder) {
    test::ProgramDir dir;
    EXPECT_EQ(programDir(), dir.path());
    EXPECT_EQ(programFile("permisos.ini"), dir.file("permisos.ini"));

    const QString nested = dir.file("sub/carpeta");
    // The second answer differs from the first within one process, so programDir() cannot keep an
    // old value. Both levels of sub/carpeta are missing at this point and the call has to make
    // them.
    qputenv("PELLAVO_DIR", nested.toLocal8Bit());
    EXPECT_EQ(programDir(), nested);
    EXPECT_TRUE(QFileInfo(nested).isDir());
}

TEST(SettingsTextFile, LinesSplitOnEveryLineEnd) {
    EXPECT_EQ(splitLines(""), QStringList());
    EXPECT_EQ(splitLines("a"), QStringList({"a"}));
    // A line end closes a line and does not open an empty one after it. "\r\n" counts as one end,
    // so the last sample, with two of them before x, gives two empty lines and not four.
    EXPECT_EQ(splitLines("a\r\n"), QStringList({"a"}));
    EXPECT_EQ(splitLines("a\r\nb\nc\rd"), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("\r\n\r\nx"), QStringList({"", "", "x"}));
}

TEST(SettingsTextFile, ReadsUtf8AndFallsBackToLatin1) {
    test::ProgramDir dir;
    dir.write("u.txt", "Conexi\xc3\xb3n");
    // 0xF3 followed by a plain letter is not valid UTF-8, which is what sends this file to the
    // single-byte reading. Both files must give the same word.
    dir.write("l.txt", "Conexi\xf3n");
    EXPECT_EQ(readTextFile(dir.file("u.txt")), QString::fromUtf8("Conexión"));
    EXPECT_EQ(readTextFile(dir.file("l.txt")), QString::fromUtf8("Conexión"));
    EXPECT_FALSE(readTextFile(dir.file("falta.txt")).has_value());
    // An empty file has no first line, so the answer is no value and not an empty string.
    dir.write("vacio.txt", "");
    EXPECT_FALSE(readFirstLine(dir.file("vacio.txt")).has_value());
}

TEST(SettingsTextFile, ConnectionFileWrittenOnWindowsKeepsItsPunctuation) {
    // Windows-1252 differs from Latin-1 in 0x80-0x9F: quotes, dashes, euro.
    test::ProgramDir dir;
    // The literals are split because a hexadecimal escape takes in each hex digit after it:
    // "\xf1a" would be read as one character. Bytes 0x93 and 0x94 are the curly quotes, 0x96 the
    // dash, 0x92 the apostrophe and 0x80 the euro sign.
    dir.write("conexion.txt", "Conexion = C:\\Campa\xf1" "a \x93" "2024\x94 \x96 Jos\xe9\x92s \x80.mdb\r\n");
    EXPECT_EQ(readConnectionPath(kCompanyConnectionFile),
              QString::fromUtf8("C:\\Campaña “2024” – José’s €.mdb"));
}

TEST(SettingsTextFile, GuardarArchivoWritesLineAndIgnoresErrors) {
    test::ProgramDir dir;
    // Longer than the new line on purpose: a write that did not truncate would leave the tail of
    // this text behind.
    dir.write("a.txt", "un texto mucho mas largo que el nuevo\r\n");
    GuardarArchivo(dir.file("a.txt"), "Conexion = /x.mdb");
    EXPECT_EQ(dir.read("a.txt"), QByteArray("Conexion = /x.mdb\r\n"));

    // The missing folders are not made, and the failure is swallowed, unlike in
    // writeConnectionSettings and Guardar_Seteos, which raise an error.
    EXPECT_NO_THROW(GuardarArchivo(dir.file("no/existe/a.txt"), "x"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("no/existe/a.txt")));
    QDir(dir.path()).mkdir("carpeta");
    EXPECT_NO_THROW(GuardarArchivo(dir.file("carpeta"), "x"));
}

TEST(SettingsConnection, MissingFileIsCreatedWithAcces) {
    test::ProgramDir dir;
    // Sets the other kind first, so the checks on G() below show that reading changed the shared
    // state and did not just find it right.
    setConnectionKind("Mysql");
    const ConnectionSettings s = readConnectionSettings();
    EXPECT_EQ(dir.read("seteos_conexion.ini"), QByteArray("Conexion: Acces\r\n"));
    EXPECT_EQ(s.kind, "Acces");
    EXPECT_EQ(G().Tipo_Conexion, "Acces");
    // The date delimiter follows the connection kind, so it must change together with
    // Tipo_Conexion.
    EXPECT_EQ(G().Delimitador_Fecha, "#");
    EXPECT_TRUE(s.server.isEmpty() && s.base.isEmpty() && s.user.isEmpty() && s.password.isEmpty());
}

TEST(SettingsConnection, ReadsEveryFormOfTheFile) {
    struct Case {
        const char* name;
        QByteArray content;
        const char* kind;
        const char* server;
        const char* base;
        const char* user;
        const char* password;
    };
    // The kind has two results: a missing or empty value, or exactly "Acces", gives Acces, and
    // other text gives Mysql, even "Access" or the cut "Mys". Values lose the blanks around them
    // but keep those inside, as in "a b". Lines may come in any order, and for a repeated key the
    // last one counts.
    const Case cases[] = {
        {"acces", "Conexion: Acces\r\n", "Acces", "", "", "", ""},
        {"mysql full", "Conexion: Mysql\r\nServidor:  127.0.0.1 \r\nBase: feed\r\nUsuario: root\r\nPass: a b \r\n",
         "Mysql", "127.0.0.1", "feed", "root", "a b"},
        {"lf only, any order", "Pass:pw\nBase:b\nConexion:Mysql\nServidor:srv\nUsuario:u", "Mysql", "srv", "b", "u",
         "pw"},
        {"no blank", "Conexion:Acces", "Acces", "", "", "", ""},
        {"other kind means mysql", "Conexion: mysql\r\n", "Mysql", "", "", "", ""},
        {"access spelled otherwise", "Conexion: Access\r\n", "Mysql", "", "", "", ""},
        {"last line wins", "Conexion: Mysql\r\nConexion: Acces\r\n", "Acces", "", "", "", ""},
        {"prefix is case sensitive", "conexion: Mysql\r\nservidor: x\r\n", "Acces", "", "", "", ""},
        {"empty kind", "Conexion:   \r\nServidor: x\r\n", "Acces", "x", "", "", ""},
        {"empty file", "", "Acces", "", "", "", ""},
        {"truncated prefix", "Conex", "Acces", "", "", "", ""},
        {"truncated value", "Conexion: Mys", "Mysql", "", "", "", ""},
        {"binary", kBinary, "Acces", "", "", "", ""},
        {"latin-1 password", "Conexion: Mysql\r\nPass: contrase\xf1" "a\r\n", "Mysql", "", "", "", "contraseña"},
    };
    for (const Case& c : cases) {
        test::ProgramDir dir;
        dir.write("seteos_conexion.ini", c.content);
        const ConnectionSettings s = readConnectionSettings();
        EXPECT_EQ(s.kind, c.kind) << c.name;
        EXPECT_EQ(G().Tipo_Conexion, c.kind) << c.name;
        EXPECT_EQ(s.server, c.server) << c.name;
        EXPECT_EQ(s.base, c.base) << c.name;
        EXPECT_EQ(s.user, c.user) << c.name;
        EXPECT_EQ(s.password, QString::fromUtf8(c.password)) << c.name;
        EXPECT_EQ(dir.read("seteos_conexion.ini"), c.content) << c.name << ": an existing file is left as it is";
    }
    // The last case leaves Mysql in the shared state; later tests in this process should find
    // Acces.
    setConnectionKind("Acces");
}

TEST(SettingsConnection, WriterIsOwnerOnlyAndReadsBack) {
    test::ProgramDir dir;
    dir.write("seteos_conexion.ini", "Conexion: Acces\r\n");
    // Opens the file to group and others beforehand, because the writer must also tighten a file
    // that already exists, not just create new ones with a tight mode.
    QFile::setPermissions(dir.file("seteos_conexion.ini"), QFile::ReadOwner | QFile::WriteOwner |
                                                               QFile::ReadGroup | QFile::ReadOther);
    writeConnectionSettings({"Mysql", "127.0.0.1", "feedlot", "admin", "clave ñ"});
    EXPECT_EQ(dir.read("seteos_conexion.ini"),
              QByteArray("Conexion: Mysql\r\nServidor: 127.0.0.1\r\nBase: feedlot\r\nUsuario: admin\r\n"
                         "Pass: clave \xc3\xb1\r\n"));
    EXPECT_EQ(permissionsOf(dir.file("seteos_conexion.ini")), QFile::ReadOwner | QFile::WriteOwner);

    const ConnectionSettings s = readConnectionSettings();
    EXPECT_EQ(s.kind, "Mysql");
    EXPECT_EQ(s.server, "127.0.0.1");
    EXPECT_EQ(s.base, "feedlot");
    EXPECT_EQ(s.user, "admin");
    EXPECT_EQ(s.password, QString::fromUtf8("clave ñ"));
    setConnectionKind("Acces");

    // With the file gone, the same mode is now checked on the path that creates it.
    QFile::remove(dir.file("seteos_conexion.ini"));
    writeConnectionSettings({"Acces", "", "", "", ""});
    EXPECT_EQ(permissionsOf(dir.file("seteos_conexion.ini")), QFile::ReadOwner | QFile::WriteOwner);

    // A folder in the file's place cannot be written.
    QFile::remove(dir.file("seteos_conexion.ini"));
    // Permission bits would not stop a test run as root, but a folder in the way fails for any
    // user.
    QDir(dir.path()).mkdir("seteos_conexion.ini");
    try {
        writeConnectionSettings({"Acces", "", "", "", ""});
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::PathFileAccess);
    }
}

TEST(SettingsConnection, CreatedFileIsOwnerOnly) {
    test::ProgramDir dir;
    // The folder has no settings file yet, so this read creates it, and its mode must be tight
    // from the start.
    readConnectionSettings();
    EXPECT_EQ(permissionsOf(dir.file("seteos_conexion.ini")), QFile::ReadOwner | QFile::WriteOwner);
}

// The file holds the server password: reading it closes it to others too.
TEST(SettingsConnection, ReadingMakesAFileOthersCanReadOwnerOnly) {
    struct Case {
        QFile::Permissions before, after;
    };
    // Rights for group or others do more than get masked out: the mode becomes exactly owner read
    // and write. That is why the fifth case, read-only for all three, gains the owner's write bit,
    // while the last one, already private, stays read-only.
    const Case cases[] = {
        {kAllRead, kOwnerOnly},
        {kOwnerOnly | QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther, kOwnerOnly},
        {kOwnerOnly | QFile::ReadGroup, kOwnerOnly},
        {kOwnerOnly | QFile::ReadOther, kOwnerOnly},
        {QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther, kOwnerOnly},
        {kOwnerOnly, kOwnerOnly},
        {QFile::ReadOwner, QFile::ReadOwner},  // private already: left as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.before.toInt(), 16).toStdString());
        test::ProgramDir dir;
        dir.write("seteos_conexion.ini", kMySqlSettings);
        ASSERT_TRUE(QFile::setPermissions(dir.file("seteos_conexion.ini"), c.before));
        const ConnectionSettings s = readConnectionSettings();
        EXPECT_EQ(permissionsOf(dir.file("seteos_conexion.ini")), c.after);
        EXPECT_EQ(s.kind, "Mysql");
        EXPECT_EQ(s.server, "db.local");
        EXPECT_EQ(s.password, "secreta");
        // Tightening the mode must not rewrite the content.
        EXPECT_EQ(dir.read("seteos_conexion.ini"), kMySqlSettings);
    }
    setConnectionKind("Acces");
}

// A mode that cannot be changed does not stop the reading. Each case runs in
// a user namespace of its own, so that this desk's own rights do not count.
TEST(SettingsConnection, AReadOnlyDiskDoesNotStopTheRead) {
    if (!userNamespaces()) GTEST_SKIP() << "this machine gives no user namespaces";
    test::ProgramDir dir;
    // Runs as root of the namespace with $1 the program folder and $2 the test program. The tmpfs
    // covers the folder inside the child's own mount namespace, so nothing outside changes and it
    // goes away with the child. The file is made readable by others before the remount, so the
    // reader wants to change its mode and the disk refuses. The steps are joined with &&, so if
    // one fails the desk never starts and the expected line is missing. exec makes the desk's exit
    // code the one that is reported.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o mode=0755 none \"$1\" && printf 'Conexion: Mysql\\r\\nServidor: db.local\\r\\n"
        "Pass: secreta\\r\\n' > \"$1/seteos_conexion.ini\" && chmod 644 \"$1/seteos_conexion.ini\" && "
        "mount -o remount,ro \"$1\" && exec \"$2\"");
    // The second "sh" fills $0, which makes the folder $1 and the program $2.
    const QString out = readInNamespace(
        {"--user", "--map-root-user", "--mount", "sh", "-c", script, "sh", dir.path(), QCoreApplication::applicationFilePath()});
    EXPECT_TRUE(out.contains(expectedRead(kAllRead))) << out.toStdString();
}

TEST(SettingsConnection, AFileOfAnotherUserIsReadAsItIs) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    if (!userNamespaces()) GTEST_SKIP() << "this machine gives no user namespaces";
    test::ProgramDir dir;
    dir.write("seteos_conexion.ini", kMySqlSettings);
    const QString file = dir.file("seteos_conexion.ini");
    ASSERT_TRUE(QFile::setPermissions(file, kAllRead));
    // User 4242 has no mapping in the child's namespace, so the root rights the child has there do
    // not cover this file and its mode cannot be changed.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), 4242, 4242), 0);
    // In the namespace this desk cannot act as root on that user's files; it
    // still reads them as one of the others.
    const QString out = readInNamespace({"--user", "--map-root-user", QCoreApplication::applicationFilePath()});
    EXPECT_TRUE(out.contains(expectedRead(kAllRead))) << out.toStdString();
    // Looked at again from outside the namespace, so the check does not rest on the child's own
    // report.
    EXPECT_EQ(permissionsOf(file), kAllRead);
    EXPECT_EQ(dir.read("seteos_conexion.ini"), kMySqlSettings);
}

TEST(SettingsMultiCompany, FirstLineLowerCased) {
    struct Case {
        QByteArray content;
        bool multi;
    };
    // The first line must equal "multiempresa" once lower-cased, and nothing is trimmed: a blank
    // at the end or an empty line before it gives false.
    const Case cases[] = {
        {"multiempresa", true},       {"multiempresa\r\n", true},   {"MultiEmpresa\r\nx", true},
        {"MULTIEMPRESA\n", true},     {"Uniempresa\r\n", false},    {"multiempresa \r\n", false},
        {"\r\nmultiempresa", false},  {"", false},                  {"multiempres", false},
        {kBinary, false},
    };
    for (const Case& c : cases) {
        test::ProgramDir dir;
        dir.write("Seteos_Principal.ini", c.content);
        EXPECT_EQ(isMultiCompany(), c.multi) << c.content.constData();
    }
    test::ProgramDir dir;
    // A missing file means false and stays missing, whereas readConnectionSettings creates its
    // file.
    EXPECT_FALSE(isMultiCompany());
    EXPECT_FALSE(QFileInfo::exists(dir.file("Seteos_Principal.ini")));
}

TEST(SettingsConnectionPath, TextAfterFirstEqualsLessOneCharacter) {
    struct Case {
        const char* text;
        const char* path;
    };
    // The reader takes what follows the first "=" and drops one character, normally the blank.
    // "Conexion =/a.mdb" has no blank, so the slash is lost and "a.mdb" is left. A later "="
    // belongs to the path, and line ends are removed wherever they fall, which joins "/ho" and
    // "me/x.mdb" into "/home/x.mdb". Without "=", or with nothing after the blank, the path is
    // empty.
    const Case cases[] = {
        {"Conexion = /home/u/Empresa.mdb\r\n", "/home/u/Empresa.mdb"},
        {"Conexion = C:\\Velnor\\Empresa.mdb", "C:\\Velnor\\Empresa.mdb"},
        {"Conexion =/a.mdb", "a.mdb"},
        {"Conexion = /a/b=c.mdb", "/a/b=c.mdb"},
        {"Conexion = /ho\r\nme/x.mdb\r\n", "/home/x.mdb"},
        {"Conexion = /a.mdb\r\n\r\n", "/a.mdb"},
        {"Conexion /a.mdb", ""},
        {"Conexion =", ""},
        {"Conexion = ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(connectionPathFromText(c.text), c.path) << c.text;
}

TEST(SettingsConnectionPath, WriteAndReadBothFiles) {
    test::ProgramDir dir;
    const QString path = QString::fromUtf8("/home/u/Año 2024/Empresa.mdb");
    writeConnectionPath(kCompanyConnectionFile, path);
    // The one blank written after "=" is the character the reader drops, so changing either side
    // alone would break the round trip.
    EXPECT_EQ(dir.read("conexion.txt"), QByteArray("Conexion = /home/u/A\xc3\xb1o 2024/Empresa.mdb\r\n"));
    EXPECT_EQ(readConnectionPath(kCompanyConnectionFile), path);

    writeConnectionPath(kCatalogueConnectionFile, "/srv/Sistema.mdb");
    EXPECT_EQ(dir.read("conexion_multi.txt"), QByteArray("Conexion = /srv/Sistema.mdb\r\n"));
    EXPECT_EQ(readConnectionPath(kCatalogueConnectionFile), "/srv/Sistema.mdb");

    QFile::remove(dir.file("conexion.txt"));
    // A missing file and an empty one both give an empty path, and reading does not create the
    // file.
    EXPECT_EQ(readConnectionPath(kCompanyConnectionFile), "");
    EXPECT_FALSE(QFileInfo::exists(dir.file("conexion.txt")));
    dir.write("conexion.txt", "");
    EXPECT_EQ(readConnectionPath(kCompanyConnectionFile), "");
    dir.write("conexion.txt", kBinary);
    // The path read from binary content is left open; the check is that reading it does not throw.
    EXPECT_NO_THROW(readConnectionPath(kCompanyConnectionFile));
}

TEST(SettingsPermission, MissingFileIsCreatedWithOneBlank) {
    test::ProgramDir dir;
    // The first answer is empty even though the call writes a blank to the new file. The
    // difference matters: lockedDatabaseAction asks on an empty value but refuses on a blank.
    EXPECT_EQ(readForceOpenPermission(), "");
    EXPECT_EQ(dir.read("permisos.ini"), QByteArray(" "));
    // From the next run on the created file holds a blank.
    EXPECT_EQ(readForceOpenPermission(), " ");
}

TEST(SettingsPermission, ValueIsFirstLineWithoutForzar) {
    struct Case {
        QByteArray content;
        const char* value;
    };
    // Just the first line counts, and a repeated "Forzar:" is removed both times. The match is
    // case-sensitive, and blanks are kept, so "Forzar: Si" gives " Si" and not "Si".
    const Case cases[] = {
        {"Forzar:Si", "Si"},        {"Forzar:No", "No"},
        {"Forzar:Si\r\nForzar:No", "Si"}, {"Forzar:Forzar:Si", "Si"},
        {"Si", "Si"},               {"forzar:Si", "forzar:Si"},
        {"Forzar: Si", " Si"},      {"", ""},
        {"\r\nForzar:Si", ""},
    };
    for (const Case& c : cases) {
        test::ProgramDir dir;
        dir.write("permisos.ini", c.content);
        EXPECT_EQ(readForceOpenPermission(), c.value) << c.content.constData();
        EXPECT_EQ(dir.read("permisos.ini"), c.content);
    }
    test::ProgramDir dir;
    dir.write("permisos.ini", kBinary);
    EXPECT_NO_THROW(readForceOpenPermission());
}

TEST(SettingsPermission, LockFilePath) {
    EXPECT_EQ(lockFilePath("/x/Dropbox/E.mdb"), "/x/Dropbox/E.ldb");
    // The match is case-sensitive: with the extension in capitals the path comes back unchanged.
    EXPECT_EQ(lockFilePath("/x/E.MDB"), "/x/E.MDB");
    // Only the file's own name: a folder named like a database keeps its name.
    EXPECT_EQ(lockFilePath("/x/Campo.mdb/b.mdb"), "/x/Campo.mdb/b.ldb");
    EXPECT_EQ(lockFilePath("/x/Campo.mdb/b"), "/x/Campo.mdb/b");
    // In the file's own name each ".mdb" is replaced, not just the last.
    EXPECT_EQ(lockFilePath("/x/Campo.mdb/b.mdb.mdb"), "/x/Campo.mdb/b.ldb.ldb");
    EXPECT_EQ(lockFilePath("b.mdb"), "b.ldb");
}

TEST(SettingsPermission, DecisionTable) {
    using A = LockedDatabaseAction;
    struct Case {
        const char* path;
        bool lock;
        const char* value;
        A action;
    };
    // The lock and the value matter just for paths holding "Dropbox" or "Google Drive" in that
    // exact case; the first three rows open in spite of a lock and "No". In such a folder with a
    // lock, "Si" or an empty value leads to the question and the other values refuse, among them
    // "si", "Si " and a single blank.
    const Case cases[] = {
        {"/home/u/Empresa.mdb", true, "No", A::Open},
        {"/home/u/dropbox/Empresa.mdb", true, "No", A::Open},
        {"/home/u/Google drive/Empresa.mdb", true, "No", A::Open},
        {"/home/u/Dropbox/Empresa.mdb", false, "No", A::Open},
        {"/home/u/Dropbox/Empresa.mdb", true, "Si", A::AskToForce},
        {"/home/u/Dropbox/Empresa.mdb", true, "", A::AskToForce},
        {"/home/u/Dropbox/Empresa.mdb", true, " ", A::Refuse},
        {"/home/u/Dropbox/Empresa.mdb", true, "No", A::Refuse},
        {"/home/u/Dropbox/Empresa.mdb", true, "si", A::Refuse},
        {"/home/u/Dropbox/Empresa.mdb", true, "Si ", A::Refuse},
        {"/home/u/Google Drive/Empresa.mdb", true, "Si", A::AskToForce},
        {"/home/u/Google Drive/Empresa.mdb", true, "No", A::Refuse},
        {"/home/u/Google Drive/Empresa.mdb", false, "No", A::Open},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lockedDatabaseAction(c.path, c.lock, c.value), c.action) << c.path << " " << c.lock << " '"
                                                                             << c.value << "'";
}

TEST(SettingsPermission, CheckOnDisk) {
    test::ProgramDir dir;
    // The folder's name is what brings the lock rules into play; elsewhere the answer would be
    // Open throughout.
    QDir(dir.path()).mkpath("Dropbox");
    const QString db = dir.file("Dropbox/Empresa.mdb");
    // Creates an empty file; the temporary QFile closes it at the end of the statement.
    QFile(db).open(QIODevice::WriteOnly);

    EXPECT_EQ(checkLockedDatabase(db), LockedDatabaseAction::Open);  // no lock file
    EXPECT_EQ(dir.read("permisos.ini"), QByteArray(" "));           // created on the way

    // An empty lock file is enough to count as a lock. The steps from here depend on their order,
    // since each check may create permisos.ini and so change the next answer.
    QFile(dir.file("Dropbox/Empresa.ldb")).open(QIODevice::WriteOnly);
    EXPECT_EQ(checkLockedDatabase(db), LockedDatabaseAction::Refuse);  // the created blank refuses
    // With the file gone the value reads as empty, which asks, but the same read puts the blank
    // back. Without the write below, the next check would refuse.
    QFile::remove(dir.file("permisos.ini"));
    EXPECT_EQ(checkLockedDatabase(db), LockedDatabaseAction::AskToForce);  // first run after a loss asks
    dir.write("permisos.ini", "Forzar:Si");
    EXPECT_EQ(checkLockedDatabase(db), LockedDatabaseAction::AskToForce);
    dir.write("permisos.ini", "Forzar:No");
    EXPECT_EQ(checkLockedDatabase(db), LockedDatabaseAction::Refuse);
}

TEST(SettingsUpdateCheck, ReadAndWrite) {
    struct Case {
        QByteArray content;
        bool on;
    };
    // The check is off when the first line is exactly "False". Other content leaves it on,
    // including "false", " False" and a "False" on the second line.
    const Case cases[] = {
        {"False", false}, {"False\r\n", false}, {"false", true}, {"True\r\n", true},
        {"", true},       {" False", true},     {kBinary, true}, {"\r\nFalse", true},
    };
    for (const Case& c : cases) {
        test::ProgramDir dir;
        dir.write("Seteos_Acceso.ini", c.content);
        EXPECT_EQ(readUpdateCheck(), c.on) << c.content.constData();
    }
    test::ProgramDir dir;
    // No file means on, and asking does not create one.
    EXPECT_TRUE(readUpdateCheck());
    EXPECT_FALSE(QFileInfo::exists(dir.file("Seteos_Acceso.ini")));
    writeUpdateCheck(false);
    EXPECT_EQ(dir.read("Seteos_Acceso.ini"), QByteArray("False\r\n"));
    EXPECT_FALSE(readUpdateCheck());
    writeUpdateCheck(true);
    EXPECT_EQ(dir.read("Seteos_Acceso.ini"), QByteArray("True\r\n"));
    EXPECT_TRUE(readUpdateCheck());
}

TEST(SettingsTheme, ColoursDigitPerTheme) {
    // Themes 0 and 1 are stored as "2" and "1"; the others tried here, even -1, are stored as "0".
    const std::pair<int, const char*> cases[] = {{0, "2"}, {1, "1"}, {2, "0"}, {3, "0"}, {4, "0"}, {-1, "0"}};
    for (const auto& [theme, digit] : cases) {
        test::ProgramDir dir;
        // Old content longer than one digit shows that the file is replaced whole. The digit is
        // written without a line end.
        dir.write("Colores.txt", "1\r\nmas texto viejo");
        Guardar_Seteos(theme, "0");
        EXPECT_EQ(dir.read("Colores.txt"), QByteArray(digit)) << theme;
        EXPECT_FALSE(QFileInfo::exists(dir.file("Seteos.ini"))) << "not created when missing";
    }
}

TEST(SettingsTheme, RewritesExistingSeteosIni) {
    test::ProgramDir dir;
    dir.write("Seteos.ini", "Colores:0\r\nTipo:1\r\nviejo\r\n");
    // Seteos.ini gets the theme number itself, 3, while Colores.txt gets its digit, "0". The line
    // "viejo" goes too, because the file is written anew and not edited.
    Guardar_Seteos(3, "Office2007");
    EXPECT_EQ(dir.read("Seteos.ini"), QByteArray("Colores:3\r\nTipo:Office2007\r\n"));
    EXPECT_EQ(dir.read("Colores.txt"), QByteArray("0"));
}

TEST(SettingsTheme, UnwritableColoursRaises75) {
    test::ProgramDir dir;
    // A folder in the file's place makes the write fail whoever runs the test.
    QDir(dir.path()).mkdir("Colores.txt");
    try {
        Guardar_Seteos(1, "0");
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), err::PathFileAccess);
    }
}
