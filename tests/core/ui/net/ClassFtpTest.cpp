#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QTreeWidget>

#include "FtpStandIn.h"
#include "StandInServer.h"
#include "core/Globals.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/net/ClassFTP.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using net::ClassFTP;
using test::FtpStandIn;

namespace {

const QString kUser = QStringLiteral("velnorftp");
const QString kPassword = QStringLiteral("clave-1");

// gtest builds a new fixture for each test, so the server, the rows and the recorded messages
// start empty. G() is global and outlives the fixture, which is why it is reset by hand.
class ClassFtp : public ::testing::Test {
protected:
    void SetUp() override {
        G() = Globals();
        // Size texts take their decimal mark from this setting; the tests expect "1,5 Kb" with a
        // comma.
        G().Separador_Decimal = QStringLiteral(",");
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // listening server.
        ASSERT_TRUE(server.started()) << qPrintable(server.failure());
        // Column 0 holds the name, 1 the size and 2 the date. Column 0 also carries the kind,
        // "archivo" or "carpeta", under Qt::UserRole.
        list.setColumnCount(3);
    }
    // Puts the defaults back so that the comma separator does not leak into other tests of the
    // same process.
    void TearDown() override { G() = Globals(); }

    // A client connected to the stand-in, status in `frame`.
    bool connect(ClassFTP& ftp) {
        ftp.Inicializar(&form);
        ftp.setServidor(QStringLiteral("127.0.0.1"));
        ftp.setPuerto(server.port());
        ftp.setUsuario(kUser);
        ftp.setPassWord(kPassword);
        ftp.setListView(&list);
        return ftp.ConectarFtp(&frame);
    }
    // Gives the first column in row order. A test that does not care about the server's order
    // sorts the result before comparing.
    QStringList names() const {
        QStringList n;
        for (int i = 0; i < list.topLevelItemCount(); ++i) n << list.topLevelItem(i)->text(0);
        return n;
    }
    // Returns the first row with that name, or nullptr, so callers assert on the result before
    // they dereference it. A new listing replaces the rows, so look an item up again afterwards.
    const QTreeWidgetItem* item(const QString& name) const {
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            if (list.topLevelItem(i)->text(0) == name) return list.topLevelItem(i);
        return nullptr;
    }
    // Commands after the login, without the transfer plumbing.
    QStringList sent() const {
        QStringList out;
        for (const QString& c : server.commands())
            if (!c.startsWith("USER") && !c.startsWith("PASS") && !c.startsWith("PASV") && !c.startsWith("TYPE"))
                out << c;
        return out;
    }

    // A client is a local of the test body and is destroyed before these members, so the form,
    // frame and list whose addresses it was given outlive it.
    FtpStandIn server{kUser, kPassword};
    QWidget form;
    QGroupBox frame;
    QTreeWidget list;
    ui::ScopedScriptedMessages messages;
};

}  // namespace

