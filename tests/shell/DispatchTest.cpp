/*
 * Checks what the main window's Execute does with a command: which screen it opens, with what
 * owner and properties, and what runs once the screen closes. A test loads a window, registers
 * probe screens through lambdas that write into Made records, executes commands built by hand or
 * taken from the ribbon, then reads the records, the fixture's hook counters and the scripted
 * messages. The records are captured by reference, so each must outlive every Execute that can
 * reach it. kCases holds the expected behaviour per key: one test compares its keys with the
 * dispatch's own list, another runs every row.
 */
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>

#include "MainWindowSupport.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/Modal.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using pellavo::shell::Command;
using pellavo::shell::ShowMode;
using Kind = pellavo::ui::ScriptedMessages::Kind;

namespace {

// A screen that closes itself as soon as it is shown modally.
class Probe : public QDialog {
public:
    explicit Probe(QWidget* owner) : QDialog(owner) {}
    // Read when the probe is shown, so the factory can still change it after construction. Tool
    // windows and modeless screens need false, because the tests inspect them while they are open.
    bool closeOnShow = true;

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // The zero timer puts the reject off until the event loop runs, so the dialog is not
        // hidden in the middle of its own show. With this as context, the call is dropped if the
        // probe is deleted first.
        if (closeOnShow) QTimer::singleShot(0, this, &QDialog::reject);
    }
};

// Filled in three stages: the factory sets count, owner and screen, the before callback copies the
// properties and globals, and the after callback counts closings.
struct Made {
    int count = 0;
    QWidget* owner = nullptr;
    // Turns null when the widget is destroyed, which lets a test tell an unloaded screen from one
    // that is merely hidden.
    QPointer<QWidget> screen;
    // Both stay invalid when the dispatch sets no such property, since QObject::property returns
    // an invalid QVariant for an unknown name.
    QVariant accion, opcion;
    QString catalogoAtShow;
    bool proyeccionAtShow = false;
    bool modalWhileShown = false;
    int afterCalls = 0;
};

// Registers a probe screen under the key and records what the dispatch did.
void registerProbe(const QString& key, Made& made, bool closeOnShow = true) {
    shell::ScreenRegistration r;
    // made is captured by reference and closeOnShow by value: the flag is a parameter and is gone
    // once registerProbe returns, while the factory runs later, inside Execute.
    r.factory = [&made, closeOnShow](QWidget* owner) {
        ++made.count;
        made.owner = owner;
        auto* p = new Probe(owner);
        p->closeOnShow = closeOnShow;
        made.screen = p;
        return p;
    };
    // Takes its copies before the screen is shown, so the dispatch must have set the properties
    // and globals by then. Reading them after Execute would miss values that are put back on
    // closing.
    r.before = [&made](QWidget* screen) {
        made.accion = screen->property("Accion");
        made.opcion = screen->property("Opcion");
        made.catalogoAtShow = G().Tabla_Catalogo;
        made.proyeccionAtShow = G().Proyeccion_En_Pantalla;
    };
    r.after = [&made](QWidget*) {
        ++made.afterCalls;
    };
    shell::registerScreen(key, r);
}

Command keyed(const QString& key) {
    Command c;
    c.id = 901;  // an id with no command of its own
    c.key = key;
    c.caption = key;
    return c;
}

// Every keyed row of the dispatch and what must happen around its screen.
struct KeyCase {
    const char* key;
    ShowMode how;
    // For a null row the test expects its own marker text "sin tocar" to be still there.
    const char* catalogo;  // Tabla_Catalogo while shown; null: untouched
    // 0 cannot stand for "no property", because creback expects a real 0 and recback a 1.
    int accion;            // -1: no property
    const char* opcion;
    int alarms;       // alarm passes after it closes
    bool statusBar;   // status bar rebuilt after it closes
    bool proyeccion;  // Proyeccion_En_Pantalla on while shown
};

