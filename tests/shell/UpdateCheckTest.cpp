#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextOption>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QTreeWidget>

#include "CellFit.h"
#include "FtpStandIn.h"
#include "MainWindowSupport.h"
#include "StandInServer.h"
#include "TinyPe.h"
#include "core/services/DownloadPage.h"
#include "core/ui/controls/PopupNotice.h"
#include "shell/Background.h"
#include "shell/Panels.h"
#include "shell/UpdateCheck.h"

using namespace pellavo;
using ui::Answer;

namespace {

const QString kUser = QStringLiteral("velnorftp");
const QString kPassword = QStringLiteral("hQwaR!k3");

// The main window with the update folder on the FTP stand-in, pages
// recorded instead of opened.
class UpdateCheck : public test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        shell::registerUpdateCheck();
        ASSERT_TRUE(server.started()) << qPrintable(server.failure());
        server.addFolder("/web/actualizaciones");
        writeSettings();
    }
    // The tests count on each call replacing the whole file, so a setting from an earlier call
    // does not linger. Lines in extra must bring their own "\r\n", because the host line follows
    // directly. withHost = false leaves out both host and port.
    void writeSettings(const QString& extra = QString(), bool withHost = true) {
        QString ini = "Descargas: descargas.test\r\n" + extra;
        if (withHost) ini += "ServidorFtp: 127.0.0.1\r\nPuertoFtp: " + QString::number(server.port()) + "\r\n";
        m_dir.write("Seteos_Nube.ini", ini.toUtf8());
    }
    // The content is a mere filler: the tests tell the installers apart by their names alone.
    void installers(const QStringList& names) {
        for (const QString& n : names) server.addFile("/web/actualizaciones/" + n, "MZ");
    }
    // Fully encoded, so that a space in an installer's name is seen as %20.
    QStringList urls() const {
        QStringList out;
        for (const QUrl& u : opened) out << u.toString(QUrl::FullyEncoded);
        return out;
    }
    // A popup without items gives an empty text, so a missing notice fails the comparison instead
    // of indexing an empty list.
    static QString itemText(const ui::PopupNotice* p) { return p->items().isEmpty() ? QString() : p->items()[0].text; }

    test::FtpStandIn server{kUser, kPassword};
    QList<QUrl> opened;
    // Declared after opened, which the lambda fills: members are destroyed in reverse order, so
    // the list is still there for as long as the opener is.
    ScopedPageOpener opener{[this](const QUrl& u) {
        opened << u;
        return true;
    }};
};

}  // namespace