TEST_F(ClassFtp, ConnectsMovesDownWithTheDoubledSlashAndLists) {
    server.addFile("/web/actualizaciones/VL3.2.06.exe", QByteArray(1536, 'x'));
    server.addFile("/web/actualizaciones/b.txt", QByteArray(1024, 'y'));
    server.addFolder("/web/actualizaciones/viejas");
    ClassFTP ftp;
    ASSERT_TRUE(connect(ftp));
    EXPECT_EQ(frame.title(), "Conectado a: 127.0.0.1");
    EXPECT_EQ(server.commands().mid(0, 2), QStringList({"USER velnorftp", "PASS clave-1"}));

    // Drops the login commands, so that sent() below covers just the three calls that follow.
    server.clearCommands();
    ftp.CambiarDirectorio("/web/actualizaciones");  // nothing remembered yet: "/" + the name
    // This read sends the PWD seen below and makes the client remember the folder. The later step
    // up starts from that remembered value.
    EXPECT_EQ(ftp.GetDirectorioActual(), "/web/actualizaciones");
    ftp.ListarArchivos();
    EXPECT_EQ(sent(), QStringList({"CWD //web/actualizaciones", "PWD", "LIST"}));
    QStringList listed = names();
    listed.sort();
    EXPECT_EQ(listed, QStringList({"../Subir un nivel", "VL3.2.06.exe", "b.txt", "viejas"}));
    ASSERT_TRUE(item("VL3.2.06.exe") && item("b.txt") && item("viejas"));
    // 1536 bytes / 1024 = 1.5, written with the configured comma; a whole result such as 1024 /
    // 1024 has no decimals.
    EXPECT_EQ(item("VL3.2.06.exe")->text(1), "1,5 Kb");
    EXPECT_EQ(item("b.txt")->text(1), "1 Kb");
    EXPECT_EQ(item("VL3.2.06.exe")->data(0, Qt::UserRole), "archivo");
    EXPECT_EQ(item("viejas")->data(0, Qt::UserRole), "carpeta");
    EXPECT_TRUE(item("viejas")->text(1).isEmpty());
    EXPECT_EQ(item("../Subir un nivel")->data(0, Qt::UserRole), "carpeta");

    // Up one level keeps the last "/"; from the root nothing is sent.
    server.clearCommands();
    ftp.CambiarDirectorio("../Subir un nivel");
    // "/web/actualizaciones" is cut after its last slash, giving "/web/". Reading the folder back
    // then yields "/web" without the slash.
    EXPECT_EQ(sent(), QStringList({"CWD /web/"}));
    EXPECT_EQ(ftp.GetDirectorioActual(), "/web");
    ftp.CambiarDirectorio("../Subir un nivel");
    // The read is needed here: without it the client would still remember "/web", and the next
    // step up would send another CWD instead of nothing.
    EXPECT_EQ(ftp.GetDirectorioActual(), "/");
    server.clearCommands();
    ftp.CambiarDirectorio("../Subir un nivel");
    EXPECT_TRUE(sent().isEmpty());

    ftp.Desconectar();
    EXPECT_EQ(frame.title(), "Desconectado de: 127.0.0.1");
    EXPECT_EQ(server.commands().value(server.commands().size() - 1), "QUIT");
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(ClassFtp, EmptyCredentialsRefusedLoginAndClosedPort) {
    // Blanks one value per round. Each round must fail with one message box, hence three recorded
    // calls, and the frame title stays empty because no status text is written.
    for (const char* missing : {"server", "user", "password"}) {
        ClassFTP ftp;
        ftp.Inicializar(&form);
        ftp.setServidor(QString(missing) == "server" ? "" : "127.0.0.1");
        ftp.setUsuario(QString(missing) == "user" ? "" : kUser);
        ftp.setPassWord(QString(missing) == "password" ? "" : kPassword);
        EXPECT_FALSE(ftp.ConectarFtp(&frame)) << missing;
    }
    ASSERT_EQ(messages->calls().size(), 3);
    EXPECT_EQ(messages->calls()[0].text, "No se puede conectar. Verifique el Nombre de usuario,"
                                         "El nombre del Servidor y la contraseña que estén establecidas");
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Critical);
    EXPECT_TRUE(frame.title().isEmpty());

    // A rejected login and an unreachable port both end in this same status text, so the title
    // alone does not tell them apart.
    const QString refused = "Error. Compruebe los datos del servidor Ftp sin son correctos";
    server.refuseLogin(true);
    ClassFTP a;
    EXPECT_FALSE(connect(a));
    EXPECT_EQ(frame.title(), refused);
    EXPECT_FALSE(a.conectado());

    server.refuseLogin(false);
    ClassFTP b;
    b.Inicializar(&form);
    b.setServidor("127.0.0.1");
    b.setPuerto(test::closedPort());
    b.setUsuario(kUser);
    b.setPassWord(kPassword);
    EXPECT_FALSE(b.ConectarFtp(&frame));
    EXPECT_EQ(frame.title(), refused);
}