// Example: "suce" opens modally with the main window as owner, leaves Tabla_Catalogo alone, sets
// neither property, and after closing brings one alarm pass and a rebuilt status bar. A key added
// to the dispatch needs a row here, or the coverage test below fails.
const KeyCase kCases[] = {
    {"carali", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"caralicon", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"prelec", ShowMode::ToolWindow, nullptr, -1, nullptr, 0, false, false},
    {"diet", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"hispre", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"hac", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"mixers", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"categorias", ShowMode::Modal, "categorias_Hacienda", -1, nullptr, 0, false, false},
    {"turnos", ShowMode::Modal, "turnos", -1, nullptr, 0, false, false},
    {"escenarios", ShowMode::Modal, "escenarios", -1, nullptr, 0, false, false},
    {"actividades", ShowMode::Modal, "actividad", -1, nullptr, 0, false, false},
    {"corrales", ShowMode::Modal, "Corral", -1, nullptr, 0, false, false},
    {"sobrantes", ShowMode::Modal, "", -1, nullptr, 0, false, false},
    {"lec", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"pres", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"suce", ShowMode::Modal, nullptr, -1, nullptr, 1, true, false},
    {"consprop", ShowMode::Modal, nullptr, -1, nullptr, 1, true, false},
    {"bonop", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"comppres", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"vifal", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"grafhor", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"prescripciones", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"compra", ShowMode::Modal, nullptr, -1, "Compra", 1, false, false},
    {"recuento", ShowMode::Modal, nullptr, -1, "Recuento", 1, false, false},
    {"produccion", ShowMode::Modal, nullptr, -1, "Produccion", 1, false, false},
    {"merma", ShowMode::ModalNoOwner, nullptr, -1, nullptr, 1, false, false},
    {"consmov", ShowMode::Modal, nullptr, -1, nullptr, 1, false, false},
    {"proy", ShowMode::ModalNoOwner, nullptr, -1, nullptr, 0, false, true},
    {"egxali", ShowMode::Modal, nullptr, -1, nullptr, 0, true, false},
    {"coxcor", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"cabprod", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"creus", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"creper", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"creback", ShowMode::Modal, nullptr, 0, nullptr, 0, false, false},
    {"recback", ShowMode::Modal, nullptr, 1, nullptr, 0, false, false},
    {"reportd", ShowMode::Modal, nullptr, -1, nullptr, 0, false, false},
    {"reportes", ShowMode::Modeless, nullptr, -1, nullptr, 0, false, false},
};

// Adds nothing to the fixture except a suite name of its own.
class Dispatch : public test::MainWindowTest {};

}  // namespace

TEST_F(Dispatch, CasesCoverEveryKeyOfTheTable) {
    QStringList keys;
    for (const KeyCase& c : kCases) keys << QString::fromLatin1(c.key);
    // Changing the user goes through a login hook and not a registered screen, so "cu" has no row
    // in kCases and is added by hand.
    keys << "cu";
    QStringList table = shell::dispatchKeys();
    // Sorting makes the order of the two tables irrelevant. A key listed twice on one side only
    // still fails, because lists are compared and not sets.
    keys.sort();
    table.sort();
    EXPECT_EQ(keys, table);
}

