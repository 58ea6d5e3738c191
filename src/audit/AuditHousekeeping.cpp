#include "audit/AuditHousekeeping.h"

#include <QtCore/QSet>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <limits>
#include <optional>

#include "core/db/Connection.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/grid/ReportGrid.h"

namespace pellavo::audit {

namespace {

constexpr int kLote = 400;          // ids bound per statement
constexpr int kCeldasMarcadas = 11;  // cells 0 .. 10 take the mark

// A whole number held by a cell (a number, or a text of digits), when it
// fits a trip or line id.
std::optional<qint64> entero(const ui::ReportItem* it) {
    if (!it) return std::nullopt;
    const QVariant& v = it->value();
    if (v.isNull() || !v.isValid()) return std::nullopt;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
        return static_cast<qint64>(d);
    }
    default: break;
    }
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

std::optional<qint32> idViaje(const ui::ReportItem* it) {
    const auto n = entero(it);
    if (!n || *n < std::numeric_limits<qint32>::min() || *n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return static_cast<qint32>(*n);
}

bool esTotal(const ui::ReportRecord* r) { return r->text(0) == kTotalGrupal || r->text(1) == kTotalGrupal; }

QString marcas(qsizetype n) {
    QString s;
    for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

// Runs sql (ending in "in ") once per batch of ids, the ids bound after the
// leading parameters.
template <class T>
qint64 porLotes(db::Connection& conn, const QString& sql, const QList<T>& ids, const db::Params& antes = {}) {
    qint64 n = 0;
    for (qsizetype i = 0; i < ids.size(); i += kLote) {
        const QList<T> lote = ids.mid(i, kLote);
        db::Params p = antes;
        for (T id : lote) p << id;
        n += conn.execute(sql + u'(' + marcas(lote.size()) + u')', p);
    }
    return n;
}

template <class T>
QList<qint32> viajesDeLineas(db::Connection& conn, const QString& tabla, const QList<T>& ids) {
    QList<qint32> out;
    for (qsizetype i = 0; i < ids.size(); i += kLote) {
        const QList<T> lote = ids.mid(i, kLote);
        db::Params p;
        for (T id : lote) p << id;
        auto rs = conn.open(QStringLiteral("select distinct id_viaje from ") + tabla + QStringLiteral(" where id_mod in (") +
                                marcas(lote.size()) + u')',
                            p, db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext())
            if (!rs->value(0).isNull() && !out.contains(rs->value(0).toInt())) out << rs->value(0).toInt();
    }
    return out;
}

}  // namespace

FilaAuditoria clasificarFila(const ui::ReportRow& row, AuditView v) {
    FilaAuditoria f;
    if (row.isNull() || row.isGroupRow()) return f;
    const ui::ReportRecord* r = row.record();
    if (!r || esTotal(r)) return f;
    if (v == AuditView::Viajes) {
        const QString first = r->text(0);
        if (first == QLatin1String("CARGA") || first == QLatin1String("DESCARGA")) {
            const auto mod = entero(r->itemOrNull(colv::IdMod));
            if (!mod) return f;
            f.tipo = first == QLatin1String("CARGA") ? FilaAuditoria::Carga : FilaAuditoria::Descarga;
            f.idMod = *mod;
            return f;
        }
        if (r->parentRecord()) return f;  // headings "TITULOS"
        const auto id = idViaje(r->itemOrNull(0));
        if (!id) return f;
        f.tipo = FilaAuditoria::Viaje;
        f.viaje = *id;
        return f;
    }
    const auto id = idViaje(r->itemOrNull(0));
    const auto mod = entero(r->itemOrNull(v == AuditView::Cargas ? colc::IdMod : cold::IdMod));
    if (!id || !mod) return f;
    f.tipo = v == AuditView::Cargas ? FilaAuditoria::Carga : FilaAuditoria::Descarga;
    f.viaje = *id;
    f.idMod = *mod;
    return f;
}

QList<qint32> viajesDeFilas(const ui::ReportGrid& grid, AuditView v, const QList<int>& rows) {
    QList<qint32> out;
    QSet<qint32> vistos;
    for (int i : rows) {
        const FilaAuditoria f = clasificarFila(grid.row(i), v);
        const bool nombra = f.tipo == FilaAuditoria::Viaje || (v != AuditView::Viajes && f.tipo != FilaAuditoria::Ninguna);
        if (nombra && !vistos.contains(f.viaje)) {
            vistos.insert(f.viaje);
            out << f.viaje;
        }
    }
    return out;
}

Borrado borradoDeFilas(const ui::ReportGrid& grid, AuditView v, const QList<int>& rows) {
    Borrado b;
    QSet<qint32> viajes;
    QSet<qint64> cargas, descargas;
    for (int i : rows) {
        const FilaAuditoria f = clasificarFila(grid.row(i), v);
        switch (f.tipo) {
        case FilaAuditoria::Ninguna: break;
        case FilaAuditoria::Viaje:
            if (!viajes.contains(f.viaje)) {
                viajes.insert(f.viaje);
                b.viajes << f.viaje;
            }
            break;
        case FilaAuditoria::Carga:
            if (!cargas.contains(f.idMod)) {
                cargas.insert(f.idMod);
                b.cargas << f.idMod;
            }
            break;
        case FilaAuditoria::Descarga:
            if (!descargas.contains(f.idMod)) {
                descargas.insert(f.idMod);
                b.descargas << f.idMod;
            }
            break;
        }
    }
    return b;
}

bool marcadoDuplicado(const ui::ReportRecord* record) {
    const ui::ReportItem* it = record ? record->itemOrNull(1) : nullptr;
    return it && it->backColor() == ui::colorFromBgr(kRojoDuplicado);
}

int marcarDuplicados(ui::ReportGrid& grid) {
    QSet<QStringList> distintas;
    distintas.reserve(grid.recordCount());
    int marcadas = 0;
    for (int i = 0; i < grid.recordCount(); ++i) {
        ui::ReportRecord* r = grid.record(i);
        if (esTotal(r)) continue;
        QStringList clave;
        clave.reserve(7);
        for (int c = 1; c <= 7; ++c) clave << r->text(c);
        if (distintas.contains(clave)) {
            const int n = std::min(kCeldasMarcadas, r->itemCount());
            for (int c = 0; c < n; ++c) r->item(c)->setBackColorBgr(kRojoDuplicado);
            ++marcadas;
        } else {
            distintas.insert(std::move(clave));
        }
    }
    return marcadas;
}

void eliminarRegistros(db::Connection& conn, const Borrado& b) {
    db::runTransaction(conn, [&] {
        // Trips that lose lines and stay get their totals summed again.
        const QList<qint32> porCargas = viajesDeLineas(conn, QStringLiteral("lectura_carga"), b.cargas);
        const QList<qint32> porDescargas = viajesDeLineas(conn, QStringLiteral("lectura_descarga"), b.descargas);
        porLotes(conn, QStringLiteral("delete from lectura_viajes where id in "), b.viajes);
        porLotes(conn, QStringLiteral("delete from lectura_carga where id_mod in "), b.cargas);
        porLotes(conn, QStringLiteral("delete from lectura_descarga where id_mod in "), b.descargas);
        porLotes(conn,
                 QStringLiteral("update lectura_viajes set Kg_Tot_Real = (select coalesce(sum(c.Kg_Real), 0) from "
                                "lectura_carga c where c.id_viaje = lectura_viajes.id) where id in "),
                 porCargas);
        porLotes(conn,
                 QStringLiteral("update lectura_viajes set cab_Tot = (select coalesce(sum(d.Cabezas), 0) from "
                                "lectura_descarga d where d.id_viaje = lectura_viajes.id) where id in "),
                 porDescargas);
    });
}

qint64 cambiarFechaViajes(db::Connection& conn, const QList<qint32>& viajes, const QDate& fecha) {
    qint64 n = 0;
    db::runTransaction(conn, [&] {
        n = porLotes(conn, QStringLiteral("update lectura_viajes set fecha = ? where id in "), viajes, {fecha});
    });
    return n;
}

Reasignacion& reasignarPrescripcion() {
    static Reasignacion r;
    return r;
}

MarcoFecha::MarcoFecha(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrFecha"));
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    auto* l = new QGridLayout(this);
    auto* titulo = new QLabel(QStringLiteral("Modificar Fecha"), this);
    QFont negrita = titulo->font();
    negrita.setBold(true);
    titulo->setFont(negrita);
    titulo->setCursor(Qt::SizeAllCursor);
    titulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->addWidget(titulo, 0, 0, 1, 2);
    Label3 = new QLabel(
        QStringLiteral("Seleccione los viajes que desee modificar la fecha, luego elija la fecha deseada desde el "
                       "combo. Para seleccionar más de una fila, mantenga presionada la tecla Control(Ctrl) de su "
                       "teclado mientras hace click con el mouse. Para concretar la operación presione el botón "
                       "Aceptar."),
        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    l->addWidget(Label3, 1, 0, 1, 2);
    DtFec = new ui::DatePicker(this);
    DtFec->setObjectName(QStringLiteral("DtFec"));
    DtFec->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    DtFec->setValue(QDate::currentDate());
    l->addWidget(DtFec, 2, 0, 1, 2);
    CmdAceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    CmdAceptar->setObjectName(QStringLiteral("CmdAceptar"));
    cmdcancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cmdcancelar->setObjectName(QStringLiteral("cmdcancelar"));
    l->addWidget(CmdAceptar, 3, 0);
    l->addWidget(cmdcancelar, 3, 1);
    // The wrapped instruction gets the height its text needs at this width.
    constexpr int kAncho = 320;
    const QMargins m = l->contentsMargins();
    Label3->setMinimumHeight(Label3->heightForWidth(kAncho - m.left() - m.right()));
    setFixedWidth(kAncho);
    adjustSize();
}

void MarcoFecha::mousePressEvent(QMouseEvent* event) {
    m_agarre = event->position().toPoint();
    QFrame::mousePressEvent(event);
}

void MarcoFecha::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        QPoint p = mapToParent(event->position().toPoint() - m_agarre);
        if (QWidget* w = parentWidget()) {
            p.setX(std::clamp(p.x(), 0, std::max(0, w->width() - width())));
            p.setY(std::clamp(p.y(), 0, std::max(0, w->height() - height())));
        }
        move(p);
    }
    QFrame::mouseMoveEvent(event);
}

}  // namespace pellavo::audit
