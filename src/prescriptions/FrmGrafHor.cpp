#include "prescriptions/FrmGrafHor.h"

#include <QtCore/QRandomGenerator>
#include <algorithm>
#include <optional>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/charts/Chart.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "printing/AnalysisOutput.h"

namespace pellavo::prescriptions {

namespace {

const QString kScreenFrmGrafHor = QStringLiteral("FrmGrafHor");

db::Connection& conexion() {
    const auto& c = G().Conexion_Principal;
    if (!c) pellavo::raise(err::ObjectNotSet);
    return *c;
}

QDate asDate(const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (!v.isValid() || v.isNull()) pellavo::raise(err::InvalidUseOfNull);
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!d.isValid()) pellavo::raise(err::TypeMismatch);
    return d;
}

// Hours and minutes of a time of day, "HHMM"; seconds dropped.
QString horaMinutos(const QVariant& v) {
    if (!v.isValid() || v.isNull()) pellavo::raise(err::InvalidUseOfNull);
    QTime t;
    if (v.typeId() == QMetaType::QDateTime) t = v.toDateTime().time();
    else if (v.typeId() == QMetaType::QTime) t = v.toTime();
    else {
        const QString s = v.toString().trimmed();
        const QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        t = dt.isValid() ? dt.time() : QTime::fromString(s.left(5), QStringLiteral("HH:mm"));
    }
    if (!t.isValid()) pellavo::raise(err::TypeMismatch);
    const int h = t.hour(), m = t.minute();
    const QChar c[4] = {QChar(u'0' + h / 10), QChar(u'0' + h % 10), QChar(u'0' + m / 10), QChar(u'0' + m % 10)};
    return QString(c, 4);
}

QString diaTexto(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// Marker of each unload number: eight shapes, the ninth to the eleventh
// take the first, the third and the sixth again.
ui::MarkerShape forma(int n) {
    using S = ui::MarkerShape;
    static const S shapes[] = {S::Circle,       S::Square, S::Diamond,  S::TriangleUp, S::TriangleDown, S::Star,
                               S::Pentagon,     S::Cross,  S::Circle,   S::Diamond,    S::Star};
    return shapes[(n - 1) % 11];
}

}  // namespace

Horarios cargarHorarios(db::Connection& conn, const QDate& desde, const QDate& hasta, const QString& rodeo) {
    Horarios out;
    if (rodeo.isEmpty() || !desde.isValid() || !hasta.isValid() || hasta < desde) return out;
    // The day alone is read (a date and time would be put into local time
    // row by row); the order stays that of the date and time.
    auto rs = conn.open(QStringLiteral("select date(v.fecha), d.Hora, d.Descripcion from lectura_viajes v inner join "
                                       "lectura_descarga d on v.id = d.id_viaje where d.Descripcion = ? and "
                                       "v.fecha >= ? and v.fecha < ? order by v.fecha, d.Hora"),
                        {rodeo, desde, hasta.addDays(1)});
    QDate anterior;
    int contador = 0;
    for (; !rs->eof(); rs->moveNext()) {
        if (rs->value(2).toString() != rodeo) continue;  // the engines compare without regard to case
        const QDate dia = asDate(rs->value(0));
        if (dia != anterior) {
            anterior = dia;
            contador = 0;
        }
        ++contador;
        out.filas.push_back({dia, contador, horaMinutos(rs->value(1))});
        out.maximoViajes = std::max(out.maximoViajes, contador);
    }
    return out;
}

FrmGrafHor::FrmGrafHor(QWidget* parent)
    : AnalysisFrame(kScreenFrmGrafHor, QStringLiteral("Grafico de Horarios"), 16740, 10380, parent) {
    CmbFiltro = new QComboBox;
    CmbFiltro->setObjectName(QStringLiteral("CmbFiltro"));
    CmbFiltro->setEditable(true);
    CmbFiltro->setInsertPolicy(QComboBox::NoInsert);
    CmbFiltro->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CmbFiltro->setMinimumContentsLength(8);
    LblFiltro = addFilter(QStringLiteral("Rodeo:"), CmbFiltro, QStringLiteral("LblFiltro"));
    Report->setVisible(false);

    colorAleatorio = [] {
        auto* g = QRandomGenerator::global();
        const quint32 r = g->bounded(256), v = g->bounded(256), a = g->bounded(256);
        return (r << 16) | (v << 8) | a;
    };

    // Export and print errors are reported as the audit's.
    salidaAnalisis(QStringLiteral("FrmAuditoria"), [this] {
        return printing::tituloConRango(windowTitle(), DTdesde->value(), DThasta->value());
    });

    connect(CmdVer, &QPushButton::clicked, this, [this] { Cargar(); });
    connect(CmbFiltro, &QComboBox::activated, this, [this] { Cargar(); });
    connect(CmbFiltro->lineEdit(), &QLineEdit::textEdited, this, [this] { Cargar(); });
    CmbFiltro->installEventFilter(this);
    CmbFiltro->lineEdit()->installEventFilter(this);

    Form_Load();
}

FrmGrafHor::~FrmGrafHor() = default;

bool FrmGrafHor::eventFilter(QObject* watched, QEvent* event) {
    if (filtroCedeFoco(watched, event, CmbFiltro)) Cargar();
    return AnalysisFrame::eventFilter(watched, event);
}

void FrmGrafHor::Form_Load() {
    Cargar_Rodeos();
    const QDate hoy = QDate::currentDate();
    DTdesde->setValue(hoy.addDays(-15));
    DThasta->setValue(hoy);
    Maximo_Viajes = 0;
    Tabb->setCurrentIndex(kTabGrafico);
}

void FrmGrafHor::Cargar_Rodeos() {
    llenarFiltro(CmbFiltro, QStringLiteral("select distinct descripcion from lectura_descarga "),
                 QStringLiteral("Cargar_Rodeos"));
}

void FrmGrafHor::Cargar() {
    // The columns and rows reach the view once, at the populate.
    std::optional<ui::ReportGrid::UpdateScope> lote(std::in_place, *Report);
    Report->clearRecords();
    Report->clearColumns();
    Report->addColumn(0, QStringLiteral("Fecha"), 50);
    Report->addColumn(1, QStringLiteral("Viaje"), 100);
    Report->addColumn(2, QStringLiteral("Hora"), 100);
    Maximo_Viajes = 0;
    try {
        mostrarEspera(0);
        const Horarios h = cargarHorarios(conexion(), DTdesde->value(), DThasta->value(), CmbFiltro->currentText());
        // The rows come by day: each day's caption is written once.
        QDate diaActual;
        QString diaCaption;
        for (const DescargaHorario& f : h.filas) {
            ui::ReportRecord* r = Report->addRecord();
            if (f.dia != diaActual) {
                diaActual = f.dia;
                diaCaption = diaTexto(f.dia);
            }
            r->addItem(f.dia)->setCaption(diaCaption);
            r->addItem(QString(QStringLiteral("Viaje ") + QString::number(f.viaje)));
            r->addItem(f.hora);
        }
        Maximo_Viajes = h.maximoViajes;
    } catch (const VbError& e) {
        Report->clearRecords();
        Report->populate();
        lote.reset();
        ocultarEspera();
        errorEnProcedimiento(e, QStringLiteral("Cargar"));
        return;
    }
    ocultarEspera();
    Report->populate();
    lote.reset();
    ui::letScreensBreathe();
    Graficar();
}

void FrmGrafHor::Graficar() {
    try {
        const QDate desde = DTdesde->value();
        const QDate hasta = DThasta->value();
        if (!desde.isValid() || !hasta.isValid() || hasta < desde) pellavo::raise(err::SubscriptOutOfRange);
        const int n = static_cast<int>(desde.daysTo(hasta)) + 1;
        QStringList dias;
        dias.reserve(n);
        for (QDate d = desde; d <= hasta; d = d.addDays(1)) dias << diaTexto(d);

        struct Serie {
            int viaje;
            ui::ChartValues valores;
            quint32 color;
        };
        std::vector<Serie> series;
        for (int v = 1; v <= Maximo_Viajes; ++v) {
            const QString nombre = QStringLiteral("Viaje ") + QString::number(v);
            const bool dibujar = v <= kMaxDataSets;
            ui::ChartValues valores(dibujar ? n : 0);  // a day without this unload gets no marker
            if (dibujar) {
                QDate d = desde;
                int j = 0;
                for (int i = 0; i < Report->recordCount(); ++i) {
                    const ui::ReportRecord* r = Report->record(i);
                    if (r->text(1) != nombre) continue;
                    const QDate dia = asDate(r->item(0)->value());
                    if (dia < d) pellavo::raise(err::SubscriptOutOfRange);
                    j += static_cast<int>(d.daysTo(dia));
                    if (j >= n) pellavo::raise(err::SubscriptOutOfRange);
                    valores[j] = r->text(2).toDouble();
                    d = dia.addDays(1);
                    ++j;
                }
            }
            const quint32 color = colorAleatorio ? colorAleatorio() : 0x000000;
            if (dibujar) series.push_back({v, std::move(valores), color});
        }

        Chart->clear();
        ui::ChartStyle& s = Chart->style();
        s.axisLineWidth = 3;
        // Times are hours x 100 + minutes: 10:00 reads 1000, not 1.000.
        s.thousandsMark = false;
        QFont ejes(QStringLiteral("Arial"), 12);
        ejes.setBold(true);
        ejes.setItalic(true);
        s.axisTitleFont = ejes;
        Chart->setTitle(QStringLiteral("Horarios de Alimentacion - ") + CmbFiltro->currentText() +
                        QStringLiteral(" - Desde: ") + diaTexto(desde) + QStringLiteral(" Hasta: ") + diaTexto(hasta));
        Chart->setYTitle(QStringLiteral("Horarios"));
        Chart->setXTitle(QStringLiteral("Dias"));
        Chart->setXLabels(dias);
        for (const Serie& se : series) {
            const int k = Chart->addSeries(QStringLiteral("Viaje ") + QString::number(se.viaje), se.valores, se.color,
                                           ui::ChartKind::Scatter);
            Chart->setMarker(k, forma(se.viaje), 13);
        }
        Chart->render();
        ocultarEspera();
    } catch (const VbError& e) {
        ui::showError(errorEnFormulario(e, QStringLiteral("Graficar"), QStringLiteral("FrmAuditoria")), this);
    }
}

}  // namespace pellavo::prescriptions