// Runs each row twice with the same command: first with no screen registered, then with a probe
// under the row's key.
TEST_F(Dispatch, EveryKeyOpensItsScreenOrSaysItIsNotAvailable) {
    shell::MdiPrincipal& w = load();
    for (const KeyCase& c : kCases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        // Messages and counters add up over the whole test, so each row has to start from zero.
        messages->clear();
        alarmPasses = 0;
        w.T2->stop();  // its tick refreshes the status bar too
        G().Tabla_Catalogo = "sin tocar";
        G().Proyeccion_En_Pantalla = false;
        Command command = keyed(key.toUpper());  // keys compare in lower case
        if (key == "reportes") {
            // Built without a key, so the probe registered under "reportes" can be reached only
            // through the parameter.
            command = Command{};
            command.id = 5;  // the parameter wins over the id
            command.parameter = "Reportes";
            command.caption = "Mi Reporte";
        }

        // Not built yet: the information box, nothing else.
        w.Execute(command);
        // Fatal on purpose: the next lines index the first call, which must exist.
        ASSERT_EQ(messages->calls().size(), 1);
        EXPECT_EQ(messages->calls()[0].text, "Pantalla no disponible en esta versión");
        EXPECT_EQ(messages->calls()[0].title, "Velnor");
        EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Information);
        EXPECT_EQ(alarmPasses, 0);
        EXPECT_EQ(G().Tabla_Catalogo, "sin tocar");

        // Registered: its screen, shown as the table says.
        Made made;
        const bool modal = c.how == ShowMode::Modal || c.how == ShowMode::ModalNoOwner;
        // A modal probe has to close itself, or Execute would wait for it without end. The other
        // two kinds stay open for the checks further down.
        registerProbe(key, made, modal);
        messages->clear();
        G().Conexion_Principal->execute("delete from lectura_viajes");
        // Written directly to the database, so the panel can show 09/01/2023 only if Execute
        // itself rebuilds the status bar.
        G().Conexion_Principal->execute("insert into lectura_viajes (id, fecha) values (1, '2023-01-09')");
        w.Execute(command);
        EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join("|").toStdString();
        EXPECT_EQ(made.count, 1);
        // The factory receives the main window as owner for Modal and Modeless, and null for
        // ModalNoOwner and ToolWindow.
        const bool owned = c.how == ShowMode::Modal || c.how == ShowMode::Modeless;
        EXPECT_EQ(made.owner, owned ? static_cast<QWidget*>(&w) : nullptr);
        EXPECT_EQ(made.catalogoAtShow, c.catalogo ? QString::fromLatin1(c.catalogo) : QString("sin tocar"));
        // QVariant(0) and an invalid QVariant are different values, so this tells creback's 0 from
        // a property that was not set.
        EXPECT_EQ(made.accion, c.accion >= 0 ? QVariant(c.accion) : QVariant());
        EXPECT_EQ(made.opcion, c.opcion ? QVariant(QString::fromLatin1(c.opcion)) : QVariant());
        EXPECT_EQ(made.proyeccionAtShow, c.proyeccion);
        EXPECT_EQ(alarmPasses, c.alarms);
        // The timer was stopped at the top of the row, so an active one was started by Execute; of
        // all rows only egxali does that.
        EXPECT_EQ(w.T2->isActive(), key == "egxali");
        EXPECT_EQ(w.PanelDatos->text() == "Datos reales actualizados al 09/01/2023", c.statusBar);
        w.Cargar_Barra_Estado();  // back to a known text
        // With the row deleted and the bar rebuilt, the next key starts without the date text that
        // its statusBar check looks for.
        G().Conexion_Principal->execute("delete from lectura_viajes");
        w.Cargar_Barra_Estado();
        if (modal) {
            EXPECT_EQ(made.afterCalls, 1);
            // No events are processed between Execute and this check, so the screen must already
            // be destroyed when Execute returns.
            EXPECT_TRUE(made.screen.isNull()) << "a closed modal screen is unloaded";
        } else {
            ASSERT_FALSE(made.screen.isNull());
            EXPECT_FALSE(made.screen->isHidden());
            if (c.how == ShowMode::Modeless) {
                // A modeless screen is placed in the MDI area, so its direct parent is the
                // subwindow that wraps it.
                EXPECT_NE(qobject_cast<QMdiSubWindow*>(made.screen->parentWidget()), nullptr);
                EXPECT_EQ(made.screen->windowTitle(), "Mi Reporte");
            }
            made.screen->close();
            QCoreApplication::processEvents();
            // A plain processEvents() does not carry out deleteLater() requests made at this
            // level, so the DeferredDelete events are sent explicitly before the pointer is
            // checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(made.screen.isNull());
        }
    }
}