TEST_F(ClassFtp, RefusedCwdKeepsTheConnectionAndItsFolder) {
    server.addFolder("/web/actualizaciones");
    // With "*" the server refuses every folder these tests ask for, even one that exists.
    server.refuseCwd({"*"});
    ClassFTP ftp;
    ASSERT_TRUE(connect(ftp));
    ftp.CambiarDirectorio("/web/actualizaciones");
    EXPECT_EQ(frame.title(), "Error al cambiar de directorio");
    // Asking for the folder after the refusal shows two things: the session still answers, and the
    // folder is still the root.
    EXPECT_EQ(ftp.GetDirectorioActual(), "/");

    server.refuseCwd({});
    ftp.CambiarDirectorio("web");
    // Besides checking the move, this read stores "/web" in the client. If it still remembered
    // "/", the step up would send nothing and the refusal below would not happen.
    EXPECT_EQ(ftp.GetDirectorioActual(), "/web");
    server.refuseCwd({"*"});
    ftp.CambiarDirectorio("../Subir un nivel");
    // The message for a failed step up ends in a period, while the one for a failed step down does
    // not. The comparison is exact.
    EXPECT_EQ(frame.title(), "Error al cambiar de directorio.");
    EXPECT_EQ(ftp.GetDirectorioActual(), "/web");
}

TEST_F(ClassFtp, ListingLinesGiveKindSizeAndDate) {
    server.addFolder("/vacia");
    server.addFolder("/guion");
    // Canned lines in both Unix and DOS style, returned as the listing of this folder whatever it
    // really contains. The "total 12" line describes no entry and must give no row.
    server.setListing("/guion", {
        "-rw-r--r--   1 ftp ftp 3221225472 Mar 02  2025 grande.exe",
        "drwxr-xr-x   1 ftp ftp          0 Jan 05 10:30 carpeta",
        "-rw-r--r--   1 ftp ftp          0 Xyz 99 10:30 rara.txt",
        "-rw-r--r--   1 ftp ftp       2048 Feb 10  2024 dos palabras.txt",
        "01-20-25  09:15AM       <DIR>          dosdir",
        "01-20-25  09:15AM                 512 dosfile.bin",
        "total 12",
    });
    ClassFTP ftp;
    ASSERT_TRUE(connect(ftp));

    ftp.CambiarDirectorio("vacia");
    ftp.ListarArchivos();
    // An empty folder still shows the row for going up.
    EXPECT_EQ(names(), QStringList({"../Subir un nivel"}));

    // Makes the client remember "/vacia", from which the step up goes to the root. Without the
    // second read below, the next move would be built as "/vacia/guion".
    ftp.GetDirectorioActual();
    ftp.CambiarDirectorio("../Subir un nivel");
    ftp.GetDirectorioActual();  // the client remembers only what it read
    ftp.CambiarDirectorio("guion");
    ftp.ListarArchivos();
    // Six entries plus the row for going up.
    EXPECT_EQ(list.topLevelItemCount(), 7);
    ASSERT_TRUE(item("grande.exe") && item("carpeta") && item("rara.txt") && item("dos palabras.txt") &&
                item("dosdir") && item("dosfile.bin"));
    // 3221225472 / 1024 = 3145728. The byte count is above 2147483647, so a signed 32-bit integer
    // could not hold it.
    EXPECT_EQ(item("grande.exe")->text(1), "3145728 Kb");  // 3 GiB, not wrapped
    EXPECT_EQ(item("grande.exe")->text(2), "02/03/2025");
    EXPECT_EQ(item("carpeta")->data(0, Qt::UserRole), "carpeta");
    EXPECT_EQ(item("rara.txt")->data(0, Qt::UserRole), "archivo");  // a later plain file stays a file
    EXPECT_EQ(item("rara.txt")->text(2), "30/12/1899");              // unreadable date: the zero date
    // The name runs to the end of the line, so its space is kept; 2048 / 1024 gives 2.
    EXPECT_EQ(item("dos palabras.txt")->text(1), "2 Kb");
    EXPECT_EQ(item("dosdir")->data(0, Qt::UserRole), "carpeta");
    EXPECT_EQ(item("dosfile.bin")->text(1), "0,5 Kb");
    // The DOS line puts the month first: 01-20-25 is 20 January 2025, shown day first. A line
    // without a time, such as that of grande.exe, shows the date alone.
    EXPECT_EQ(item("dosfile.bin")->text(2), "20/01/2025 09:15:00");

    // A dropped data connection lists nothing, and the client goes on.
    server.dropListing(true);
    ftp.ListarArchivos();
    EXPECT_EQ(names(), QStringList({"../Subir un nivel"}));
    server.dropListing(false);
    // A folder answer after the failed transfer proves that the control connection is still
    // usable.
    EXPECT_FALSE(ftp.GetDirectorioActual().isEmpty());
}