TEST_F(UpdateCheck, ProgramCheckSendsItsCommandsAndAnnouncesEachNewerInstaller) {
    // Only two of these nine are announced. The lower-case vl3.2.07.EXE is passed over although
    // its number is higher, DV9.9.9.exe belongs to the other program, and 3.2.5 and 3.2.4 are not
    // newer than the installed version.
    installers({"VL3.2.06.exe", "vl3.2.07.EXE", "VL3.2.06beta.exe", "VL.exe", "VL3.2.5.exe", "VL3.2.4.exe",
                "VL3.2.6.exe", "DV9.9.9.exe", "leeme.txt"});
    shell::MdiPrincipal& w = load();
    G().Altura_Popup = 700;
    // Forgets whatever loading the window may have sent, so the list below holds the commands of
    // this one check.
    server.clearCommands();
    shell::Buscar_Actualizaciones(w, "Velnor");

    QStringList cmds = server.commands();
    // The transfer type commands are taken out, so the test does not depend on how often or where
    // the client sends them. The order of all the others is fixed.
    cmds.removeAll("TYPE A");
    cmds.removeAll("TYPE I");
    EXPECT_EQ(cmds, QStringList({"USER velnorftp", "PASS hQwaR!k3", "PWD", "CWD //web/actualizaciones", "PWD", "PASV",
                                 "LIST", "QUIT"}));
    EXPECT_EQ(w.FrActualizacion->title(), "Desconectado de: 127.0.0.1");  // the folder, then the client's last status
    // Nine files and one more row that stands before them; the empty folder further down gives
    // that one row alone.
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 10);

    // 3.2.06 and 3.2.6 are newer than 3.2.5; the names that do not read are
    // passed over and the check goes on. Two popups, 120 px apart, the later
    // name kept, the version as listed.
    EXPECT_EQ(G().Altura_Popup, 700 - 240);
    EXPECT_EQ(G().Archivo_Actualizacion, "VL3.2.6.exe");
    EXPECT_TRUE(w.Popup2->isVisible());
    // The first notice takes 580 to 700 and the second 460 to 580, so the second one's lower edge
    // is at 580. QRect::bottom() is the last row inside, hence the + 1.
    EXPECT_EQ(w.Popup2->geometry().bottom() + 1, 700 - 120);
    EXPECT_EQ(w.Popup2->size(), QSize(290, 120));
    ASSERT_EQ(w.Popup2->items().size(), 2);
    EXPECT_EQ(itemText(w.Popup2),
              "La version 3.2.6 de Velnor ya \r\nesta disponible para descargar \r\npresione aqui");
    EXPECT_EQ(w.Popup2->items()[0].id, 1);
    // This QRect constructor takes two corners, both inside: right is 400 and bottom 145, which
    // makes it 351 wide and 111 high.
    EXPECT_EQ(w.Popup2->items()[0].rect, QRect(QPoint(50, 35), QPoint(400, 145)));
    EXPECT_EQ(w.Popup2->items()[1].iconId, 507);
    EXPECT_EQ(w.Popup2->items()[1].id, 0);
    // DV9.9.9.exe was in the listing too, but a check called with "Velnor" does not announce the
    // sync program.
    EXPECT_FALSE(w.Popup1->isVisible());
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(UpdateCheck, SyncProgramCheckComparesPartByPart) {
    // The parts are compared as numbers from the left and the first difference decides: 1.1 beats
    // 1.0.5 because 1 > 0 in the second part, and 0.9.99 loses to 1.0.5 in the first. As text,
    // 1.0.12 would sort before 1.0.6 and the fourth case would announce it.
    const struct {
        const char* installed;
        QStringList listed;
        const char* announced;  // empty: no popup
    } cases[] = {
        {"1.0.5", {"DV1.0.6.exe"}, "1.0.6"},
        {"1.0.5", {"DV1.0.5.exe", "DV1.0.4.exe", "DV0.9.99.exe"}, ""},
        {"1.0.5", {"DV1.1.exe", "VL9.9.9.exe"}, "1.1"},
        {"1.0.12", {"DV1.0.6.exe"}, ""},  // 1.0.12 is newer than 1.0.6
        {"", {"DV1.0.6.exe"}, ""},        // an unreadable installed version: no announcement
    };
    shell::MdiPrincipal& w = load();
    for (const auto& c : cases) {
        // All cases use one window and one server. Without an empty folder, a hidden and emptied
        // popup and a cleared file name, the 1.0.6 announced by the first case would still be
        // found by the second.
        QDir(server.root() + "/web/actualizaciones").removeRecursively();
        server.addFolder("/web/actualizaciones");
        installers(c.listed);
        w.Popup1->hide();
        w.Popup1->removeAllItems();
        G().Archivo_Actualizacion_Dorvane.clear();
        // The second argument chooses the check: "Velnor" looks for the program's own installers,
        // while other values, the empty one included, are taken as the installed version of the
        // sync program.
        shell::Buscar_Actualizaciones(w, c.installed);
        if (QString(c.announced).isEmpty()) {
            EXPECT_FALSE(w.Popup1->isVisible()) << c.installed;
            EXPECT_TRUE(G().Archivo_Actualizacion_Dorvane.isEmpty()) << c.installed;
        } else {
            ASSERT_TRUE(w.Popup1->isVisible()) << c.installed;
            EXPECT_EQ(itemText(w.Popup1), QString("La version %1 de Dorvane ya esta \r\ndisponible para descargar "
                                                  "\r\npresione aqui").arg(c.announced));
            EXPECT_EQ(w.Popup1->items()[0].id, 2);
            EXPECT_EQ(w.Popup1->items()[1].iconId, 511);
        }
    }
    // VL9.9.9.exe in the third case raised no notice of the main program.
    EXPECT_FALSE(w.Popup2->isVisible());
}

