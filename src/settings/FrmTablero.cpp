/*
 * Builds the options dialog with its six tab pages, fills it from the company database and saves
 * it back as one OptionsForm. The constructor only creates and wires the widgets, so Form_Load
 * must run before the boxes show stored values. From there data goes through loadOptionsForm into
 * setForm, and on Grabar from form() into saveOptionsForm, whose outcome decides whether the
 * dialog closes. The small _Click methods keep groups and box colours in step with their ticks and
 * options, for the user's clicks and for setForm alike. Remote tests, the cloud purge and the
 * archiving are reached through callbacks in tableroHooks(), and the first two get their
 * connection data from remoteBoxes.
 */
#include "settings/FrmTablero.h"
#include "settings/SpaceRelease.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/services/DownloadPage.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Messages.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "core/ui/FormKit.h"
#include "settings/CompanySettings.h"

namespace pellavo::settings {

namespace {

// Serves both as the dialog's object name and as the screen name handed to showError.
const QString kScreen = QStringLiteral("FrmTablero");
// Background of the backup and ODBC boxes while they are switched off; the stock and score boxes
// take kSilver instead.
const QColor kSwitchedOff(0xE0, 0xE0, 0xE0);
const QColor kSilver(0xC0, 0xC0, 0xC0);

// The object name is more than a label: boxNamed looks a box up by it when a save is refused, so
// it has to stay equal to the name the save reports. A width of 0 leaves the box free to stretch
// with its layout.
QLineEdit* box(QWidget* parent, const char* name, int width = 0) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (width) e->setFixedWidth(width);
    return e;
}
QCheckBox* tick(QWidget* parent, const char* name, const QString& caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}
// Radio buttons exclude each other within one parent, so the parent passed here decides which
// options form a pair. Two pairs under the same parent would become one group of four with a
// single choice.
QRadioButton* option(QWidget* parent, const char* name, const QString& caption) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QString::fromLatin1(name));
    return o;
}
// A tab page holding one group box at its top; returns the group box.
QGroupBox* paginaDeGrupo(QTabWidget* tabs, const QString& pestana, const QString& titulo, const char* nombre) {
    // The page starts without a parent and is handed to the tab widget by addTab below, which then
    // owns it and the group box inside it.
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* g = ui::nombrado(new QGroupBox(titulo, page), nombre);
    v->addWidget(g);
    // Takes up the spare height, so the group box stays at the top instead of growing with the
    // page.
    v->addStretch();
    tabs->addTab(page, pestana);
    return g;
}
QLabel* label(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

// A small colour square beside a threshold or score box.
QLabel* swatch(QWidget* parent, const QColor& c) {
    auto* l = new QLabel(parent);
    l->setFixedSize(14, 14);
    // A label does not fill its own background by default; without this the Window colour set
    // below would not be seen.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
    return l;
}

// Starts from the palette the box has now and changes the background for the enabled and disabled
// states together, so a box can be painted before or after its group is switched. Colours set by
// an earlier call stay until they are overwritten or paintDefault drops them.
void paint(QLineEdit* e, const QColor& c) {
    QPalette p = e->palette();
    p.setColor(QPalette::Base, c);
    // A switched-off box still shows its value.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x50, 0x50, 0x50));
    e->setPalette(p);
}
// An empty palette removes the box's own colours, and it takes those of its parent and the
// application again.
void paintDefault(QLineEdit* e) { e->setPalette(QPalette()); }

// The common answer of the buttons whose callback in tableroHooks() has not been set.
void showNotAvailable(QWidget* owner) {
    ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, owner);
}

}  // namespace

// One set of callbacks for the whole program, created at the first call and returned by reference
// so that other code can fill it in. The dialog tests a callback at the moment it needs it, so one
// may be set after the dialog was built. Buttons with an unset callback show a message, while an
// unset cargarLiberaciones is passed over in silence.
TableroHooks& tableroHooks() {
    static TableroHooks hooks;
    return hooks;
}