TEST_F(ClassFtp, TransfersRenamesAndDeletesWithTheirStatusTexts) {
    QTemporaryDir local;
    const QString upload = local.filePath("subir.txt");
    {
        // The inner block destroys the QFile at its end, which flushes and closes it, so the bytes
        // are on disk before the upload reads them.
        QFile f(upload);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contenido");
    }
    ClassFTP ftp;
    ASSERT_TRUE(connect(ftp));
    ftp.ListarArchivos();

    ftp.CrearDirectorio("nueva");
    EXPECT_TRUE(QDir(server.root() + "/nueva").exists());
    // A successful create, upload or rename leaves its row as the current one, which is how the
    // test finds it.
    EXPECT_EQ(list.currentItem()->text(0), "nueva");
    ftp.CrearDirectorio("nueva");
    EXPECT_EQ(frame.title(), "Error al crear el directorio, compruebe el nombre que sea válido");

    ftp.SubirArchivo(upload, "remoto.txt");
    EXPECT_EQ(list.currentItem()->text(0), "remoto.txt");
    EXPECT_EQ(list.currentItem()->data(0, Qt::UserRole), "archivo");
    QFile up(server.root() + "/remoto.txt");
    ASSERT_TRUE(up.open(QIODevice::ReadOnly));
    EXPECT_EQ(up.readAll(), "contenido");
    ftp.SubirArchivo(local.filePath("no-existe.txt"), "otro.txt");
    // The failed upload names the remote file, not the missing local one; a failed rename likewise
    // names the new name.
    EXPECT_EQ(frame.title(), "Error al subir el fichero:otro.txt");

    ftp.RenombrarArchivo("remoto.txt", "renombrado.txt");
    EXPECT_TRUE(QFile::exists(server.root() + "/renombrado.txt"));
    EXPECT_EQ(list.currentItem()->text(0), "renombrado.txt");
    ftp.RenombrarArchivo("falta.txt", "x.txt");
    EXPECT_EQ(frame.title(), "Error al renombrar el fichero:x.txt");

    const QString down = local.filePath("bajado.txt");
    ftp.ObtenerArchivo("renombrado.txt", down, true);
    EXPECT_EQ(frame.title(), "Archivo descargado correctamente:");
    QFile got(down);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), "contenido");
    got.close();
    ftp.ObtenerArchivo("renombrado.txt", down, true);  // the local file exists
    EXPECT_EQ(frame.title(), "Error al intentar descargar el fichero: renombrado.txt");
    ftp.ObtenerArchivo("falta.txt", local.filePath("falta.txt"), false);
    EXPECT_EQ(frame.title(), "Error al intentar descargar el fichero: falta.txt");
    // A failed download must not leave an empty local file behind.
    EXPECT_FALSE(QFile::exists(local.filePath("falta.txt")));

    const int rows = list.topLevelItemCount();
    ftp.EliminarArchivo("renombrado.txt");
    EXPECT_FALSE(QFile::exists(server.root() + "/renombrado.txt"));
    EXPECT_EQ(list.topLevelItemCount(), rows);  // the list is not changed
    ftp.EliminarArchivo("renombrado.txt");
    EXPECT_EQ(frame.title(), "Error. No se pudo eliminar el archivo: renombrado.txt");
    ftp.EliminarDirectorio("nueva");
    EXPECT_FALSE(QDir(server.root() + "/nueva").exists());
    ftp.EliminarDirectorio("nueva");
    EXPECT_EQ(frame.title(), "Error. No se pudo eliminar el Directorio: nueva");

    // The log was not cleared, so it covers the whole session. The names go out bare, without a
    // path, and therefore act in the server's current folder. Just their presence is checked, not
    // their order.
    const QStringList s = sent();
    for (const char* c : {"MKD nueva", "STOR remoto.txt", "RNFR remoto.txt", "RNTO renombrado.txt",
                          "RETR renombrado.txt", "DELE renombrado.txt", "RMD nueva"})
        EXPECT_TRUE(s.contains(c)) << c;
}

