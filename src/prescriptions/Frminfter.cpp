#include "prescriptions/Frminfter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/TabletFold.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "printing/AnalysisOutput.h"
#include "prescriptions/GroupTotals.h"
#include "users/Access.h"

namespace pellavo::prescriptions {

namespace {

const QString kScreenFrminfter = QStringLiteral("Frminfter");
const QString kFecha = QStringLiteral("Fecha");

db::Connection& conexionFrminfter() {
    const auto& c = G().Conexion_Principal;
    if (!c) pellavo::raise(err::ObjectNotSet);
    return *c;
}

QDate asDateFrminfter(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (!v.isValid() || v.isNull()) pellavo::raise(err::InvalidUseOfNull);
    const QString t = v.toString();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid()) d = QDate::fromString(t.left(10), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid()) pellavo::raise(err::TypeMismatch);
    return d;
}

QString textoFrminfter(const QVariant& v) {
    if (!v.isValid() || v.isNull()) pellavo::raise(err::InvalidUseOfNull);
    return v.toString();
}

QString enteroFrminfter(double v) { return kilosTexto(v, 0); }
QString dosDecimalesFrminfter(double v) { return kilosTexto(v, 2); }
QString diaTextoFrminfter(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Texts grouped character by character on both engines (the columns
// compare without regard to case).
QString exacto(const db::Connection& c) {
    return c.engine() == db::Engine::MySql ? QStringLiteral(" collate utf8mb4_bin") : QStringLiteral(" collate binary");
}

// Kilograms as "#,##0" shows them and reads them back: whole, half away
// from zero.
double kilosEnteros(double kg) {
    const double r = std::round(kg);
    return r == 0 ? 0.0 : r;
}

double diferencia(double real, double prescripto) { return kilosEnteros(real - prescripto); }
double porcentaje(double dif, double prescripto) { return prescripto > 0 ? dif / prescripto * 100.0 : 0.0; }

// A row's key: its day, recipe and feed, the names as the mixer tablet
// spells them (a reading sent back by the tablet meets the accented name it
// was sent as; case and blanks still tell rows apart).
QString clave(const QDate& dia, const QString& receta, const QString& alimento) {
    return QString::number(dia.isValid() ? dia.toJulianDay() : 0) + QChar(0x1f) + db::plegarAcentos(receta) +
           QChar(0x1f) + db::plegarAcentos(alimento);
}

}  // namespace

Comparativo cargarComparativo(db::Connection& conn, const QDate& desde, const QDate& hasta, bool porDia,
                              const QString& filtro) {
    Comparativo out;
    if (!desde.isValid() || !hasta.isValid() || hasta < desde) return out;

    // The prescriptions sent up to the last day, by day.
    std::vector<std::pair<QDate, qint64>> enviadas;
    {
        auto rs = conn.open(QStringLiteral("select id, fecha from prescripcion where fecha < ?"), {hasta.addDays(1)});
        for (; !rs->eof(); rs->moveNext()) enviadas.emplace_back(asDateFrminfter(rs->value(1)), rs->value(0).toLongLong());
    }
    std::sort(enviadas.begin(), enviadas.end());

    // The one in force each day: the lowest id of the day, else the highest
    // id of the days before. Once a day has one, every later day has one.
    std::vector<std::pair<QDate, qint64>> enVigor;
    size_t k = 0;
    qint64 maxAntes = 0;
    bool hayAntes = false;
    for (QDate d = desde; d <= hasta; d = d.addDays(1)) {
        while (k < enviadas.size() && enviadas[k].first < d) {
            maxAntes = hayAntes ? std::max(maxAntes, enviadas[k].second) : enviadas[k].second;
            hayAntes = true;
            ++k;
        }
        if (k < enviadas.size() && enviadas[k].first == d)
            enVigor.emplace_back(d, enviadas[k].second);  // sorted: the lowest id of the day comes first
        else if (hayAntes)
            enVigor.emplace_back(d, maxAntes);
    }
    if (enVigor.empty()) return out;

    const QString bin = exacto(conn);
    const bool conFiltro = !filtro.isEmpty();

    // Prescribed half: scenario 1 trips of the prescriptions in force, per
    // recipe and feed in whole kilograms (as the engines format the sum).
    struct Linea {
        QString receta, alimento;
        double kilos = 0;
    };
    QHash<qint64, std::vector<Linea>> prescriptas;
    {
        QSet<qint64> ids;
        for (const auto& p : enVigor) ids.insert(p.second);
        QStringList lista;
        lista.reserve(ids.size());
        for (qint64 id : ids) lista << QString::number(id);
        QString sql = QStringLiteral("select p.id_prescripcion, p.descripcion") + bin + QStringLiteral(", d.Alimento") +
                      bin +
                      QStringLiteral(", sum(d.Kilos) from prescripcion_viajes p inner join "
                                     "prescripcion_detalle_alimentos d on p.id_prescripcion = d.id_prescripcion "
                                     "and p.id_viaje = d.id_viaje where p.id_escenario = 1 and p.id_prescripcion in (") +
                      lista.join(QLatin1Char(',')) + QStringLiteral(") ");
        db::Params params;
        if (conFiltro) {
            sql += QStringLiteral("and ") + db::plegarAcentosSql(QStringLiteral("p.descripcion")) +
                   QStringLiteral(" like ? ");
            params << db::plegarAcentos(filtro);
        }
        sql += QStringLiteral("group by p.id_prescripcion, p.descripcion") + bin + QStringLiteral(", d.Alimento") + bin;
        auto rs = conn.open(sql, params);
        for (; !rs->eof(); rs->moveNext())
            prescriptas[rs->value(0).toLongLong()].push_back(
                {textoFrminfter(rs->value(1)), textoFrminfter(rs->value(2)), kilosEnteros(kilos(rs->value(3)))});
    }

    // Real half: the loads of the readings of the days with a prescription,
    // per reading date, recipe and feed. A server formats each sum in whole
    // kilograms; the local database gives it as it is.
    QHash<QDate, std::vector<Linea>> reales;
    {
        // The day alone is read (a date and time would be put into local
        // time row by row); the groups stay those of the date and time.
        QString sql = QStringLiteral("select date(v.fecha), v.des_receta") + bin + QStringLiteral(", c.Descripcion") +
                      bin +
                      QStringLiteral(", sum(c.Kg_Real) from lectura_viajes v inner join lectura_carga c on "
                                     "c.id_viaje = v.id where v.fecha >= ? and v.fecha < ? ");
        db::Params params{enVigor.front().first, hasta.addDays(1)};
        if (conFiltro) {
            sql += QStringLiteral("and ") + db::plegarAcentosSql(QStringLiteral("v.des_receta")) +
                   QStringLiteral(" like ? ");
            params << db::plegarAcentos(filtro);
        }
        sql += QStringLiteral("group by v.fecha, v.des_receta") + bin + QStringLiteral(", c.Descripcion") + bin +
               QStringLiteral(" order by v.fecha, v.des_receta") + bin + QStringLiteral(", c.Descripcion") + bin;
        const bool enteros = conn.engine() == db::Engine::MySql;
        auto rs = conn.open(sql, params);
        for (; !rs->eof(); rs->moveNext()) {
            const double kg = kilos(rs->value(3));
            reales[asDateFrminfter(rs->value(0))].push_back(
                {textoFrminfter(rs->value(1)), textoFrminfter(rs->value(2)), enteros ? kilosEnteros(kg) : kg});
        }
    }

    // Day by day, the prescribed lines and then the real ones join the rows:
    // a row met again adds to its figures and is left in whole kilograms,
    // so over a range each day is rounded into the sum. The totals add the
    // lines as they came.
    // A row the prescribed half meets shows the names it was prescribed
    // with; one only the readings have, the names they came with.
    QHash<QString, size_t> indice;
    std::vector<bool> nombrePrescripto;
    auto unir = [&](const QDate& dia, const Linea& l, double prescripto, double real, bool dePrescripcion) {
        out.totalPrescripto += prescripto;
        out.totalReal += real;
        const QDate d = porDia ? dia : QDate();
        const QString c = clave(d, l.receta, l.alimento);
        const auto it = indice.constFind(c);
        if (it == indice.constEnd()) {
            indice.insert(c, out.filas.size());
            out.filas.push_back({d, l.receta, l.alimento, prescripto, real});
            nombrePrescripto.push_back(dePrescripcion);
            return;
        }
        FilaComparativo& f = out.filas[*it];
        f.prescripto = kilosEnteros(f.prescripto + prescripto);
        f.real = kilosEnteros(f.real + real);
        if (dePrescripcion && !nombrePrescripto[*it]) {
            f.receta = l.receta;
            f.alimento = l.alimento;
            nombrePrescripto[*it] = true;
        }
    };
    for (const auto& [dia, id] : enVigor) {
        if (const auto p = prescriptas.constFind(id); p != prescriptas.constEnd())
            for (const Linea& l : *p) unir(dia, l, l.kilos, 0, true);
        if (const auto r = reales.constFind(dia); r != reales.constEnd())
            for (const Linea& l : *r) unir(dia, l, 0, l.kilos, false);
    }

    std::sort(out.filas.begin(), out.filas.end(), [](const FilaComparativo& a, const FilaComparativo& b) {
        if (a.dia != b.dia) return a.dia < b.dia;
        if (const int c = a.receta.compare(b.receta); c != 0) return c < 0;
        return a.alimento.compare(b.alimento) < 0;
    });
    return out;
}

// ---- The window ----------------------------------------------------------------

Frminfter::Frminfter(QWidget* parent)
    : AnalysisFrame(kScreenFrminfter, QStringLiteral("Recetas Ofrecidas Totalizadas Prescriptas VS Real"), 16740, 10380,
                    parent) {
    CmbFiltro = new QComboBox;
    CmbFiltro->setObjectName(QStringLiteral("CmbFiltro"));
    CmbFiltro->setEditable(true);
    CmbFiltro->setInsertPolicy(QComboBox::NoInsert);
    CmbFiltro->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CmbFiltro->setMinimumContentsLength(8);
    LblFiltro = addFilter(QStringLiteral("Receta:"), CmbFiltro, QStringLiteral("LblFiltro"));
    ChFec = new QCheckBox(QStringLiteral("Agrupar por fecha"), FrFiltro);
    ChFec->setObjectName(QStringLiteral("ChFec"));
    filterLayout()->addSpacing(6);
    filterLayout()->addWidget(ChFec);

    Report->setShowFooter(true);
    Report->setAllowUserGrouping(true);

    T1 = new QTimer(this);
    T1->setSingleShot(true);
    T1->setInterval(300);
    connect(T1, &QTimer::timeout, this, [this] { T1_Timer(); });

    // Export and print errors are reported as the audit's.
    salidaAnalisis(QStringLiteral("FrmAuditoria"), [this] {
        return printing::tituloConRango(windowTitle(), DTdesde->value(), DThasta->value());
    });

    connect(CmdVer, &QPushButton::clicked, this, [this] { Cargar(); });
    connect(CmbFiltro, &QComboBox::activated, this, [this] { Cargar(); });
    connect(CmbFiltro->lineEdit(), &QLineEdit::textEdited, this, [this] { Cargar(); });
    CmbFiltro->installEventFilter(this);
    CmbFiltro->lineEdit()->installEventFilter(this);
    connect(ChFec, &QCheckBox::clicked, this, [this] { ChFec_Click(); });
    connect(Report, &ui::ReportGrid::columnArrangementChanged, this,
            [this](int column, int reason) { Report_ColumnArrangementChanged(column, reason); });

    Form_Load();
}

Frminfter::~Frminfter() = default;

Frminfter* Frminfter::instancia(QWidget* owner) {
    static QPointer<Frminfter> unica;
    if (!unica) {
        unica = new Frminfter(owner);
    } else {
        if (unica->parentWidget() != owner && !unica->isVisible()) unica->setParent(owner, unica->windowFlags());
        unica->reiniciar();
    }
    return unica;
}

bool Frminfter::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the recipe box for another control loads (its validation).
    if (filtroCedeFoco(watched, event, CmbFiltro)) Cargar();
    return AnalysisFrame::eventFilter(watched, event);
}

void Frminfter::Form_Load() {
    Cargar_Recetas();
    const QDate hoy = QDate::currentDate();
    DTdesde->setValue(QDate(hoy.year(), hoy.month(), 1));
    DThasta->setValue(hoy);
    Report->redraw();
    setGraficoVisible(false);
}

void Frminfter::reiniciar() {
    T1->stop();
    Report->clearRecords();
    Report->clearColumns();
    Report->populate();
    CmbFiltro->setEditText(QString());
    ChFec->setChecked(false);
    Chart->clear();
    Chart->render();
    Form_Load();
}

void Frminfter::Cargar_Recetas() {
    llenarFiltro(CmbFiltro, QStringLiteral("select distinct descripcion from prescripcion_viajes "),
                 QStringLiteral("Cargar_Recetas"));
}

void Frminfter::ChFec_Click() { setGraficoVisible(ChFec->isChecked()); }

void Frminfter::Cargar() {
    const bool porDia = ChFec->isChecked();
    const QDate desde = DTdesde->value();
    const QDate hasta = DThasta->value();
    const QString filtro = CmbFiltro->currentText();
    try {
        T1->stop();
        // The columns and rows reach the view once, at the populate.
        ui::ReportGrid::UpdateScope lote(*Report);
        Report->clearRecords();
        Report->clearColumns();
        const int o = porDia ? 0 : -1;  // cell of a date-mode column in this mode
        auto col = [&](int cell, const QString& caption, int width, bool right) {
            ui::ReportColumn* c = Report->addColumn(cell + o, caption, width);
            c->setEditable(false);
            c->setResizable(true);
            if (right) c->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            c->setAutoSize(!right);  // the figures keep their width, the names take the rest
            c->setFooterAlignment(Qt::AlignRight | Qt::AlignVCenter);
            return c;
        };
        if (porDia) col(Fecha, kFecha, 50, false)->setVisible(false);
        col(Receta, QStringLiteral("Receta"), 170, false);
        col(Alimento, QStringLiteral("Alimento"), 150, false);
        col(KgPres, QStringLiteral("Kilos Prescriptos'"), 125, true);
        col(KgReal, QStringLiteral("Kilos Reales'"), 110, true);
        col(Dif, QStringLiteral("Diferencia'"), 100, true);
        col(DifPct, QStringLiteral("% Diferencia'"), 110, true);

        const int dias = desde.isValid() && hasta.isValid() ? std::max<qint64>(0, desde.daysTo(hasta) + 1) : 0;
        mostrarEspera(dias);
        const Comparativo c = cargarComparativo(conexionFrminfter(), desde, hasta, porDia, filtro);
        // The rows come sorted by day: each day's caption is written once.
        QDate diaActual;
        QString diaCaption;
        for (const FilaComparativo& f : c.filas) {
            ui::ReportRecord* r = Report->addRecord();
            if (porDia) {
                if (f.dia != diaActual) {
                    diaActual = f.dia;
                    diaCaption = diaTextoFrminfter(f.dia);
                }
                r->addItem(f.dia)->setCaption(diaCaption);
            }
            r->addItem(f.receta);
            r->addItem(f.alimento);
            const double dif = diferencia(f.real, f.prescripto);
            const double pct = porcentaje(dif, f.prescripto);
            r->addItem(f.prescripto)->setCaption(enteroFrminfter(f.prescripto));
            r->addItem(f.real)->setCaption(enteroFrminfter(f.real));
            r->addItem(dif)->setCaption(enteroFrminfter(dif));
            r->addItem(pct)->setCaption(dosDecimalesFrminfter(pct));
        }
        FrEspere->setValue(dias);
        ocultarEspera();

        const double dif = diferencia(c.totalReal, c.totalPrescripto);
        Report->columnByItemIndex(Receta + o)->setFooterText(QStringLiteral("Consumo total"));
        Report->columnByItemIndex(KgPres + o)->setFooterText(enteroFrminfter(c.totalPrescripto));
        Report->columnByItemIndex(KgReal + o)->setFooterText(enteroFrminfter(c.totalReal));
        Report->columnByItemIndex(Dif + o)->setFooterText(enteroFrminfter(dif));
        Report->columnByItemIndex(DifPct + o)->setFooterText(dosDecimalesFrminfter(porcentaje(dif, c.totalPrescripto)));

        Columna_Agrupada = 0;
        Report->addGroupColumn(Report->column(0));
        if (porDia) arrangementChanged(0, ui::reportreason::ColumnGrouped, false);
        Report->groupColumn(0)->setSortAscending(true);
        Report->populate();
    } catch (const VbError& e) {
        ocultarEspera();
        errorEnProcedimiento(e, QStringLiteral("Cargar"));
    }
}

// ---- Day totals -----------------------------------------------------------------

void Frminfter::Report_ColumnArrangementChanged(int column, int reason) { arrangementChanged(column, reason, true); }

void Frminfter::arrangementChanged(int column, int reason, bool populate) {
    const ui::ReportColumn* c = Report->columnByItemIndex(column);
    if (!c || c->caption() != kFecha) return;
    if (reason == ui::reportreason::ColumnGrouped) {
        Columna_Agrupada = column;
        if (populate) {
            removeTotalRows(*Report, Receta);
            Report->populate();
        }
        T1->start(300);
    }
    Report->redraw();
}

void Frminfter::T1_Timer() {
    T1->stop();
    // The load and the regrouping populated the grid before starting the
    // timer: its rows are current.
    if (Report->groupColumnCount() == 0) return;
    try {
        mostrarEspera(std::max(1, Report->rowCount()));
        addDayTotals(*Report);
        Report->populate();
        FrEspere->setValue(FrEspere->maximum());
    } catch (const VbError& e) {
        ocultarEspera();
        ui::showError(errorEnFormulario(e, QStringLiteral("T1_Timer"), QStringLiteral("FrmAuditoria")), this);
        return;
    }
    ocultarEspera();
    Graficar_Prescripto_Real();
}

// ---- Chart ----------------------------------------------------------------------

void Frminfter::Graficar_Prescripto_Real() {
    if (!ChFec || !ChFec->isChecked()) return;
    const QDate desde = DTdesde->value();
    const QDate hasta = DThasta->value();
    if (!desde.isValid() || !hasta.isValid() || hasta < desde) return;  // no day to draw: the picture stays
    const int n = static_cast<int>(desde.daysTo(hasta)) + 1;

    QStringList etiquetas;
    etiquetas.reserve(n);
    for (QDate d = desde; d <= hasta; d = d.addDays(1)) etiquetas << diaTextoFrminfter(d);

    ui::ChartValues prescripto(n), real(n);  // days after the last total stay empty
    int pos = 0;
    QDate actual = desde;
    for (const ui::ReportRecord* r : recordsInDisplayOrder(*Report)) {
        if (!isTotalRow(r, Receta)) continue;
        QDate dia;
        try {
            dia = asDateFrminfter(r->item(Fecha)->value());
        } catch (const VbError&) {
            return;
        }
        while (pos < n && dia != actual) {
            prescripto[pos] = 0.0;
            real[pos] = 0.0;
            actual = actual.addDays(1);
            ++pos;
        }
        if (pos >= n) return;  // a day out of the range or out of order: the picture stays
        prescripto[pos] = r->item(KgPres)->value().toDouble();
        real[pos] = r->item(KgReal)->value().toDouble();
        actual = actual.addDays(1);
        ++pos;
    }

    auto nombre = [&](int cell) {
        const ui::ReportColumn* c = Report->columnByItemIndex(cell);
        return c ? c->caption() : QString();
    };
    QString tituloX;
    for (int g = 0; g < Report->groupColumnCount(); ++g) tituloX = Report->groupColumn(g)->caption();

    Chart->clear();
    Chart->setTitle(QStringLiteral("Comparativo - Desde: ") + diaTextoFrminfter(desde) + QStringLiteral(" Hasta: ") +
                    diaTextoFrminfter(hasta));
    Chart->setYTitle(QStringLiteral("Escala en Kilos"));
    Chart->setXTitle(tituloX);
    Chart->setXLabels(etiquetas);
    Chart->setXLabelAngle(n > 6 ? 90 : 0);
    Chart->addSeries(nombre(KgPres), prescripto, 0x0000FF, ui::ChartKind::Bar);
    Chart->addSeries(nombre(KgReal), real, 0xFF0000, ui::ChartKind::Bar);
    Chart->render();
    ocultarEspera();
}

// ---- Openers --------------------------------------------------------------------

std::function<void(Frminfter&)>& comparativoShowHook() {
    static std::function<void(Frminfter&)> hook;
    return hook;
}

void abrirComparativo(QWidget* owner, const QDate& dia) {
    if (!users::verificarAcceso(QStringLiteral("comppres"), 0, owner)) return;
    auto w = std::make_unique<Frminfter>(owner);
    w->DTdesde->setValue(dia);
    w->DThasta->setValue(dia);
    w->ChFec->setChecked(true);
    w->ChFec_Click();
    w->Tabb->setCurrentIndex(Frminfter::kTabGrafico);
    w->Cargar();
    if (comparativoShowHook()) comparativoShowHook()(*w);
    else ui::showModal(w.get());
}

}  // namespace pellavo::prescriptions
