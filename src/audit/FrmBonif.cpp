/*
 * Shows how many graded lines each operator loaded and unloaded in a date range and the bonus they
 * earn, and keeps the six prices in a text file. The first show sets the dates, fills the operator
 * list and reads the prices; the load button or picking an operator then runs Cargar, which checks
 * the prices, gets the counts from calcularBonificacion and builds the grid blocks. Closing writes
 * the prices back and lets the next show start afresh. Boxes, file labels, error names and prices
 * are matched by position, so their order must agree.
 */
#include "audit/FrmBonif.h"

#include <QtCore/QFile>
#include <tuple>
#include <QtCore/QSaveFile>
#include <QtGui/QFocusEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include "audit/Bonus.h"
#include "audit/Score.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/excel/ExcelExport.h"
#include "core/ui/grid/CompanyPrint.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "core/ui/FormKit.h"

namespace pellavo::audit {

namespace {

const QString kScreenFrmBonif = QStringLiteral("FrmBonif");
// The caption also forms the name of the prices file in archivoImportes, so changing it makes the
// form look for another file and leaves the stored prices behind.
const QString kCaption = QStringLiteral("Bonificacion Operarios");
// Cargar compares the selected text with this constant to tell "no filter" from a name, so the
// list entry and that test must share it.
const QString kTodosFrmBonif = QStringLiteral("Todos...");
constexpr int kTwips = 15;

QString cero() { return Format(0.0, QStringLiteral("#,##0.00")); }

// An amount as the box shows it: the program's own grouping marks read as
// such.
std::optional<double> importe(const QString& text) { return readTypedNumber(text, TypedPoint::AsLocale); }

}  // namespace

// The function lives in a local static and is returned by reference, so an assignment through the
// result holds for later calls and is shared by all instances of the form.
std::function<void(QWidget*, const QDate&, const QDate&)>& FrmBonif::abrirAuditoria() {
    static std::function<void(QWidget*, const QDate&, const QDate&)> abrir;
    return abrir;
}

QString FrmBonif::archivoImportes() { return programFile(kCaption + QStringLiteral(".ini")); }

// Each label's position is the index of its box in cajasEnOrden: "RegC:" is 2, as TxtRegC is. No
// label contains another, which leerImportes relies on when it searches a line for them.
const QStringList& FrmBonif::etiquetas() {
    static const QStringList e{QStringLiteral("BienC:"), QStringLiteral("BienD:"), QStringLiteral("RegC:"),
                               QStringLiteral("RegD:"),  QStringLiteral("MalC:"),  QStringLiteral("MalD:")};
    return e;
}

FrmBonif::FrmBonif(QWidget* parent) : QDialog(parent) {
    setObjectName(kScreenFrmBonif);
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    // With 15 units to a pixel this gives 16740 / 15 = 1116 by 10380 / 15 = 692 pixels.
    resize(16740 / kTwips, 10380 / kTwips);

    auto* root = new QVBoxLayout(this);
    auto* medio = new QHBoxLayout;
    root->addLayout(medio, 1);

    FrFiltro = new QGroupBox(QStringLiteral("Filtros"), this);
    FrFiltro->setObjectName(QStringLiteral("FrFiltro"));
    auto* fl = new QVBoxLayout(FrFiltro);
    auto* fechas = ui::nombrado(new QGroupBox(FrFiltro), "FrFechas");
    const ui::RangoFechas rango = ui::rangoFechas(fechas, new QGridLayout(fechas));
    DTdesde = rango.desde;
    DThasta = rango.hasta;
    fl->addWidget(fechas);
    fl->addWidget(new QLabel(QStringLiteral("Operario:"), FrFiltro));
    CmbOperario = new QComboBox(FrFiltro);
    CmbOperario->setObjectName(QStringLiteral("CmbOperario"));
    CmbOperario->setMinimumWidth(180);
    fl->addWidget(CmbOperario);

    // Builds one group of three boxes and stores each in the member passed by reference. The
    // suffix completes the object name, so "TxtBien" with "C" becomes "TxtBienC".
    auto grupo = [&](const QString& titulo, QLineEdit*& bien, QLineEdit*& reg, QLineEdit*& mal, const char* suf) {
        auto* g = new QGroupBox(titulo, FrFiltro);
        auto* gl = new QGridLayout(g);
        int col = 0;
        for (auto [caja, label, nombre] : {std::tuple{&bien, "Bien:", "TxtBien"}, std::tuple{&reg, "Regular:", "TxtReg"},
                                           std::tuple{&mal, "Mal:", "TxtMal"}}) {
            *caja = new QLineEdit(cero(), g);
            (*caja)->setObjectName(QString(QLatin1String(nombre) + QLatin1String(suf)));
            (*caja)->setAlignment(Qt::AlignRight);
            (*caja)->setMinimumWidth(60);
            gl->addWidget(new QLabel(QLatin1String(label), g), 0, col);
            gl->addWidget(*caja, 1, col);
            ++col;
        }
        fl->addWidget(g);
    };
    grupo(QStringLiteral("Importes x Cargas"), TxtBienC, TxtRegC, TxtMalC, "C");
    grupo(QStringLiteral("Importes x Descargas"), TxtBienD, TxtRegD, TxtMalD, "D");
    ChExp = new QCheckBox(QStringLiteral("Expandir Resultados"), FrFiltro);
    ChExp->setObjectName(QStringLiteral("ChExp"));
    fl->addWidget(ChExp);
    CmdVer = new QPushButton(QStringLiteral("Cargar"), FrFiltro);
    CmdVer->setObjectName(QStringLiteral("CmdVer"));
    fl->addWidget(CmdVer);
    fl->addStretch(1);
    FrFiltro->setFixedWidth(300);
    medio->addWidget(FrFiltro);

    Tabb = new QTabWidget(this);
    Tabb->setObjectName(QStringLiteral("Tabb"));
    Report = new ui::ReportGrid(Tabb);
    Report->setObjectName(QStringLiteral("Report"));
    Tabb->addTab(Report, QStringLiteral("Datos"));
    // The bonus draws no chart.
    auto* grafico = new QWidget(Tabb);
    grafico->setObjectName(QStringLiteral("Chart"));
    Tabb->addTab(grafico, QStringLiteral("Grafico"));
    medio->addWidget(Tabb, 1);

    auto* botones = new QHBoxLayout;
    const ui::BotonesPie pie = ui::botonesPie(this, botones);
    CmdExportar = pie.exportar;
    CmdImprimir = pie.imprimir;
    cmdsalir = pie.salir;
    root->addLayout(botones);

    FrEspere = new ui::WaitFrame(this);
    FrEspere->setObjectName(QStringLiteral("FrEspere"));
    FrEspere->hide();

    // This has to follow both calls of grupo: cajasEnOrden returns the member pointers as they
    // stand, and they are null until the boxes are created.
    for (QLineEdit* caja : cajasEnOrden()) {
        caja->installEventFilter(this);
        // A typed "." is the decimal mark, whatever the locale's.
        ui::onKeyPress(caja, [](int key) {
            key = ui::Solo_Numeros(key);
            // Only the first character of the configured separator is used, and a comma stands in
            // when none is configured.
            if (key == '.') key = G().Separador_Decimal.isEmpty() ? ',' : G().Separador_Decimal.at(0).unicode();
            return key;
        });
    }
    connect(CmdVer, &QPushButton::clicked, this, &FrmBonif::Cargar);
    // The activated signal comes from a choice by the user, not from changes made in code, so
    // filling the list in Cargar_Operarios starts no load.
    connect(CmbOperario, qOverload<int>(&QComboBox::activated), this, &FrmBonif::CmbOperario_Click);
    connect(ChExp, &QCheckBox::clicked, this, &FrmBonif::ChExp_Click);
    connect(CmdExportar, &QPushButton::clicked, this, &FrmBonif::CmdExportar_Click);
    connect(CmdImprimir, &QPushButton::clicked, this, &FrmBonif::CmdImprimir_Click);
    connect(Report, &ui::ReportGrid::rowDoubleClick, this, &FrmBonif::Report_RowDblClick);
    connect(cmdsalir, &QPushButton::clicked, this, &QDialog::reject);
    vistaPrevia = [this](ui::ReportGrid& grid) { grid.printPreview(this); };
}

FrmBonif::~FrmBonif() = default;

// The position carries both the work and the grade: even indexes are loads, odd ones unloads, and
// the grades start at 0, 2 and 4. Cargar computes price indexes from this, and the file is read
// and written by it, so a change here must be made in etiquetas and in Cargar's names too.
QList<QLineEdit*> FrmBonif::cajasEnOrden() const { return {TxtBienC, TxtBienD, TxtRegC, TxtRegD, TxtMalC, TxtMalD}; }

void FrmBonif::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again without going through done keeps its dates, list and
    // prices.
    if (!m_cargado) Form_Load();
}