TEST_F(ClassFtp, HourglassOperationsNeedAScreen) {
    ClassFTP ftp;
    ASSERT_TRUE(connect(ftp));
    ftp.Desconectar();  // drops the screen
    // With the form gone, both calls raise VbError instead of writing a status text to the frame.
    EXPECT_THROW(ftp.ListarArchivos(), VbError);
    EXPECT_THROW(ftp.CambiarDirectorio("web"), VbError);
}

// What a server may send in one exchange: the last complete reply counts,
// a multi-line reply's inner lines do not; a PWD folder reads between its
// quotes, doubled quotes as one.
TEST(FtpReplies, LastReplyAndPwdFolder) {
    // A row holds the raw server text, then the expected code, reply line and folder. Both "\r\n"
    // and a bare "\n" end a line, and "226" without text is a complete reply. "12" is too short to
    // be one, so that input yields code 0 and empty text. A folder with no closing quote reads to
    // the end of the line, and a reply without quotes gives no folder.
    const struct {
        const char* headers;
        int code;
        const char* text;
        const char* folder;
    } cases[] = {
        {"220 listo.\r\n331 Usuario.\r\n230 Bienvenido.\r\n", 230, "230 Bienvenido.", ""},
        {"257-El directorio actual es\r\n257-\"/falso\"\r\n257 \"/web/actualizaciones\"\r\n", 257,
         "257 \"/web/actualizaciones\"", "/web/actualizaciones"},
        {"257 \"/web/a \"\"b\"\" c\" created.\n", 257, "257 \"/web/a \"\"b\"\" c\" created.", "/web/a \"b\" c"},
        {"257 \"/sin cierre\r\n", 257, "257 \"/sin cierre", "/sin cierre"},
        {"257 /web\r\n", 257, "257 /web", ""},
        {"150 Abriendo.\n226\n", 226, "226", ""},
        {"basura\r\n12\r\n", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        const net::FtpReply r = net::ultimaRespuesta(c.headers);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(net::carpetaDePwd(r.text), QString::fromUtf8(c.folder));
    }
    EXPECT_EQ(net::comandoCambiarDirectorio(QStringLiteral("/web"), QStringLiteral("viejas")), "CWD /web/viejas");
    // The null character inside the path is dropped before the cut: "/w", null, "eb/x" becomes
    // "/web/x" and then "/web/".
    EXPECT_EQ(net::comandoCambiarDirectorio(QStringLiteral("/w") + QChar(0) + QStringLiteral("eb/x"), net::kSubirNivel), "CWD /web/");
    // No command at all at the root, which is why the client sends nothing when asked to go up
    // from there.
    EXPECT_EQ(net::comandoCambiarDirectorio(QStringLiteral("/"), net::kSubirNivel), std::nullopt);
}