// Creates the widgets page by page, sets the state they have before a load, and connects them
// last, when every pointer the handlers use is set. Nothing is read from the database here.
// Widgets are children of the dialog or of its pages, so Qt deletes them with it.
FrmTablero::FrmTablero(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Tablero de Control"));
    // Setting the flags outright replaces the default set: the window gets a title and a close
    // button, and on Windows a thin frame of fixed size.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(QFont(QStringLiteral("Palatino Linotype"), 9));
    resize(960, 500);

    auto* root = new QVBoxLayout(this);
    TabControl1 = new QTabWidget(this);
    TabControl1->setObjectName(QStringLiteral("TabControl1"));
    // The stretch of 1 gives extra height to the tabs; the button row added at the end keeps its
    // own.
    root->addWidget(TabControl1, 1);

    // 1 Datos de mi empresa
    {
        auto* g = paginaDeGrupo(TabControl1, QStringLiteral("Datos de mi empresa"), QStringLiteral("Datos de Mi Empresa"), "GroupBox1");
        auto* grid = new QGridLayout(g);
        // Qt's Tab key follows the order in which widgets are created unless told otherwise, so
        // moving these lines changes how the user steps through the boxes.
        TxtDen = box(g, "TxtDen");
        TxtDir = box(g, "TxtDir");
        TxtTel = box(g, "TxtTel");
        txtMail = box(g, "txtMail");
        const QList<QPair<QString, QLineEdit*>> rows = {{QStringLiteral("Denominación:"), TxtDen},
                                                       {QStringLiteral("Dirección:"), TxtDir},
                                                       {QStringLiteral("Teléfono:"), TxtTel},
                                                       {QStringLiteral("e-m@il:"), txtMail}};
        for (int i = 0; i < rows.size(); ++i) {
            grid->addWidget(label(g, rows[i].first), i, 0);
            grid->addWidget(rows[i].second, i, 1);
        }
    }

    // 2 Control de Stock y Precios
    {
        auto* g = paginaDeGrupo(TabControl1, QStringLiteral("Control de Stock y Precios"), QStringLiteral("Control de Stock y Precios"), "GroupBox2");
        auto* gv = new QVBoxLayout(g);
        chfIFO = tick(g, "chfIFO", QStringLiteral("Utilizar metodo FIFO para actualizar precios de Alimentos"));
        // A child of the outer group, not of FrStk: ChStk_Click disables FrStk with all it holds,
        // and a tick inside it could then not be clicked to switch it on again.
        ChStk = tick(g, "ChStk", QStringLiteral("Utilizar valores predeterminados en alarma de stock"));
        gv->addWidget(chfIFO);
        gv->addWidget(ChStk);
        FrStk = new QGroupBox(QStringLiteral("Expresado en dias"), g);
        FrStk->setObjectName(QStringLiteral("FrStk"));
        auto* grid = new QGridLayout(FrStk);
        TxtSinST = box(FrStk, "TxtSinST", 80);
        TxtSTMBajo = box(FrStk, "TxtSTMBajo", 80);
        TxtSTBajo = box(FrStk, "TxtSTBajo", 80);
        TxtSTOK = box(FrStk, "TxtSTOK", 80);
        // Ties each threshold to its caption and colour in one row, so the three cannot drift
        // apart when a row is added or moved.
        const QList<std::tuple<QString, QLineEdit*, QColor>> rows = {
            {QStringLiteral("Sin Stock:"), TxtSinST, Qt::red},
            {QStringLiteral("Stock Muy Bajo:"), TxtSTMBajo, QColor(255, 128, 0)},
            {QStringLiteral("Stock Bajo:"), TxtSTBajo, Qt::yellow},
            {QStringLiteral("Stock Ok:"), TxtSTOK, Qt::green}};
        for (int i = 0; i < rows.size(); ++i) {
            grid->addWidget(label(FrStk, std::get<0>(rows[i])), i, 0);
            grid->addWidget(std::get<1>(rows[i]), i, 1);
            grid->addWidget(swatch(FrStk, std::get<2>(rows[i])), i, 2);
        }
        // Column 3 holds nothing and takes the spare width, which keeps the swatches right beside
        // their boxes.
        grid->setColumnStretch(3, 1);
        gv->addWidget(FrStk);
    }

    // 3 Uso y control de la informacion
    {
        auto* g = paginaDeGrupo(TabControl1, QStringLiteral("Uso y control de la informacion"), QStringLiteral("Uso y control de la Informacion"), "GroupBox8");
        auto* gv = new QVBoxLayout(g);
        ChDiet = tick(g, "ChDiet", QStringLiteral("Actualiza lectura de comederos al cambiar valores de la dieta"));
        ChNorod = tick(g, "ChNorod", QStringLiteral("No Informar de Rodeos excluidos en la ronda de descarga"));
        ChProd = tick(g, "ChProd", QStringLiteral("Sincronizar Produccion Lactea Automaticamente"));
        ChImp = tick(g, "ChImp", QStringLiteral("Impedir la opcion de forzar apertura en dropbox o google drive"));
        ChActCabNub =
            tick(g, "ChActCabNub", QStringLiteral("Actualizar cabezas de rodeos al descargar datos de la nube"));
        ChActCabDel =
            tick(g, "ChActCabDel", QStringLiteral("Actualizar cabezas de rodeos al leer datos de Dairycom o Delpro"));
        for (QCheckBox* c : {ChDiet, ChNorod, ChProd, ChImp, ChActCabNub, ChActCabDel}) gv->addWidget(c);
        auto* mig = new QGroupBox(QStringLiteral("Direccion para Migrar a Velnor Web"), g);
        auto* mh = new QHBoxLayout(mig);
        TxtMigracion = box(mig, "TxtMigracion");
        // Tests the address in TxtMigracion, but with the database name, user and password typed
        // on the "Datos Remotos" page; see PushButton2_Click.
        PushButton2 = ui::boton(mig, "PushButton2", QStringLiteral("Probar"));
        mh->addWidget(label(mig, QStringLiteral("Servidor:")));
        mh->addWidget(TxtMigracion, 1);
        mh->addWidget(PushButton2);
        gv->addWidget(mig);
        CmdPur = ui::boton(g, "CmdPur", QStringLiteral("Purgar Nube"));
        auto* ph = new QHBoxLayout;
        ph->addWidget(CmdPur);
        ph->addStretch();
        gv->addLayout(ph);
    }

    // 4 Backup
    {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        const QString caption = QStringLiteral("Realizar backup cada ... Dias / Ruta");
        // Placed on the page and outside GroupBox5, because ChBack_Click disables that whole group
        // and the tick has to stay usable to enable it again.
        ChBack = tick(page, "ChBack", caption);
        v->addWidget(ChBack);
        GroupBox5 = new QGroupBox(page);
        GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
        auto* grid = new QGridLayout(GroupBox5);
        TxtDias = box(GroupBox5, "TxtDias", 60);
        TxtRuta = box(GroupBox5, "TxtRuta");
        cmdExaminarBackUp = ui::boton(GroupBox5, "cmdExaminarBackUp", QStringLiteral(". . ."));
        cmdExaminarBackUp->setFixedWidth(48);
        ChRep = tick(GroupBox5, "ChRep", QStringLiteral("No realizar la reparacion de la base de datos"));
        grid->addWidget(label(GroupBox5, QStringLiteral("Dias:")), 0, 0);
        grid->addWidget(label(GroupBox5, QStringLiteral("Ruta del Backup:")), 0, 1);
        grid->addWidget(TxtDias, 1, 0);
        grid->addWidget(TxtRuta, 1, 1);
        grid->addWidget(cmdExaminarBackUp, 1, 2);
        grid->addWidget(ChRep, 2, 0, 1, 3);
        grid->setColumnStretch(1, 1);
        v->addWidget(GroupBox5);

        auto* bottom = new QHBoxLayout;
        // The two archive groups are outside GroupBox5 too. They depend on the connection type,
        // checked in Form_Load, and not on whether the periodic backup is ticked.
        auto* g11 = new QGroupBox(QStringLiteral("Archivar registros por fecha para liberar espacio "), page);
        g11->setObjectName(QStringLiteral("GroupBox11"));
        auto* g11v = new QVBoxLayout(g11);
        auto* note = label(g11, QStringLiteral(
                                    "Seleccione una fecha desde cuando desea contener registros en la base de datos. "
                                    "Por consiguiente, se hará una copia de la base de datos actual con todos los "
                                    "registros contenidos hasta hoy."));
        note->setWordWrap(true);
        g11v->addWidget(note);
        auto* dh = new QHBoxLayout;
        DtHasta = new ui::DatePicker(g11);
        DtHasta->setObjectName(QStringLiteral("DtHasta"));
        DtHasta->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        CmdProceder = ui::boton(g11, "CmdProceder", QStringLiteral("Proceder"));
        dh->addWidget(label(g11, QStringLiteral("Fecha Desde:")));
        dh->addWidget(DtHasta);
        dh->addWidget(CmdProceder);
        dh->addStretch();
        g11v->addLayout(dh);
        g11v->addStretch();
        bottom->addWidget(g11, 1);
        auto* g12 = new QGroupBox(QStringLiteral("Bases de Datos Archivadas"), page);
        g12->setObjectName(QStringLiteral("GroupBox12"));
        auto* g12v = new QVBoxLayout(g12);
        ReportBkp = new ui::ReportGrid(g12);
        ReportBkp->setObjectName(QStringLiteral("ReportBkp"));
        g12v->addWidget(ReportBkp);
        bottom->addWidget(g12, 1);
        v->addLayout(bottom, 1);
        TabControl1->addTab(page, QStringLiteral("Backup"));
    }

    // 5 Puntaje y Alarmas
    {
        auto* page = new QWidget;
        auto* h = new QHBoxLayout(page);
        auto* g4 = new QGroupBox(QStringLiteral("Puntaje de Operarios"), page);
        g4->setObjectName(QStringLiteral("GroupBox4"));
        auto* g4v = new QVBoxLayout(g4);
        ChPunt1 = tick(g4, "ChPunt1", QStringLiteral("En Base a los Horarios"));
        ChPunt2 = tick(g4, "ChPunt2", QStringLiteral("En Base a los kilos descargados"));
        g4v->addWidget(ChPunt1);
        g4v->addWidget(ChPunt2);
        g4v->addStretch();
        h->addWidget(g4);

        auto* g3 = new QGroupBox(QStringLiteral("Alarmas en Menu Principal"), page);
        g3->setObjectName(QStringLiteral("GroupBox3"));
        auto* g3v = new QVBoxLayout(g3);
        CHAlaStk = tick(g3, "CHAlaStk", QStringLiteral("Mostrar Alarma de Stock"));
        g3v->addWidget(CHAlaStk);
        // A group of its own for each pair of options: OPTALAR and OPTALAP here, OptPCD and OptPC
        // in GroupBox13. Under the one parent g3 the four would exclude each other.
        auto* g14 = new QGroupBox(g3);
        g14->setObjectName(QStringLiteral("GroupBox14"));
        auto* g14h = new QHBoxLayout(g14);
        OPTALAR = option(g14, "OPTALAR", QStringLiteral("En base a lo real suministrado"));
        OPTALAP = option(g14, "OPTALAP", QStringLiteral("En base a la Prescripcion"));
        g14h->addWidget(OPTALAR);
        g14h->addWidget(OPTALAP);
        g3v->addWidget(g14);
        // Governs FrPunt and the two options of GroupBox13 through ChSuc_Click, so it sits outside
        // both.
        ChSuc = tick(g3, "ChSuc", QStringLiteral("Mostrar Alarma de Sucesos"));
        g3v->addWidget(ChSuc);
        auto* g13 = new QGroupBox(g3);
        g13->setObjectName(QStringLiteral("GroupBox13"));
        auto* g13h = new QHBoxLayout(g13);
        OptPCD = option(g13, "OptPCD", QStringLiteral("Prescripto / Carga / Descarga"));
        OptPC = option(g13, "OptPC", QStringLiteral("Prescripto / Carga (Recetas)"));
        g13h->addWidget(OptPCD);
        g13h->addWidget(OptPC);
        g3v->addWidget(g13);
        ChOpe = tick(g3, "ChOpe", QStringLiteral("Mostrar Puntaje de Operarios"));
        g3v->addWidget(ChOpe);
        FrPunt = new QGroupBox(QStringLiteral("Escala de Puntaje"), g3);
        FrPunt->setObjectName(QStringLiteral("FrPunt"));
        auto* fg = new QGridLayout(FrPunt);
        TxtBien = box(FrPunt, "TxtBien", 60);
        TxtReg1 = box(FrPunt, "TxtReg1", 60);
        // The middle band has two limits, TxtReg1 as its lower and TxtReg2 as its upper, while
        // TxtBien has only a lower limit and TxtMal only an upper one.
        TxtReg2 = box(FrPunt, "TxtReg2", 60);
        TxtMal = box(FrPunt, "TxtMal", 60);
        fg->addWidget(swatch(FrPunt, Qt::green), 0, 0);
        fg->addWidget(label(FrPunt, QStringLiteral("Bien > =")), 0, 1);
        fg->addWidget(TxtBien, 0, 2);
        fg->addWidget(swatch(FrPunt, Qt::yellow), 1, 0);
        fg->addWidget(label(FrPunt, QStringLiteral("Regular > =")), 1, 1);
        fg->addWidget(TxtReg1, 1, 2);
        fg->addWidget(label(FrPunt, QStringLiteral("< =")), 1, 3);
        fg->addWidget(TxtReg2, 1, 4);
        fg->addWidget(swatch(FrPunt, Qt::red), 2, 0);
        fg->addWidget(label(FrPunt, QStringLiteral("Mal < =")), 2, 1);
        fg->addWidget(TxtMal, 2, 2);
        fg->setColumnStretch(5, 1);
        g3v->addWidget(FrPunt);
        g3v->addStretch();
        h->addWidget(g3, 1);
        TabControl1->addTab(page, QStringLiteral("Puntaje y Alarmas"));
    }

    // 6 Datos Remotos
    {
        auto* page = new QWidget;
        auto* h = new QHBoxLayout(page);
        auto* g6 = new QGroupBox(QStringLiteral("Datos Remotos"), page);
        g6->setObjectName(QStringLiteral("GroupBox6"));
        auto* grid = new QGridLayout(g6);
        TxtServ = box(g6, "TxtServ");
        cmdserv = new QToolButton(g6);
        cmdserv->setObjectName(QStringLiteral("cmdserv"));
        cmdserv->setText(QStringLiteral("☁"));
        cmdserv->setToolTip(QStringLiteral("Servidor de la nube"));
        TxtUs = box(g6, "TxtUs");
        TxtPass = box(g6, "TxtPass");
        TxtPass->setEchoMode(QLineEdit::Password);
        CmdProbar = ui::boton(g6, "CmdProbar", QStringLiteral("Probar"));
        grid->addWidget(label(g6, QStringLiteral("Servidor:")), 0, 0);
        grid->addWidget(TxtServ, 0, 1);
        grid->addWidget(cmdserv, 0, 2);
        grid->addWidget(label(g6, QStringLiteral("Cliente:")), 1, 0);
        grid->addWidget(TxtUs, 1, 1);
        grid->addWidget(label(g6, QStringLiteral("Password:")), 2, 0);
        grid->addWidget(TxtPass, 2, 1);
        grid->addWidget(CmdProbar, 2, 2);
        // OptOdbc and OptWeb share the parent g6, so choosing one clears the other; form()
        // therefore needs to read only OptOdbc.
        OptOdbc = option(g6, "OptOdbc", QStringLiteral("ODBC"));
        OptWeb = option(g6, "OptWeb", QStringLiteral("Web Service"));
        auto* oh = new QHBoxLayout;
        oh->addWidget(OptOdbc);
        oh->addWidget(OptWeb);
        oh->addStretch();
        grid->addLayout(oh, 3, 0, 1, 3);
        Label17 = label(g6, QStringLiteral("ODBC requiere el driver mysql"));
        Label17->setObjectName(QStringLiteral("Label17"));
        // Hidden, it keeps its room: choosing ODBC moves no box.
        ui::reservarLugar(Label17);
        grid->addWidget(Label17, 4, 0, 1, 3);
        FrOdbc = new QGroupBox(QStringLiteral("Base de Datos ODBC"), g6);
        FrOdbc->setObjectName(QStringLiteral("FrOdbc"));
        auto* og = new QGridLayout(FrOdbc);
        TxtNomBd = box(FrOdbc, "TxtNomBd");
        TxtUsBd = box(FrOdbc, "TxtUsBd");
        TxtPassBd = box(FrOdbc, "TxtPassBd");
        TxtPassBd->setEchoMode(QLineEdit::Password);
        og->addWidget(label(FrOdbc, QStringLiteral("Nombre BD:")), 0, 0);
        og->addWidget(TxtNomBd, 0, 1);
        og->addWidget(label(FrOdbc, QStringLiteral("Usuario:")), 1, 0);
        og->addWidget(TxtUsBd, 1, 1);
        og->addWidget(label(FrOdbc, QStringLiteral("Password:")), 2, 0);
        og->addWidget(TxtPassBd, 2, 1);
        grid->addWidget(FrOdbc, 5, 0, 1, 3);
        CmdInstODBC = ui::boton(g6, "CmdInstODBC", QStringLiteral("Instalar drv. mysql"));
        CmdSincrio = ui::boton(g6, "CmdSincrio", QStringLiteral("Instalar Dorvane"));
        auto* ih = new QHBoxLayout;
        ih->addWidget(CmdInstODBC);
        ih->addWidget(CmdSincrio);
        ih->addStretch();
        grid->addLayout(ih, 6, 0, 1, 3);
        // Row 7 is empty and takes the spare height, keeping the rows above it together at the
        // top.
        grid->setRowStretch(7, 1);
        h->addWidget(g6, 1);

        auto* right = new QVBoxLayout;
        auto* g10 = new QGroupBox(page);
        g10->setObjectName(QStringLiteral("GroupBox10"));
        auto* g10v = new QVBoxLayout(g10);
        ChDesc = tick(g10, "ChDesc", QStringLiteral("Descargar viajes automaticamente"));
        g10v->addWidget(ChDesc);
        auto* g7 = new QGroupBox(g10);
        g7->setObjectName(QStringLiteral("GroupBox7"));
        auto* g7h = new QHBoxLayout(g7);
        Txtmin = box(g7, "Txtmin", 50);
        g7h->addWidget(label(g7, QStringLiteral("Cada:")));
        g7h->addWidget(Txtmin);
        g7h->addWidget(label(g7, QStringLiteral("minutos")));
        g7h->addStretch();
        g7h->addWidget(label(g7, QStringLiteral("Requiere Dorvane")));
        g10v->addWidget(g7);
        right->addWidget(g10);

        auto* g9 = new QGroupBox(page);
        g9->setObjectName(QStringLiteral("GroupBox9"));
        auto* g9g = new QGridLayout(g9);
        ChDelpo = tick(g9, "ChDelpo", QStringLiteral("Importar datos de Dairycomp o Delpro"));
        // OptAl and OptDel exclude each other through their parent g9, and OptDel alone is stored
        // in the form.
        OptAl = option(g9, "OptAl", QStringLiteral("Dairycomp"));
        OptDel = option(g9, "OptDel", QStringLiteral("Delpro"));
        g9g->addWidget(ChDelpo, 0, 0, 1, 2);
        auto* dk = new QHBoxLayout;
        dk->addWidget(OptAl);
        dk->addWidget(OptDel);
        dk->addStretch();
        g9g->addLayout(dk, 0, 2, 1, 2);
        txtrutaAl = box(g9, "txtrutaAl");
        CmdAl = ui::boton(g9, "CmdAl", QStringLiteral(". . ."));
        CmdAl->setFixedWidth(48);
        g9g->addWidget(label(g9, QStringLiteral("Ruta de lectura de los archivos:")), 1, 0, 1, 4);
        g9g->addWidget(txtrutaAl, 2, 0, 1, 3);
        g9g->addWidget(CmdAl, 2, 3);
        PushButton1 = ui::boton(g9, "PushButton1", QStringLiteral("I"));
        PushButton1->setFixedWidth(24);
        TxtNomAl = box(g9, "TxtNomAl");
        g9g->addWidget(label(g9, QStringLiteral("Nombre de los Archivos:")), 3, 0);
        g9g->addWidget(PushButton1, 3, 1);
        g9g->addWidget(TxtNomAl, 3, 2, 1, 2);
        DT = box(g9, "DT", 60);
        DT->setAlignment(Qt::AlignRight);
        // Room for a time with its colon, such as "08:30". DT_GotFocus lowers the limit to 4 while
        // the user edits and DT_LostFocus puts it back.
        DT->setMaxLength(5);
        g9g->addWidget(label(g9, QStringLiteral("Hora de Lectura:")), 4, 0, 1, 2);
        g9g->addWidget(DT, 4, 2);
        TxtDel1 = box(g9, "TxtDel1", 40);
        txtDel2 = box(g9, "txtDel2", 40);
        g9g->addWidget(label(g9, QStringLiteral("Delimitador de Campo:")), 5, 0, 1, 2);
        g9g->addWidget(TxtDel1, 5, 2);
        g9g->addWidget(label(g9, QStringLiteral("Delimitador Decimal:")), 6, 0, 1, 2);
        g9g->addWidget(txtDel2, 6, 2);
        g9g->setColumnStretch(2, 1);
        right->addWidget(g9);
        right->addStretch();
        h->addLayout(right, 1);
        TabControl1->addTab(page, QStringLiteral("Datos Remotos"));
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdgrabar = ui::boton(this, "cmdgrabar", QStringLiteral("Grabar"));
    cmdsalir = ui::boton(this, "cmdsalir", QStringLiteral("Salir"));
    buttons->addWidget(cmdgrabar);
    buttons->addWidget(cmdsalir);
    root->addLayout(buttons);

    // As designed, before the load.
    CmdProceder->setEnabled(false);
    // These settings hold until setForm runs ChSuc_Click and one of the two ODBC option handlers,
    // which set them again from the loaded values. CmdProceder above is released by Form_Load, and
    // only for an "Acces" connection.
    FrPunt->setEnabled(false);
    FrOdbc->setEnabled(false);
    Label17->setVisible(false);

    // The clicked signal comes from the user's click and not from setChecked. Filling the dialog
    // in setForm thus starts none of these handlers, which is why setForm calls those it needs
    // itself.
    connect(cmdgrabar, &QPushButton::clicked, this, [this] { cmdgrabar_Click(); });
    // Salir closes the dialog through reject, so nothing typed is saved.
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
    connect(ChBack, &QCheckBox::clicked, this, [this] { ChBack_Click(); });
    connect(ChStk, &QCheckBox::clicked, this, [this] { ChStk_Click(); });
    connect(ChSuc, &QCheckBox::clicked, this, [this] { ChSuc_Click(); });
    connect(OptOdbc, &QRadioButton::clicked, this, [this] { OptOdbc_Click(); });
    connect(OptWeb, &QRadioButton::clicked, this, [this] { OptWeb_Click(); });
    connect(CmdAl, &QPushButton::clicked, this, [this] { CmdAl_Click(); });
    connect(cmdExaminarBackUp, &QPushButton::clicked, this, [this] { cmdExaminarBackUp_Click(); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(CmdProbar, &QPushButton::clicked, this, [this] { CmdProbar_Click(); });
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(CmdPur, &QPushButton::clicked, this, [this] { CmdPur_Click(); });
    connect(cmdserv, &QToolButton::clicked, this, [this] { cmdserv_Click(); });
    connect(CmdInstODBC, &QPushButton::clicked, this, [this] { CmdInstODBC_Click(); });
    connect(CmdSincrio, &QPushButton::clicked, this, [this] { CmdSincrio_Click(); });
    // Only the button in column 0 of the archive list does anything; the handler gets the dialog
    // itself and the row.
    connect(ReportBkp, &ui::ReportGrid::itemButtonClick, this, [this](int row, int column, int) {
        if (column == 0) ReportBkp_ItemButtonClick(*this, row);
    });
    connect(CmdProceder, &QPushButton::clicked, this, [this] {
        if (tableroHooks().proceder) tableroHooks().proceder(*this);
        else showNotAvailable(this);
    });

    // Key filters: the plain number boxes, the score boxes, the time box.
    for (QLineEdit* e : {TxtDias, TxtSinST, TxtSTMBajo, TxtSTBajo, TxtSTOK})
        ui::onKeyPress(e, [](int k) { return ui::Solo_Numeros(k); });
    for (QLineEdit* e : {TxtBien, TxtReg1, TxtReg2, TxtMal}) {
        // Solo_Numeros sees the key first, then this list narrows the result to digits, a space,
        // the decimal signs, Backspace (8) and Enter (13); other keys give 0. Where the decimal
        // separator is a comma, a typed dot becomes a comma, so typing 7.5 leaves "7,5" in the
        // box.
        ui::onKeyPress(e, [](int k) {
            k = ui::Solo_Numeros(k);
            if (k == '.' || k == ',') return G().Separador_Decimal == QLatin1String(",") ? int(',') : k;
            if ((k >= '0' && k <= '9') || k == ' ' || k == 8 || k == 13) return k;
            return 0;
        });
        // Needed for the zero that scoreBox_LostFocus writes into a score box left blank.
        e->installEventFilter(this);
    }
    // A colon gives 0 here like any other unlisted key: the time is typed as plain digits, and the
    // colon is taken out by DT_GotFocus before editing. A dot is turned into a comma whatever the
    // decimal separator is.
    ui::onKeyPress(DT, [](int k) {
        if (k == '.' || k == ',') return int(',');
        if ((k >= '0' && k <= '9') || k == ' ' || k == 8 || k == 13) return k;
        return 0;
    });
    DT->installEventFilter(this);
}

// Turns focus changes into the GotFocus and LostFocus calls. The filter is installed on DT and the
// four score boxes; a line edit other than DT is treated as a score box, so installing it on a
// further box would also put "0" there when it is left blank. Events are passed on to the base
// class, so the boxes still handle their own focus.
bool FrmTablero::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched == DT) {
        DT_GotFocus();
    } else if (event->type() == QEvent::FocusOut) {
        if (watched == DT) DT_LostFocus();
        else if (auto* e = qobject_cast<QLineEdit*>(watched)) scoreBox_LostFocus(e);
    }
    return QDialog::eventFilter(watched, event);
}

// Takes a snapshot of the screen as it stands, without checking or converting any text. It reads
// the same fields that setForm writes; a new option has to be added to both, or saving would lose
// it. Boxes that are switched off are read as well, so their values survive a save.
OptionsForm FrmTablero::form() const {
    OptionsForm f;
    f.TxtDen = TxtDen->text();
    f.TxtDir = TxtDir->text();
    f.TxtTel = TxtTel->text();
    f.txtMail = txtMail->text();
    f.TxtSinST = TxtSinST->text();
    f.TxtSTMBajo = TxtSTMBajo->text();
    f.TxtSTBajo = TxtSTBajo->text();
    f.TxtSTOK = TxtSTOK->text();
    f.chfIFO = chfIFO->isChecked();
    f.ChStk = ChStk->isChecked();
    f.ChDiet = ChDiet->isChecked();
    f.ChNorod = ChNorod->isChecked();
    f.ChProd = ChProd->isChecked();
    f.ChImp = ChImp->isChecked();
    f.ChActCabNub = ChActCabNub->isChecked();
    f.ChActCabDel = ChActCabDel->isChecked();
    f.TxtMigracion = TxtMigracion->text();
    f.ChBack = ChBack->isChecked();
    f.ChRep = ChRep->isChecked();
    f.TxtDias = TxtDias->text();
    f.TxtRuta = TxtRuta->text();
    f.ChPunt1 = ChPunt1->isChecked();
    f.ChPunt2 = ChPunt2->isChecked();
    f.CHAlaStk = CHAlaStk->isChecked();
    // Of a pair where one option is always chosen, one is enough: OPTALAR false means OPTALAP. The
    // pair OptPCD and OptPC below is read in full because both can be off.
    f.OPTALAR = OPTALAR->isChecked();
    f.ChSuc = ChSuc->isChecked();
    f.OptPCD = OptPCD->isChecked();
    f.OptPC = OptPC->isChecked();
    f.ChOpe = ChOpe->isChecked();
    f.TxtBien = TxtBien->text();
    f.TxtReg1 = TxtReg1->text();
    f.TxtReg2 = TxtReg2->text();
    f.TxtMal = TxtMal->text();
    f.TxtServ = TxtServ->text();
    f.TxtUs = TxtUs->text();
    f.TxtPass = TxtPass->text();
    f.OptOdbc = OptOdbc->isChecked();
    f.TxtNomBd = TxtNomBd->text();
    f.TxtUsBd = TxtUsBd->text();
    f.TxtPassBd = TxtPassBd->text();
    f.ChDesc = ChDesc->isChecked();
    f.Txtmin = Txtmin->text();
    f.ChDelpo = ChDelpo->isChecked();
    f.OptDel = OptDel->isChecked();
    f.txtrutaAl = txtrutaAl->text();
    f.TxtNomAl = TxtNomAl->text();
    f.DT = DT->text();
    f.TxtDel1 = TxtDel1->text();
    f.txtDel2 = txtDel2->text();
    return f;
}

// Writes a loaded form to the widgets and then brings the dependent groups into line. Since
// setChecked does not raise clicked, ChStk_Click, ChSuc_Click, ChBack_Click and one of the ODBC
// handlers are called by hand, each after its own tick or option has been set, as they read the
// widget and not the form.
void FrmTablero::setForm(const OptionsForm& f) {
    TxtDen->setText(f.TxtDen);
    TxtDir->setText(f.TxtDir);
    TxtTel->setText(f.TxtTel);
    txtMail->setText(f.txtMail);
    TxtSinST->setText(f.TxtSinST);
    TxtSTBajo->setText(f.TxtSTBajo);
    TxtSTMBajo->setText(f.TxtSTMBajo);
    TxtSTOK->setText(f.TxtSTOK);
    TxtDias->setText(f.TxtDias);
    (f.OptOdbc ? OptOdbc : OptWeb)->setChecked(true);
    chfIFO->setChecked(f.chfIFO);
    ChStk->setChecked(f.ChStk);
    ChOpe->setChecked(f.ChOpe);
    CHAlaStk->setChecked(f.CHAlaStk);
    ChPunt1->setChecked(f.ChPunt1);
    ChPunt2->setChecked(f.ChPunt2);
    // Has to come after ChStk is set above; called earlier, it would enable and colour FrStk by
    // the previous state of the tick.
    ChStk_Click();
    ChSuc->setChecked(f.ChSuc);
    // Neither chart option is chosen while the events panel is off.
    for (QRadioButton* o : {OptPCD, OptPC}) {
        // Qt refuses to uncheck the chosen button of an exclusive group, so exclusivity is lifted
        // while the button is cleared and put back afterwards. Without this, a choice left from an
        // earlier load would remain when the new form has neither option.
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    // OptPC is looked at first, so it wins if both flags are set; with neither set, both buttons
    // stay clear.
    if (f.OptPC) OptPC->setChecked(true);
    else if (f.OptPCD) OptPCD->setChecked(true);
    TxtBien->setText(f.TxtBien);
    TxtReg1->setText(f.TxtReg1);
    TxtReg2->setText(f.TxtReg2);
    TxtMal->setText(f.TxtMal);
    TxtUs->setText(f.TxtUs);
    TxtServ->setText(f.TxtServ);
    TxtPass->setText(f.TxtPass);
    ChSuc_Click();
    Txtmin->setText(f.Txtmin);
    ChDesc->setChecked(f.ChDesc);
    ChDiet->setChecked(f.ChDiet);
    ChBack->setChecked(f.ChBack);
    // Runs once ChBack holds the loaded value. It changes only the enabled state and the colours,
    // so TxtRuta can still be filled further down.
    ChBack_Click();
    ChRep->setChecked(f.ChRep);
    ChDelpo->setChecked(f.ChDelpo);
    txtrutaAl->setText(f.txtrutaAl);
    TxtNomAl->setText(f.TxtNomAl);
    // Counts on the limit of 5 characters being in force; with the limit of 4 used during editing,
    // "08:30" would be cut to "08:3".
    DT->setText(f.DT);
    (f.OptDel ? OptDel : OptAl)->setChecked(true);
    TxtDel1->setText(f.TxtDel1);
    txtDel2->setText(f.txtDel2);
    TxtNomBd->setText(f.TxtNomBd);
    TxtUsBd->setText(f.TxtUsBd);
    TxtPassBd->setText(f.TxtPassBd);
    TxtMigracion->setText(f.TxtMigracion);
    ChActCabNub->setChecked(f.ChActCabNub);
    ChActCabDel->setChecked(f.ChActCabDel);
    ChImp->setChecked(f.ChImp);
    TxtRuta->setText(f.TxtRuta);
    ChNorod->setChecked(f.ChNorod);
    ChProd->setChecked(f.ChProd);
    (f.OPTALAR ? OPTALAR : OPTALAP)->setChecked(true);
    // The ODBC boxes follow the option shown.
    if (f.OptOdbc) OptOdbc_Click();
    else OptWeb_Click();
}

// Prepares the dialog for use: first tab, dates, archive controls, then the stored options. An
// error while loading is shown and does not leave this method, so the dialog still opens.
void FrmTablero::Form_Load() {
    TabControl1->setCurrentIndex(0);
    DtHasta->setValue(QDate::currentDate());
    // Archiving is offered only for this connection type; with another one the date, the button
    // and the list stay disabled.
    const bool local = G().Tipo_Conexion == QLatin1String("Acces");
    CmdProceder->setEnabled(local);
    DtHasta->setEnabled(local);
    ReportBkp->setEnabled(local);
    // Proposes to keep the last six months. Qt shortens the day when the target month has fewer:
    // 31/08/2025 becomes 28/02/2025.
    if (local) DtHasta->setValue(QDate::currentDate().addMonths(-6));
    try {
        // Goes to the same catch as a database error, and keeps the next line from using a null
        // connection.
        if (!G().Conexion_Principal) pellavo::raise(err::ObjectNotSet);
        // The form is read completely before setForm touches a widget, so a failed read leaves the
        // boxes as they were and not half filled.
        setForm(loadOptionsForm(*G().Conexion_Principal));
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Form_Load"), kScreen, this);
    }
    // Outside the try block, so it is also called when the options could not be loaded.
    if (tableroHooks().cargarLiberaciones) tableroHooks().cargarLiberaciones(*this);
}

// Searches through all levels below the dialog and gives null when no line edit has the name.
// Upper and lower case count: "TxtDel1" but "txtDel2".
QLineEdit* FrmTablero::boxNamed(const QString& name) const { return findChild<QLineEdit*>(name); }

// Saves what is on screen and closes the dialog if that worked. True means saved and accepted; on
// false the dialog stays open with everything the user typed.
bool FrmTablero::cmdgrabar_Click() {
    // There is no try block here as in Form_Load, so the missing connection is reported directly
    // as an error object and nothing is thrown.
    if (!G().Conexion_Principal) {
        ui::showError(VbError(err::ObjectNotSet, vbErrorDescription(err::ObjectNotSet)), QStringLiteral("CmdGrabar_Click"),
                      kScreen, this);
        return false;
    }
    const OptionsSave r = saveOptionsForm(*G().Conexion_Principal, form());
    switch (r.outcome) {
    case OptionsSave::Outcome::Refused:
        ui::MsgBox(r.message, ui::Buttons::Ok, ui::Icon::Exclamation, QStringLiteral("Dato no válido"), this);
        // The save names the box it objects to. If no box has that name, the message alone is
        // shown and the focus stays where it is.
        if (QLineEdit* e = boxNamed(r.box)) {
            // Finds the page holding the box and turns to it before the focus is set, because the
            // refused box may be on a tab the user is not looking at.
            for (int i = 0; i < TabControl1->count(); ++i)
                if (TabControl1->widget(i)->isAncestorOf(e)) TabControl1->setCurrentIndex(i);
            e->setFocus();
            e->selectAll();
        }
        return false;
    case OptionsSave::Outcome::Failed:
        ui::MsgBox(r.message, ui::Buttons::Ok, ui::Icon::Critical, r.title, this);
        return false;
    // The options themselves are stored in this case, so after the warning the dialog closes just
    // as it does for Saved.
    case OptionsSave::Outcome::SavedPermissionsNot:
        ui::MsgBox(r.message, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
        break;
    case OptionsSave::Outcome::Saved: break;
    }
    accept();
    return true;
}

// Disabling the group also disables the folder button and ChRep inside it; only the two text boxes
// need a colour as well. Their text is kept, so ticking ChBack again brings the old values back.
void FrmTablero::ChBack_Click() {
    const bool on = ChBack->isChecked();
    GroupBox5->setEnabled(on);
    for (QLineEdit* e : {TxtDias, TxtRuta}) on ? paintDefault(e) : paint(e, kSwitchedOff);
}

void FrmTablero::ChStk_Click() {
    const bool on = ChStk->isChecked();
    FrStk->setEnabled(on);
    for (QLineEdit* e : {TxtSinST, TxtSTBajo, TxtSTMBajo, TxtSTOK}) on ? paintDefault(e) : paint(e, kSilver);
}

// The two chart options are enabled one by one because they are not inside FrPunt. Their choice is
// not changed, only whether it can be.
void FrmTablero::ChSuc_Click() {
    const bool on = ChSuc->isChecked();
    FrPunt->setEnabled(on);
    OptPCD->setEnabled(on);
    OptPC->setEnabled(on);
    for (QLineEdit* e : {TxtBien, TxtReg1, TxtReg2, TxtMal}) on ? paintDefault(e) : paint(e, kSilver);
}

// Called by the user's click and by setForm. It shows the driver note, whose room in the layout is
// already reserved, and opens the database boxes.
void FrmTablero::OptOdbc_Click() {
    Label17->setVisible(true);
    FrOdbc->setEnabled(true);
    for (QLineEdit* e : {TxtNomBd, TxtUsBd, TxtPassBd}) paint(e, Qt::white);
}

// The counterpart of OptOdbc_Click. The three boxes turn grey but keep their text, which form()
// and remoteBoxes still read.
void FrmTablero::OptWeb_Click() {
    Label17->setVisible(false);
    FrOdbc->setEnabled(false);
    for (QLineEdit* e : {TxtNomBd, TxtUsBd, TxtPassBd}) paint(e, kSwitchedOff);
}

// The dialog for the folder starts from the path now in the box. An empty answer leaves the box
// unchanged; otherwise the path gets the system's separators, on Windows "C:/datos" becomes
// "C:\datos".
void FrmTablero::CmdAl_Click() {
    const QString chosen = ui::messages().chooseFolder(
        QStringLiteral("Seleccione la carpeta a donde se leeran los archivos Delpo"), txtrutaAl->text(), this);
    if (!chosen.isEmpty()) txtrutaAl->setText(QDir::toNativeSeparators(chosen));
}

void FrmTablero::cmdExaminarBackUp_Click() {
    const QString chosen = ui::messages().chooseFolder(
        QStringLiteral("Seleccione la carpeta a donde guardar el Back Up"), TxtRuta->text(), this);
    if (!chosen.isEmpty()) TxtRuta->setText(QDir::toNativeSeparators(chosen));
}

void FrmTablero::PushButton1_Click() {
    ui::MsgBox(QStringLiteral("Nombre de los Archivos: solo ingrese el nombre que siempre se repite en todos los "
                              "archivos"),
               ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, this);
}

// Makes the time easy to overtype: "08:30" becomes "0830", fully selected. The colon has to go
// before the limit drops to 4, since Qt cuts a text that is too long and the last digit would be
// lost.
void FrmTablero::DT_GotFocus() {
    DT->setText(DT->text().remove(u':'));
    DT->setMaxLength(4);
    DT->setSelection(0, 4);
}

// Raises the limit to 5 first, so that the text with its colon fits when it is written back. A
// blank box is accepted and left blank; a text that timeBoxText gives no result for is reported
// and replaced by "00:00".
void FrmTablero::DT_LostFocus() {
    DT->setMaxLength(5);
    const QString t = DT->text();
    if (t.isEmpty()) return;
    const std::optional<QString> ok = timeBoxText(t);
    if (!ok) {
        ui::MsgBox(kInvalidTime, ui::Buttons::Ok, ui::Icon::Exclamation, kInvalidTimeTitle, this);
        DT->setText(QStringLiteral("00:00"));
        return;
    }
    DT->setText(*ok);
}

// Keeps a score box from being left blank, by putting "0" in it. It runs when the focus leaves the
// box, not when the text is set by code.
void FrmTablero::scoreBox_LostFocus(QLineEdit* e) {
    if (e->text().isEmpty()) e->setText(QStringLiteral("0"));
}

// Collects the connection data from the screen, so a test uses what is typed now even if it has
// not been saved. The server is a parameter because callers take it from two different boxes,
// while the other values come from the same ones. With the web option chosen, odbc is false and
// the database boxes are still passed along.
RemoteBoxes FrmTablero::remoteBoxes(const QString& servidor) const {
    RemoteBoxes b;
    b.servidor = servidor;
    b.base = TxtNomBd->text();
    b.usuario = TxtUsBd->text();
    b.password = TxtPassBd->text();
    b.odbc = OptOdbc->isChecked();
    return b;
}

void FrmTablero::CmdProbar_Click() {
    if (!tableroHooks().probar) return showNotAvailable(this);
    tableroHooks().probar(remoteBoxes(TxtServ->text()), this);
}

void FrmTablero::PushButton2_Click() {
    if (!tableroHooks().probar) return showNotAvailable(this);
    tableroHooks().probar(remoteBoxes(TxtMigracion->text()), this);
}

// Purges on the server in TxtServ, the one of the "Datos Remotos" page, although the button sits
// beside the box for the migration address.
void FrmTablero::CmdPur_Click() {
    if (!tableroHooks().purgar) return showNotAvailable(this);
    tableroHooks().purgar(remoteBoxes(TxtServ->text()), this);
}

// Offers the configured cloud server as the value of TxtServ. It asks first because the address
// typed there is replaced, and asks nothing if it is the same already. Only the box changes; the
// new address is stored when the user saves with Grabar.
void FrmTablero::cmdserv_Click() {
    const QString host = readCloudAccount().host;
    if (host.isEmpty()) {
        ui::MsgBox(QStringLiteral("No hay servidor de la nube configurado"), ui::Buttons::Ok, ui::Icon::Exclamation,
                   ui::kDefaultTitle, this);
        return;
    }
    if (TxtServ->text() == host) return;
    if (ui::MsgBox(QStringLiteral("esta a punto de actualizar la direccion del servidor con la nube de Quorbit, "
                                  "¿esta seguro?"),
                   ui::Buttons::YesNo, ui::Icon::Question, ui::kDefaultTitle, this) == ui::Answer::Yes)
        TxtServ->setText(host);
}

// Installs nothing; it only shows a message.
void FrmTablero::CmdInstODBC_Click() {
    ui::MsgBox(kMySqlClientBuiltIn, ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle, this);
}

// Looks for Dorvane.exe in the program's folder and stops with a message if it is there. Otherwise
// it offers the download page, and any answer but Yes ends it.
void FrmTablero::CmdSincrio_Click() {
    if (QFileInfo::exists(programFile(QStringLiteral("Dorvane.exe")))) {
        ui::MsgBox(QStringLiteral("Dorvane ya esta instalado en esta pc"), ui::Buttons::Ok, ui::Icon::Information,
                   ui::kDefaultTitle, this);
        return;
    }
    if (ui::MsgBox(QStringLiteral("El instalador de Dorvane no existe en el directorio de instalacion, ¿desea "
                                  "descargarlo?"),
                   ui::Buttons::YesNo, ui::Icon::Exclamation, ui::kDefaultTitle, this) != ui::Answer::Yes)
        return;
    // The page is tried first; the message appears only if that fails and the download address is
    // empty as well.
    if (!openDownloadPage(QStringLiteral("/actualizaciones/Dorvane.msi")) && downloadPageUrl({}).isEmpty())
        ui::MsgBox(kNoDownloadSite, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, this);
}

}  // namespace pellavo::settings