bool FrmBonif::eventFilter(QObject* watched, QEvent* event) {
    auto* caja = qobject_cast<QLineEdit*>(watched);
    if (caja && cajasEnOrden().contains(caja)) {
        if (event->type() == QEvent::FocusIn) {
            // Queued so that it runs after the box has handled the focus event and the mouse press
            // that may have caused it; that press places the cursor and would drop a selection
            // made right now.
            QMetaObject::invokeMethod(caja, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut) {
            // Text that does not read as a number stays as typed, so that Cargar can quote it in
            // its message.
            if (const auto v = importe(caja->text())) caja->setText(Format(*v, QStringLiteral("#,##0.00")));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FrmBonif::Form_Load() {
    // Set before the rest, so that a show event arriving while one of the message boxes of the
    // steps below is open does not start the load again.
    m_cargado = true;
    const QDate hoy = QDate::currentDate();
    // The range runs from the first of the current month to today: opened on 17 May, it covers 1
    // to 17 May.
    DTdesde->setValue(QDate(hoy.year(), hoy.month(), 1));
    DThasta->setValue(hoy);
    Report->setAllowEdit(false);
    Report->setAllowUserGrouping(false);
    Cargar_Operarios();
    Abrir_Seteos();
}

void FrmBonif::Cargar_Operarios() {
    try {
        auto rs = G().Conexion_Principal->open(
            QStringLiteral("select ID, apellido, nombre from usuario where operario = true order by apellido, nombre"), {},
            db::LockType::ReadOnly);
        CmbOperario->clear();
        if (rs->eof()) return;
        CmbOperario->addItem(kTodosFrmBonif, QVariant());
        for (; !rs->eof(); rs->moveNext())
            CmbOperario->addItem(rs->value(1).toString() + QStringLiteral(", ") + rs->value(2).toString(), rs->value(0));
        CmbOperario->setCurrentIndex(0);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("Cargar_Operarios"), kScreenFrmBonif, this);
    }
}

void FrmBonif::CmbOperario_Click(int index) {
    const QVariant id = CmbOperario->itemData(index);
    Id_Operario = id.isValid() && !id.isNull() ? id.toLongLong() : 0;
    if (index < 0) return;
    Cargar();
}

// Rebuilds the grid from nothing on each call: columns first, then the check of the prices, then
// the query and its rows. A price that fails the check ends the call with the headings in place
// and no rows.
void FrmBonif::Cargar() {
    Report->clearColumns();
    Report->clearRecords();
    struct Col {
        const char* caption;
        int width;
        bool right;
    };
    const Col cols[] = {{"CARGA/DESCARGA", 100, false}, {"CANTIDAD", 100, true}, {"DESCRIPCION", 40, false},
                        {"PROP %", 40, true},           {"PRECIO", 40, true},    {"IMPORTE", 40, true}};
    // The column numbers given here are the positions used by the value lists of the rows and by
    // the item calls further down.
    for (int i = 0; i < 6; ++i) {
        ui::ReportColumn* c = Report->addColumn(i, QLatin1String(cols[i].caption), cols[i].width, true);
        c->setAlignment((cols[i].right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        c->setEditable(false);
    }
    Report->column(0)->setTreeColumn(true);
    // A blank price counts as zero, and the box shows it before the check below reads it.
    for (QLineEdit* caja : cajasEnOrden())
        if (caja->text().isEmpty()) caja->setText(cero());
    Report->populate();

    // Every amount must read as a number before anything is counted.
    const QStringList nombres{QStringLiteral("Bien x Cargas"),    QStringLiteral("Bien x Descargas"),
                              QStringLiteral("Regular x Cargas"), QStringLiteral("Regular x Descargas"),
                              QStringLiteral("Mal x Cargas"),     QStringLiteral("Mal x Descargas")};
    double montos[6] = {};
    const QList<QLineEdit*> cajas = cajasEnOrden();
    // Stops at the first price that does not read as a number and names it; nombres must therefore
    // follow the order of cajasEnOrden.
    for (int i = 0; i < 6; ++i) {
        const auto v = importe(cajas[i]->text());
        if (!v) {
            ui::MsgBox(QStringLiteral("El importe ") + nombres[i] + QStringLiteral(" (\"") + cajas[i]->text() +
                           QStringLiteral("\") no es un numero. Corrijalo y vuelva a cargar."),
                       ui::Buttons::Ok, ui::Icon::Exclamation, kCaption, this);
            return;
        }
        montos[i] = *v;
    }

    FrEspere->setCaption(ui::WaitFrame::defaultCaption());
    FrEspere->setMaximum(100);
    FrEspere->setValue(0);
    FrEspere->showInFront();
    ui::letScreensBreathe();
    try {
        BonusQuery q;
        q.desde = DTdesde->value();
        q.hasta = DThasta->value();
        const QString elegido = CmbOperario->currentText();
        if (!elegido.isEmpty() && elegido != kTodosFrmBonif) q.operario = Id_Operario;
        q.bien = G().Puntaje_Bien;
        q.mal = G().Puntaje_Mal;
        const BonusResult r = calcularBonificacion(*G().Conexion_Principal, q);

        const QColor gris(224, 224, 224);
        // Adds a heading row for one operator and kind of work, with one child row per grade. The
        // heading comes first because the children hang from it; its placeholders are replaced
        // once the sum is known. With 8, 1 and 1 lines at 1.50, 1.00 and 0.00, the children show
        // 80, 10 and 10 percent and 12.00, 1.00 and 0.00, and the heading 10 lines and 13.00.
        auto bloque = [&](const OperatorBonus& o, bool cargas) {
            const QString desc = cargas ? QStringLiteral("Cargas") : QStringLiteral("Descargas");
            // Amounts in the file's order: Bien C, Bien D, Reg C, Reg D, Mal C, Mal D.
            const int k = cargas ? 0 : 1;
            ui::ReportRecord* op = Report->addRecord(
                {QString(o.nombre + QStringLiteral("   ") + QString::number(o.viajes) + QStringLiteral(" Viajes")), QString(),
                 QString(), QStringLiteral("0,00%"), QString(), Format(0.0, QStringLiteral("#,##0.00"))});
            const int total = o.lineas.total();
            double suma = 0;
            // Without graded lines there are no child rows and no division by zero; the heading
            // then shows 0 lines, 0 percent and a zero amount.
            if (total > 0) {
                // The last value is the index into montos and cajas: "Mal" for unloads is 4 + 1 =
                // 5, the box TxtMalD.
                const std::tuple<const char*, int, int> grados[] = {{"Bien", o.lineas.bien, 0 + k},
                                                                     {"Regular", o.lineas.regular, 2 + k},
                                                                     {"Mal", o.lineas.mal, 4 + k}};
                for (const auto& [grado, n, caja] : grados) {
                    // Each row is rounded before it is added, so the heading equals the sum of the
                    // amounts on view. One line per grade at 0.125 gives three times 0.13 and a
                    // heading of 0.39, where rounding only the total would give 0.38.
                    const double bonif = roundHalfAway(n * montos[caja], 2);
                    op->addChild({QLatin1String(grado), n, desc,
                                  QString(Format(double(n) / total * 100.0, QStringLiteral("0.00")) + QLatin1Char('%')),
                                  cajas[caja]->text(), Format(bonif, QStringLiteral("#,##0.00"))});
                    suma += bonif;
                }
            }
            op->item(1)->setValue(total);
            op->item(2)->setValue(desc);
            op->item(3)->setValue(QString(Format(total != 0 ? 100.0 : 0.0, QStringLiteral("0.00")) + QLatin1Char('%')));
            op->item(5)->setValue(Format(suma, QStringLiteral("#,##0.00")));
            for (int i = 0; i < op->itemCount(); ++i) op->item(i)->setBackColor(gris);
            // The bar counts blocks without knowing how many will come, so after 99 it starts
            // again from 0.
            FrEspere->setValue(FrEspere->value() + 1 >= 100 ? 0 : FrEspere->value() + 1);
        };
        for (const OperatorBonus& o : r.cargas) bloque(o, true);
        for (const OperatorBonus& o : r.descargas) bloque(o, false);
        Report->populate();
        // ChExp_Click runs only on a click, so a fresh load has to apply the checkbox itself.
        if (ChExp->isChecked()) Report->expandAll();
        FrEspere->hide();
    } catch (const VbError& e) {
        // Rows added before the error are still shown, and the wait frame is hidden before the
        // message opens so that it does not stay in front.
        Report->populate();
        FrEspere->hide();
        ui::showError(errorEnProcedimiento(e, QStringLiteral("Cargar")), this);
    }
}

void FrmBonif::ChExp_Click() {
    if (ChExp->isChecked()) Report->expandAll();
    else Report->collapseAll();
}

void FrmBonif::CmdExportar_Click() {
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The destructor puts the cursor back on every way out of the try block. On an error it
        // runs before the handler, so the message appears with the normal cursor.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        ui::exportarGrilla(*Report, m_exportPath, QStringLiteral("Bonificacion.xlsx"), this);
    } catch (const VbError& e) {
        ui::showError(e, QStringLiteral("CmdExportar_Click"), kScreenFrmBonif, this);
    }
}

void FrmBonif::CmdImprimir_Click() {
    try {
        ui::prepararImpresion(*Report, kCaption + QStringLiteral(" - Desde: ") + Format(DTdesde->value(), QStringLiteral("dd/mm/yyyy")) +
                                           QStringLiteral(" Hasta: ") + Format(DThasta->value(), QStringLiteral("dd/mm/yyyy")));
        // An empty vistaPrevia skips the preview; calling it would throw std::bad_function_call
        // instead.
        if (vistaPrevia) vistaPrevia(*Report);
    } catch (const VbError& e) {
        ErrorMessage m = errorEnFormulario(e, QStringLiteral("CmdImprimir_Click"), kScreenFrmBonif);
        // Only the text is replaced; the other fields stay as errorEnFormulario filled them.
        m.text = QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                 QStringLiteral(") en procedimiento CmdImprimir_Click ");
        ui::showError(m, this);
    }
}

void FrmBonif::Report_RowDblClick() {
    try {
        if (!abrirAuditoria()) {
            ui::MsgBox(ui::kScreenNotAvailable, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, this);
            return;
        }
        // Only the date range is handed over, whichever row was clicked.
        abrirAuditoria()(this, DTdesde->value(), DThasta->value());
    } catch (const VbError& e) {
        if (e.number() == 400) {
            ui::MsgBox(QStringLiteral("La Pantalla MAYOR ya esta abierta"), ui::Buttons::Ok, ui::Icon::Exclamation,
                       kProgramTitle, this);
            return;
        }
        ErrorMessage m = errorEnFormulario(e, QStringLiteral("Report_RowDblClick"), kScreenFrmBonif);
        m.title = QStringLiteral("Error");
        ui::showError(m, this);
    }
}

ImportesLeidos leerImportes(QIODevice& f) {
    ImportesLeidos leidos;
    const QStringList& labels = FrmBonif::etiquetas();
    // Lines are matched by their label, not by their place, so their order in the file is free,
    // and a label that comes twice keeps the later valid value. Lines without a label are skipped
    // but still count towards the six. "BienC:0,50" puts "0,50" in slot 0.
    for (int n = 0; n < 6 && !f.atEnd(); ++n) {
        QString linea = QString::fromLatin1(f.readLine());
        while (linea.endsWith(QLatin1Char('\n')) || linea.endsWith(QLatin1Char('\r'))) linea.chop(1);
        for (int i = 0; i < labels.size(); ++i) {
            if (!linea.contains(labels[i])) continue;
            // Works on a copy, because remove changes the string in place and the whole line is
            // still needed for malos. A blank value is accepted and stored as it is.
            const QString valor = QString(linea).remove(labels[i]);
            // A value that is no amount is not taken: its box keeps what it had.
            if (!valor.trimmed().isEmpty() && !importe(valor))
                leidos.malos << QString::number(n + 1) + QStringLiteral(" (") + linea + QLatin1Char(')');
            else
                leidos.valores[size_t(i)] = valor;
            break;
        }
    }
    return leidos;
}

void FrmBonif::Abrir_Seteos() {
    const QString path = archivoImportes();
    QFile f(path);
    if (!f.exists()) {
        // The first opening leaves an empty file.
        if (f.open(QIODevice::WriteOnly)) f.close();
        return;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        ui::showError(errorConTitulo(QStringLiteral("Error ") + f.errorString() +
                                         QStringLiteral(" en procedimiento Abrir_Seteos"),
                                     QStringLiteral(" Error 75")),
                      this);
        return;
    }
    const ImportesLeidos leidos = leerImportes(f);
    const QList<QLineEdit*> cajas = cajasEnOrden();
    // Boxes whose label was not read keep their text: the zero from the constructor or, on a later
    // opening, what they held before. A blank value empties its box until Cargar or Guardar_Seteos
    // puts a zero there.
    for (size_t i = 0; i < leidos.valores.size(); ++i)
        if (leidos.valores[i]) cajas[qsizetype(i)]->setText(*leidos.valores[i]);
    const QStringList& malos = leidos.malos;
    if (!malos.isEmpty())
        ui::MsgBox(QStringLiteral("El archivo ") + kCaption + QStringLiteral(".ini tiene importes que no son numeros, "
                                                                           "en las lineas ") +
                       malos.join(QStringLiteral(", ")) + QStringLiteral("; esos importes no se leyeron."),
                   ui::Buttons::Ok, ui::Icon::Exclamation, kCaption, this);
}

// Writes the text of the boxes as it stands, without checking that it is a number; leerImportes
// reports such a line at the next opening. The labels come from etiquetas and the encoding is
// Latin-1, matching what the reader expects.
void FrmBonif::Guardar_Seteos() {
    QByteArray contenido;
    const QList<QLineEdit*> cajas = cajasEnOrden();
    for (int i = 0; i < 6; ++i) {
        if (cajas[i]->text().isEmpty()) cajas[i]->setText(cero());
        contenido += QString(etiquetas()[i] + cajas[i]->text()).toLatin1();
        contenido += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the real one only in commit, so a failed
    // or short write leaves the earlier prices in place.
    QSaveFile f(archivoImportes());
    if (!f.open(QIODevice::WriteOnly) || f.write(contenido) != contenido.size() || !f.commit()) {
        ErrorMessage m = errorEnFormulario(75, f.errorString(), QStringLiteral("Guardar_Seteos"), kScreenFrmBonif);
        m.title = QStringLiteral("Error 75");
        ui::showError(m, this);
    }
}

void FrmBonif::done(int result) {
    // Without a load the boxes may still hold their initial zeros, and saving them would overwrite
    // the stored prices. Clearing the flag afterwards makes the next show run Form_Load again.
    if (m_cargado) Guardar_Seteos();
    m_cargado = false;
    QDialog::done(result);
}

}  // namespace pellavo::audit