TEST_F(UpdateCheck, NoHostRefusedLoginRefusedCwdAndEmptyFolderEndQuietly) {
    installers({"VL9.0.0.exe"});
    shell::MdiPrincipal& w = load();

    // The window is loaded already, so this also shows that the settings are read at the time of
    // the check and not kept from the start.
    writeSettings(QString(), false);  // no host: nothing tried
    server.clearCommands();
    shell::Buscar_Actualizaciones(w, "Velnor");
    EXPECT_TRUE(server.commands().isEmpty());

    writeSettings();
    server.refuseLogin(true);
    shell::Buscar_Actualizaciones(w, "Velnor");
    EXPECT_EQ(w.FrActualizacion->title(), "Error. Compruebe los datos del servidor Ftp sin son correctos");
    EXPECT_FALSE(w.Popup2->isVisible());

    // A refused CWD lists the folder current on the server (the root).
    server.refuseLogin(false);
    // VL9.0.0.exe is still in its folder and newer, but the listing now comes from the root, so no
    // name in it is an installer. Row 0 is again the additional row and "web" comes at 1.
    server.refuseCwd({"*"});
    shell::Buscar_Actualizaciones(w, "Velnor");
    ASSERT_EQ(w.ListView1->topLevelItemCount(), 2);
    EXPECT_EQ(w.ListView1->topLevelItem(1)->text(0), "web");
    EXPECT_FALSE(w.Popup2->isVisible());

    server.refuseCwd({});
    // The folder itself stays, so this time login and CWD succeed and just the listing is empty.
    QFile::remove(server.root() + "/web/actualizaciones/VL9.0.0.exe");
    shell::Buscar_Actualizaciones(w, "Velnor");
    EXPECT_EQ(w.ListView1->topLevelItemCount(), 1);
    EXPECT_FALSE(w.Popup2->isVisible());
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(UpdateCheck, ClicksAskOpenTheRecordedPagesAndCloseOnYes) {
    shell::MdiPrincipal& w = load();
    // The space before the extension is there for the address check at the end of the test.
    G().Archivo_Actualizacion = "VL3.2.7 .exe";
    G().Archivo_Actualizacion_Dorvane = "DV1.0.6.exe";
    // programa and backup have the same id 1. What tells them apart below is the popup that emits
    // them, Popup2 or Popup, so the id alone does not name an action.
    const ui::PopupItem programa{{}, "La version 3.2.7 de Velnor", 0, 1, true};
    const ui::PopupItem dorvane{{}, "La version 1.0.6 de Dorvane", 0, 2, true};
    const ui::PopupItem icono{{}, QString(), 507, 0, false};
    const ui::PopupItem backup{{}, "\r\nEl BackUp se realizo", 0, 1, true};

    // The icon item opens the home page from Popup and Popup2, nothing from Popup1.
    emit w.Popup2->itemClick(icono);
    emit w.Popup1->itemClick(icono);
    // Two clicks and one page: the one from Popup2. The list is emptied after each step, so that
    // every check sees the pages of its own click.
    EXPECT_EQ(urls(), QStringList({"https://descargas.test/"}));
    opened.clear();

    // The backup notice's text does nothing.
    emit w.Popup->itemClick(backup);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messages->calls().isEmpty());

    // The sync program: download page only, the program keeps running.
    messages->pushAnswer(Answer::Yes);
    emit w.Popup1->itemClick(dorvane);
    EXPECT_EQ(messages->calls().last().text, "Para instalar la actualizacion deberá cerrar Dorvane");
    EXPECT_EQ(urls(), QStringList({"https://descargas.test/actualizaciones/DV1.0.6.exe"}));
    opened.clear();

    // No keeps the program running and opens nothing.
    messages->pushAnswer(Answer::No);
    emit w.Popup2->itemClick(programa);
    EXPECT_EQ(messages->calls().last().text,
              "Para instalar la actualizacion deberá cerrar el sistena Velnor, ¿desea cerrarlo ahora?");
    EXPECT_EQ(messages->calls().last().icon, ui::Icon::Question);
    EXPECT_TRUE(opened.isEmpty());
    // The counterpart of the Yes below, where the connection is gone after the click.
    EXPECT_TRUE(G().Conexion_Principal);

    // Yes: the update page, the installer's address (name encoded), the
    // connection closed and the main window unloaded: its shut-down, on a
    // local company with the backup due, finds no connection to read the
    // backup's folder from and backs up into the program folder.
    G().Tipo_Conexion = QStringLiteral("Acces");
    G().Backup_Automatico = true;
    QStringList backups;
    // Captures a local by reference, so the hook may be called only while this test is running.
    shell::shellHooks().Comprimir_Backup = [&](const QString& folder) { backups << folder; };
    // Shown first, since a window never shown would pass the isVisible() check below without
    // having been closed.
    w.show();
    messages->pushAnswer(Answer::Yes);
    emit w.Popup2->itemClick(programa);
    EXPECT_EQ(urls(), QStringList({"https://descargas.test/actualizaciones.html",
                                   "https://descargas.test/actualizaciones/VL3.2.7%20.exe"}));
    EXPECT_FALSE(G().Conexion_Principal);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(backups, QStringList({""}));
    EXPECT_EQ(ended, 1);
}