TEST_F(Dispatch, CommandIdsComeBeforeKeysExceptWhereTheEntryHasAKey) {
    shell::MdiPrincipal& w = load();
    Made user, feeds, options, designer, mixers;
    registerProbe("carali", feeds);
    shell::ScreenRegistration r;
    // Ids 5, 508 and 510 each get a factory with its own counter, so a command sent to the wrong
    // screen shows up as a wrong count.
    for (auto [id, target] : {std::pair{5, &user}, std::pair{508, &options}, std::pair{510, &mixers}}) {
        Made* made = target;  // a lambda may not capture a structured binding (clang)
        r.factory = [made](QWidget* owner) {
            ++made->count;
            return new Probe(owner);
        };
        shell::registerScreen(id, r);
    }

    Command c;
    c.id = 5;
    w.Execute(c);  // no key: the user's own data
    EXPECT_EQ(user.count, 1);
    c.key = "carali";
    w.Execute(c);  // with a key: dispatched by the key
    // Still 1: id 5 with a key went to the screen for "carali" and did not open the user's own
    // data again.
    EXPECT_EQ(user.count, 1);
    EXPECT_EQ(feeds.count, 1);

    c = Command{};
    c.id = 510;
    c.key = "carali";  // 510 is taken whatever the key
    w.Execute(c);
    EXPECT_EQ(mixers.count, 1);
    EXPECT_EQ(feeds.count, 1);

    // 508: timers as the settings now say, alarm pass, score panel, T2.
    G().Descarga_Automatica = true;
    G().Mostrar_Puntaje_Operarios = true;
    // Any value but 0 would do: the 0 expected after Execute must come from the command.
    G().Minutos_Alarma = 9;
    w.T2->stop();
    c = Command{};
    c.id = 508;
    w.Execute(c);
    EXPECT_EQ(options.count, 1);
    EXPECT_EQ(G().Minutos_Alarma, 0);
    EXPECT_TRUE(w.TimeDesc->isActive());
    // Counted since the start of the test, so this also shows that the commands for 5, "carali"
    // and 510 ran no alarm pass.
    EXPECT_EQ(alarmPasses, 1);
    EXPECT_EQ(scorePanels, 1);
    EXPECT_TRUE(w.T2->isActive());
    G().Descarga_Automatica = false;
    // The same 508 command with the automatic download off: the minute timer must stop and this
    // counter go back to 0.
    G().Minutos_Descarga = 5;
    w.Execute(c);
    EXPECT_FALSE(w.TimeDesc->isActive());
    EXPECT_EQ(G().Minutos_Descarga, 0);

    // 509: the ribbon is rebuilt after the designer closes.
    r.factory = [&designer](QWidget* owner) {
        ++designer.count;
        return new Probe(owner);
    };
    r.after = [](QWidget*) {
        // Runs when the designer has closed and before the ribbon is rebuilt. The button "Nuevo"
        // can therefore exist only if the rebuild reads the reports table after this callback.
        G().Conexion_Principal->execute("create table if not exists reportes (Id integer primary key, Nombre text, Icono text, Hijo integer)");
        G().Conexion_Principal->execute("insert into reportes values (1, 'Nuevo', '3', null)");
    };
    shell::registerScreen(509, r);
    c.id = 509;
    w.Execute(c);
    EXPECT_EQ(designer.count, 1);
    ASSERT_NE(action("Nuevo"), nullptr);
    // A report whose picture is a fixed command id still opens the report.
    Made report;
    registerProbe("reportes", report, false);
    // The report's picture number is 3, which as a bare command id means the backup. The command's
    // parameter has to win, so the probe opens and no message appears.
    w.Execute(w.CommandBars->command(action("Nuevo")));
    EXPECT_EQ(report.count, 1);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join("|").toStdString();
}