TEST_F(UpdateCheck, StartupStepProbesTheProviderAndReadsTheSyncProgramsVersion) {
    installers({"VL9.0.0.exe", "DV2.0.0.exe"});
    test::TinyPe pe;  // 1.0.0.12
    m_dir.write("Dorvane.exe", pe.build());
    shell::MdiPrincipal& w = load();

    // Provider unreachable: only the sync program is checked.
    writeSettings("Proveedor: 127.0.0.1:" + QString::number(test::closedPort()) + "\r\n");
    shell::Comprobar_Actualizaciones(w);
    EXPECT_TRUE(w.Popup1->isVisible());
    EXPECT_FALSE(w.Popup2->isVisible());
    EXPECT_EQ(G().Archivo_Actualizacion_Dorvane, "DV2.0.0.exe");

    // Provider reachable (the stand-in's port is open), no sync program.
    QFile::remove(m_dir.file("Dorvane.exe"));
    w.Popup1->hide();
    writeSettings("Proveedor: 127.0.0.1:" + QString::number(server.port()) + "\r\n");
    shell::Comprobar_Actualizaciones(w);
    EXPECT_TRUE(w.Popup2->isVisible());
    EXPECT_FALSE(w.Popup1->isVisible());
    EXPECT_EQ(G().Archivo_Actualizacion, "VL9.0.0.exe");
}

TEST_F(UpdateCheck, BackupPopupAtEveryStartTickWithItsIcon) {
    shell::MdiPrincipal& w = load();
    auto& h = shell::shellHooks();
    // The start tick also reaches this hook; an empty one leaves just the notice to look at.
    h.dar_viajes_automaticos = [] {};
    // Icon 76 goes with the first text alone: the second one also reports a failure, but with a
    // small "fallo" at its end, and gets the same icon as a success. The wording of the message
    // therefore matters to the icon.
    const struct {
        const char* message;
        int icon;
    } cases[] = {{"Fallo el BackUp", 76}, {"el backup fallo", 6}, {"BackUp realizado", 6}};
    for (const auto& c : cases) {
        G().Mensaje_Backup = c.message;
        G().Altura_Popup = 600;
        w.T2_Timer();
        w.T2_Timer();  // every run shows it again
        // Two ticks of 120 px each: 600, 480, 360.
        EXPECT_EQ(G().Altura_Popup, 600 - 240) << c.message;
        // Still two items after the second tick, so the notice is filled anew each time and does
        // not grow.
        ASSERT_EQ(w.Popup->items().size(), 2);
        EXPECT_EQ(w.Popup->items()[0].text, QString("\r\n") + c.message);
        EXPECT_EQ(w.Popup->items()[0].id, 1);
        EXPECT_EQ(w.Popup->items()[1].iconId, c.icon) << c.message;
        EXPECT_EQ(w.Popup->items()[1].id, 0);
    }
    EXPECT_FALSE(w.T2->isActive());
}