TEST_F(Dispatch, ThemesBackupAndUnknownCommands) {
    shell::MdiPrincipal& w = load();
    // Indexed by id - 500: 500 gives 1, 501 gives 0, and both 504 and 505 give 4.
    const int expected[] = {1, 0, 2, 3, 4, 4};
    for (int id = 500; id <= 505; ++id) {
        Command c;
        c.id = id;
        w.Execute(c);
        EXPECT_EQ(G().Colores_Tema, expected[id - 500]) << id;
    }
    // The file does not hold the same number as Colores_Tema: after 505 the global is 4 and the
    // file "0", and after 501 below they are 0 and "2".
    EXPECT_EQ(m_dir.read("Colores.txt"), "0");
    Command c;
    c.id = 501;
    w.Execute(c);
    EXPECT_EQ(m_dir.read("Colores.txt"), "2");

    int backups = 0;
    // With this hook set, id 3 calls it and shows no box.
    shell::shellHooks().Realizar_Backup = [&] { ++backups; };
    c.id = 3;
    w.Execute(c);
    EXPECT_EQ(backups, 1);

    // A key the table does not know, with no screen: not available.
    w.Execute(keyed("inexistente"));
    // Exactly one message in the whole test, so the theme and backup commands before it showed
    // none.
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text, "Pantalla no disponible en esta versión");

    // The ribbon's controls reach the dispatch.
    Made feeds;
    registerProbe("carali", feeds);
    action("Alimentos")->trigger();
    // The ribbon passes a triggered command on from the event loop, so Execute has not run until
    // events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(feeds.count, 1);
}

TEST_F(Dispatch, BackupCommandsWithoutBackupsSayNotAvailableAndClaimNothing) {
    shell::MdiPrincipal& w = load();
    G().Resultado_Backup.clear();
    Command c;
    c.id = 3;  // "Realizar Backup"
    c.caption = "Realizar Backup";
    w.Execute(c);
    w.Execute(w.CommandBars->command(action("Crear Backup")));
    w.Execute(w.CommandBars->command(action("Recuperar Backup")));
    // One box for each of the three commands, and no other message in between.
    EXPECT_EQ(messages->messageTexts(), QStringList(3, "Pantalla no disponible en esta versión"));
    EXPECT_EQ(G().Resultado_Backup, "");
}

TEST_F(Dispatch, ScreenAlreadyShownGivesTheUsualError) {
    shell::MdiPrincipal& w = load();
    // Child of the window but on the stack: it is destroyed at the end of the test, before
    // TearDown deletes the window, and so leaves its parent in time. The dispatch must not delete
    // it either.
    Probe shared(&w);
    // Marks the probe as already up modally, so that showing it again raises error 400.
    ui::ModalScope up(&shared);
    shell::ScreenRegistration r;
    r.factory = [&](QWidget*) { return &shared; };
    r.shared = true;
    shell::registerScreen("diet", r);
    w.Execute(keyed("diet"));
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_TRUE(messages->calls()[0].text.startsWith("Error 400 ("));
    EXPECT_TRUE(messages->calls()[0].text.endsWith("en procedimiento CommandBars_Execute de Formulario MdiPrincipal"));
}

TEST_F(Dispatch, LeavingBackupModeReconnectsToTheCompanyDatabase) {
    const QString archive = m_dir.file("Base_2020_hasta_2021.mdb");
    ASSERT_TRUE(QFile::copy(m_path, archive));
    G().Conexion_Principal->close();
    // The window must load on the archive, so the connection is swapped before load(). Ruta_Base
    // still names the company file, the place the button has to return to.
    G().Conexion_Principal = db::openSqlite(archive);
    G().Ruta_Base_Temporal = archive;
    shell::MdiPrincipal& w = load();
    // Set after load(), because loading reads the settings from the database.
    G().Mostrar_Puntaje_Operarios = true;
    EXPECT_FALSE(w.MessageBar->isHidden());
    EXPECT_EQ(w.LblMensaje->text(), "Base de Datos: " + archive);
    EXPECT_EQ(w.CmdSalirBackup->text(), "Salir del Backup");
    EXPECT_EQ(w.CmdSalirBackup->toolTip(), "Vuelve a la base de datos convencional");

    // The company database is told apart by a row only it has.
    db::openSqlite(m_path)->execute("update mi_empresa set denominacion = 'La Real'");
    // Loading may already have run some of these hooks; zeroed here, the counts below belong to
    // the click alone.
    scorePanels = alarmPasses = comparisonCharts = 0;
    w.CmdSalirBackup->click();
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].text, "Ahora esta conectado a: \r\n" + m_path);
    EXPECT_EQ(messages->calls()[0].icon, ui::Icon::Information);
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_TRUE(G().Ruta_Base_Temporal.isEmpty());
    EXPECT_TRUE(w.MessageBar->isHidden());
    EXPECT_EQ(G().Conexion_Principal->scalar("select denominacion from mi_empresa").toString(), "La Real");
    EXPECT_EQ(alarmPasses, 1);
    EXPECT_EQ(comparisonCharts, 1);
    EXPECT_EQ(scorePanels, 1);
}