TEST_F(UpdateCheck, StartTickFollowsItsSettingsAndProbe) {
    auto& h = shell::shellHooks();
    QStringList jobs;
    bool up = false;
    // The hooks add their names to jobs, so its order is the order of the calls. The probe answers
    // with up, taken by reference, which lets each case below change the answer without setting
    // the hook again.
    h.Sitio_Disponible = [&] {
        jobs << "probe";
        return up;
    };
    h.Sincronizar_Produccion = [&](bool) { jobs << "milk"; };
    h.Grafico_Comparativo = [&] { jobs << "comparativo"; };
    h.Grafico_Prescripto_Real = [&] { jobs << "prescripto"; };
    shell::MdiPrincipal& w = load();
    // The probe comes first in every case, even with nothing else to do. "milk" needs both the
    // setting and a reachable site, while the chart needs only its own setting and is drawn with
    // the site down as well. An empty kind and "PCD" give the comparativo, "PC" and an unknown "X"
    // the prescripto.
    const struct {
        bool sync, reachable, chart;
        const char* kind;
        QStringList expected;
    } cases[] = {
        {false, true, false, "", {"probe"}},
        {true, false, false, "", {"probe"}},
        {true, true, true, "PCD", {"probe", "milk", "comparativo"}},
        {false, false, true, "", {"probe", "comparativo"}},
        {false, false, true, "PC", {"probe", "prescripto"}},
        {false, false, true, "X", {"probe", "prescripto"}},
    };
    for (const auto& c : cases) {
        G().Sinc_Produccion_Auto = c.sync;
        G().Mostrar_Grafico = c.chart;
        G().Grafico_Sucesos = c.kind;
        up = c.reachable;
        // Emptied before the tick, or the second case would still hold the first one's "probe".
        jobs.clear();
        w.T2_Timer();
        EXPECT_EQ(jobs, c.expected) << c.sync << c.reachable << c.chart << c.kind;
    }
}

TEST_F(UpdateCheck, SiteProbeIsASettingEmptyByDefault) {
    // With the hook cleared, the true at the end can only come from the probe that
    // registerUpdateCheck puts in. It is registered once and follows the file from then on: each
    // later call sees the settings just written.
    shell::shellHooks().Sitio_Disponible = nullptr;
    shell::registerUpdateCheck();
    EXPECT_FALSE(shell::hooks::Sitio_Disponible());
    writeSettings("Sitio: 127.0.0.1:" + QString::number(test::closedPort()) + "\r\n");
    EXPECT_FALSE(shell::hooks::Sitio_Disponible());
    writeSettings("Sitio: 127.0.0.1:" + QString::number(server.port()) + "\r\n");
    EXPECT_TRUE(shell::hooks::Sitio_Disponible());
}

TEST_F(UpdateCheck, ProgressTickStepsByOneAndWrapsAtAHundred) {
    shell::MdiPrincipal& w = load();
    w.Bar->setMaximum(100);
    // 98 goes to 99, and the next step would reach the maximum of 100, so the bar starts again at
    // 0 and is not seen full.
    w.Bar->setValue(98);
    w.t1_Timer();
    EXPECT_EQ(w.Bar->value(), 99);
    w.t1_Timer();
    EXPECT_EQ(w.Bar->value(), 0);
    w.t1_Timer();
    EXPECT_EQ(w.Bar->value(), 1);
}

TEST_F(UpdateCheck, BackgroundStretchesOverTheBoxAndKeepsItsSizeUntilPaintedAgain) {
    shell::MdiPrincipal& w = load();
    // Two columns, left red and right blue, on a box of another shape.
    QImage image(2, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 0, 255));
    w.pic->resize(300, 120);
    w.pic->setPicture(QPixmap::fromImage(image));
    shell::hooks::Pintar_Fondo(w.pic);
    const QImage painted = w.pic->painted().toImage();
    ASSERT_EQ(w.pic->painted().deviceIndependentSize().toSize(), QSize(300, 120));
    const qreal r = w.pic->painted().devicePixelRatio();
    // pixel() counts device pixels, while 5 and 295 are positions in the box, so they are
    // multiplied by the ratio: at a ratio of 2, x = 295 is read at 590. Both points lie far from
    // the middle, where the colours may blend.
    EXPECT_EQ(QColor(painted.pixel(int(5 * r), int(5 * r))).red(), 255);
    EXPECT_EQ(QColor(painted.pixel(int(295 * r), int(115 * r))).blue(), 255);

    // Resizing the box alone paints nothing; the old image stays until Pintar_Fondo is called.
    w.pic->resize(500, 400);
    EXPECT_EQ(w.pic->painted().deviceIndependentSize().toSize(), QSize(300, 120));
    shell::hooks::Pintar_Fondo(w.pic);
    EXPECT_EQ(w.pic->painted().deviceIndependentSize().toSize(), QSize(500, 400));

    // A box without a picture is left as it was.
    w.pic->setPicture(QPixmap());
    shell::hooks::Pintar_Fondo(w.pic);
    EXPECT_TRUE(w.pic->painted().isNull());

    // Icons of the program folder; a missing file gives none.
    EXPECT_TRUE(shell::LoadIcon("no-esta.ico", 16, 16).isNull());
    QImage icon(8, 8, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    // Stops here if the file cannot be saved, as a missing file also gives a null icon and would
    // hide the real cause.
    ASSERT_TRUE(icon.save(m_dir.file("icono.png")));
    EXPECT_FALSE(shell::LoadIcon("icono.png", 16, 16).isNull());
}