TEST_F(Dispatch, RestrictedProfileIsRefusedByKeyAndIdAndAllowedOtherwise) {
    // Looks up an entry's number by its caption, so the test does not depend on how the menu rows
    // are numbered.
    const auto entry = [&](const char* caption) {
        return conn().scalar("select clave from detalle_menue where nombre = ?", {QString::fromLatin1(caption)});
    };
    const QVariant azul = conn().scalar("select id_submenu from submenu where nombre = 'Azul'");
    conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
    // A 0 in the last column restricts the entry itself. A sub-entry's id there restricts only
    // that one, which is why Azul is refused below while Plateado stays enabled.
    conn().execute("insert into DetallePerfil values (2, ?, 0)", {entry("Usuarios")});      // key "creus"
    conn().execute("insert into DetallePerfil values (2, ?, 0)", {entry("Mis Datos")});     // id 5
    conn().execute("insert into DetallePerfil values (2, ?, ?)", {entry("Temas"), azul});  // id 500
    G().Perfil_Usuario = 2;
    // No theme command in these tests yields 7, so finding it unchanged later proves the refused
    // theme was not applied.
    G().Colores_Tema = 7;
    shell::MdiPrincipal& w = load();
    Made users, own, profiles;
    registerProbe("creus", users);
    registerProbe("creper", profiles);
    shell::ScreenRegistration r;
    r.factory = [&own](QWidget* owner) {
        ++own.count;
        return new Probe(owner);
    };
    shell::registerScreen(5, r);

    Command byId;
    byId.id = 5;
    Command theme;
    theme.id = 500;
    // The upper-case key shows that the access check, like the dispatch, ignores case.
    for (const Command& c : {keyed("CREUS"), byId, theme}) {
        messages->clear();
        w.Execute(c);
        ASSERT_EQ(messages->calls().size(), 1) << c.key.toStdString() << c.id;
        EXPECT_EQ(messages->calls()[0].text, "No tiene acceso a este proceso");
    }
    EXPECT_EQ(users.count, 0);
    EXPECT_EQ(own.count, 0);
    EXPECT_EQ(G().Colores_Tema, 7);
    // The ribbon greys the same entries.
    EXPECT_FALSE(action("Usuarios")->isEnabled());
    EXPECT_FALSE(action("Mis Datos")->isEnabled());
    EXPECT_FALSE(action("Azul")->isEnabled());
    EXPECT_TRUE(action("Plateado")->isEnabled());

    // What the profile does not restrict still opens; another profile is
    // not restricted by these rows.
    messages->clear();
    w.Execute(keyed("creper"));
    theme.id = 501;
    w.Execute(theme);
    EXPECT_EQ(profiles.count, 1);
    EXPECT_EQ(G().Colores_Tema, 0);
    // Only the global changes and the window is not loaded again, so Execute has to check the
    // current profile on each call.
    G().Perfil_Usuario = 1;
    w.Execute(keyed("creus"));
    w.Execute(byId);
    EXPECT_EQ(users.count, 1);
    EXPECT_EQ(own.count, 1);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join("|").toStdString();
}