// Painted at activation on a 1024 px wide window, then maximised on a 1366
// px screen: the built-in picture still covers the whole area.
TEST_F(UpdateCheck, BackgroundCoversTheWholeAreaAfterTheWindowGrows) {
    shell::MdiPrincipal& w = load();
    w.resize(1024, 768);
    w.show();
    w.Form_Activate();
    QCoreApplication::processEvents();
    ASSERT_FALSE(w.pic->painted().isNull());
    // Grows, shrinks and grows again. Unlike the bare box of the test before, a resized window
    // must also repaint, so no call of Pintar_Fondo stands here.
    for (const QSize size : {QSize(1366, 768), QSize(1024, 768), QSize(1366, 768)}) {
        w.resize(size);
        // Lets the pending resize events arrive before the sizes are compared.
        QCoreApplication::processEvents();
        EXPECT_EQ(w.pic->size(), w.mdi->viewport()->size());
        EXPECT_EQ(w.pic->painted().deviceIndependentSize().toSize(), w.pic->size()) << size.width();
    }
    test::saveShot(&w, "main_background_1366");
}

TEST_F(UpdateCheck, ContextMenuRaisesIds58And506) {
    shell::MdiPrincipal& w = load();
    QMenu* menu = nullptr;
    // The window may own other menus, so this one is found by its title. If none has it, the
    // ASSERT below stops the test before the null pointer is used.
    for (QMenu* m : w.findChildren<QMenu*>())
        if (m->title() == "Context Menu") menu = m;
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Cambiar Fondo");
    EXPECT_EQ(menu->actions()[1]->text(), "Fondo Original");
    QList<int> ids;
    QObject::connect(&w, &shell::MdiPrincipal::commandExecuted, [&](const shell::Command& c) { ids << c.id; });
    messages->pushPath(QString());  // "Cambiar Fondo": the dialog cancelled
    for (QAction* a : menu->actions()) a->trigger();
    // 58 is reported although its dialog was cancelled: the signal tells that the command ran, not
    // that the background changed.
    EXPECT_EQ(ids, QList<int>({58, 506}));
}

TEST_F(UpdateCheck, UpdateNoticesFitOnTheScreen) {
    installers({"VL9.0.0.exe"});
    shell::MdiPrincipal& w = load();
    w.resize(1024, 768);
    // Leaves 40 px free at the bottom of the 768. The two notices are stacked upwards from here,
    // so the second has to fit above the first.
    G().Altura_Popup = 728;
    shell::Buscar_Actualizaciones(w, "Velnor");
    shell::Mostrar_Popup_Backup(w, "Fallo el BackUp de la base");
    for (ui::PopupNotice* p : {w.Popup2, w.Popup}) {
        ASSERT_TRUE(p->isVisible());
        EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(p->geometry())) << p->geometry().x() << "," << p->geometry().y();
    }
    w.show();
    w.Form_Activate();  // the built-in background painted over pic
    EXPECT_EQ(w.pic->painted().deviceIndependentSize().toSize(), w.pic->size());
    test::saveShot(&w, "main_background");
    test::saveShot(w.Popup2, "update_notice");
    test::saveShot(w.Popup, "backup_notice");
}

TEST_F(UpdateCheck, MinuteTickOnAClosedConnectionCountsAndStopsQuietly) {
    conn().execute("update mi_empresa set descauto = -1, minutos = 0");
    shell::MdiPrincipal& w = load();
    // Closed but not reset: the pointer in G() is still set, so a test for null alone would not
    // notice it.
    G().Conexion_Principal->close();
    w.TimeDesc_Timer();
    // The minute is counted although the tick goes no further.
    EXPECT_EQ(G().Minutos_Alarma, 1);
    EXPECT_EQ(alarmPasses, 0);
    EXPECT_TRUE(messages->calls().isEmpty());
}

// Where a text inks when drawn as a notice draws it, at that width and
// without a bottom edge.
QRect inked(const ui::PopupNotice* p, const QString& text, int width) {
    // 400 px wider than the text's rectangle and very tall, so the image itself does not cut off a
    // text that runs over.
    QImage image(width + 400, 3000, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter ends with this block, so the drawing is finished before the pixels are read.
        QPainter painter(&image);
        painter.setFont(p->font());
        painter.setPen(Qt::black);
        QTextOption o(Qt::AlignLeft | Qt::AlignTop);
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // The pair "\r\n" becomes a single line separator, which the layout takes as one line
        // break.
        painter.drawText(QRectF(0, 0, width, image.height()),
                         QString(text).replace("\r\n", QString(QChar::LineSeparator)), o);
    }
    // Starts null and grows by each pixel that is not pure white, so the grey edges of the letters
    // count too. A text that draws nothing leaves it null.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ink |= QRect(x, y, 1, 1);
    return ink;
}

// The backup's notice shows its whole text, also when a failure's reason
// (a long path among it) follows the outcome.
TEST_F(UpdateCheck, BackupNoticeShowsItsWholeText) {
    shell::MdiPrincipal& w = load();
    w.resize(1024, 768);
    const QString path = "/home/administracion/Documentos/Tambos del Sur/La Esperanza de los Arroyos/empresa.mdb";
    const QStringList texts = {
        "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.",
        "Fallo el archivo de BackUp y \r\nla Reparación de la Base de Datos.\r\nLa empresa está abierta en otro puesto: "
        "la PC «administracion-tambo» (proceso 123456). Cierre allí el programa. Si allí el programa ya no está "
        "abierto, cierre el programa en todos los puestos y borre el archivo " +
            QString(path).replace(".mdb", ".ldb") + ".",
        "El archivo de BackUp se \r\nrealizó correctamente, pero \r\nfallo Reparación de la Base de Datos.\r\nNo se pudo "
        "compactar la base de datos (no se puede escribir en /media/respaldos/compartidos: No queda espacio en el "
        "dispositivo): " + path,
    };
    // Six runs on the same popup, each setting the font and Altura_Popup again, so that no run
    // starts where the one before it left off.
    for (int points : {9, 12})
    for (int i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(std::to_string(points) + " points, text " + std::to_string(i));
        QFont font = w.Popup->font();
        font.setPointSize(points);
        w.Popup->setFont(font);
        G().Altura_Popup = 728;
        shell::Mostrar_Popup_Backup(w, texts[i]);
        const ui::PopupNotice* p = w.Popup;
        ASSERT_EQ(p->items().size(), 2);
        // Normalized because a rectangle with swapped corners would have a negative width or
        // height, and both are used as measures below.
        const QRect text = p->items()[0].rect.normalized();
        // The text's rectangle must end at least 8 px before the right edge and 4 px before the
        // bottom.
        EXPECT_TRUE(p->rect().adjusted(0, 0, -8, -4).contains(text)) << text.right() << "," << text.bottom();
        const QRect ink = inked(p, p->items()[0].text, text.width());
        // The ink was measured from 0, 0, so its last row and column compare directly with the
        // rectangle's height and width.
        EXPECT_LE(ink.bottom(), text.height()) << "the text is cut at the bottom";
        EXPECT_LE(ink.right(), text.width()) << "the text is cut at the right";
        EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(p->geometry()));
        // The outcome alone keeps the notice's own size.
        if (i == 0 && points == 9) EXPECT_EQ(p->size(), QSize(290, 120));
        test::saveShot(w.Popup, "backup_notice_" + QString::number(points) + "_" + QString::number(i));
    }
}
