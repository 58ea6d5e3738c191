#include "reports/sharing/ReportDownload.h"

#include <QtCore/QScopeGuard>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/ReadOnly.h"
#include "core/db/TextBounds.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "exchange/CloudChannel.h"
#include "exchange/CloudSql.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/designer/ReportDefinition.h"
#include "reports/sharing/ReportUpload.h"

namespace pellavo::reports {

namespace {

const QString kScreenReportDownload = QStringLiteral("FrmCreacion");

// Local columns whose value must be a whole number, by detail table:
// Opcion everywhere, and Id_Campo of the totals.
bool esEntero(int tabla, int pos) { return pos == 0 || (tabla == 3 && pos == 1); }

std::optional<qint64> entero(const QString& texto) {
    bool ok = false;
    const qint64 v = texto.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// Reads the server's rows of one statement on either route: the web route
// by the keys given, the database route by position (first position given).
class LectorNube {
public:
    explicit LectorNube(exchange::CloudChannel& canal) : m_canal(canal) {}

    std::vector<QVariantList> filas(const QString& sql, const QStringList& claves, int desde) {
        std::vector<QVariantList> out;
        if (m_canal.route() == exchange::CloudRoute::Web) {
            const exchange::CloudReply r = m_canal.query(sql);
            if (r.status != 200)
                raise(err::InvalidProcedureCall,
                      QStringLiteral("El servidor respondió %1 a la lectura de los reportes").arg(r.status));
            if (!r.error.isEmpty())
                raise(err::InvalidProcedureCall, QStringLiteral("Respuesta del servidor no válida: ") + r.error);
            for (const JsonValue& o : r.records) {
                QVariantList f;
                for (const QString& k : claves) {
                    const JsonValue& v = o.item(k);
                    f << (v.isNull() || v.isEmpty() ? QVariant(QString()) : QVariant(v.toString()));
                }
                out.push_back(f);
            }
        } else {
            auto rs = m_canal.remote().open(sql, {}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                QVariantList f;
                for (int k = 0; k < claves.size(); ++k) {
                    const QVariant v = rs->value(desde + k);
                    f << (v.isNull() ? QVariant(QString()) : QVariant(v.toString()));
                }
                out.push_back(f);
            }
        }
        return out;
    }

private:
    exchange::CloudChannel& m_canal;
};

const QStringList kClavesReporte{QStringLiteral("id"), QStringLiteral("Nombre"), QStringLiteral("Icono")};

void leerDetalle(LectorNube& lector, ReporteNube& r, const QString& cola) {
    for (int k = 0; k < 4; ++k) {
        const QString tabla = tablaDetalle(k);
        r.detalle[size_t(k)] =
            lector.filas(QStringLiteral("select *  from ") + tabla + QStringLiteral(" where id_cli = ") + cola,
                         columnasNube(tabla).mid(1), 2);
    }
}

struct Descarga {
    ReporteNube padre;
    QString nombre;
    std::vector<ReporteNube> hijos;
};

// Everything of one ticked report from the server; nothing when the server
// no longer holds it.
std::optional<Descarga> leerDescarga(LectorNube& lector, qint64 idCli, qint64 id, const QString& cliente) {
    const QString c = QString::number(idCli);
    const auto filas = lector.filas(QStringLiteral("select *  from reportes where id_cli = ") + c +
                                        QStringLiteral(" and id = ") + QString::number(id) + u' ',
                                    kClavesReporte, 1);
    if (filas.empty()) return std::nullopt;
    Descarga d;
    d.padre.id = id;
    d.padre.nombre = filas.front().value(1).toString();
    d.padre.icono = filas.front().value(2).toString();
    d.nombre = d.padre.nombre + QStringLiteral(" (") + cliente + u')';
    leerDetalle(lector, d.padre, c + QStringLiteral(" and id = ") + QString::number(id) + u' ');
    const auto hijos = lector.filas(QStringLiteral("select *  from reportes where id_cli = ") + c +
                                        QStringLiteral(" and Hijo = ") + QString::number(id) + u' ',
                                    kClavesReporte, 1);
    for (const QVariantList& h : hijos) {
        ReporteNube r;
        const std::optional<qint64> idHijo = entero(h.value(0).toString());
        if (!idHijo) raise(err::TypeMismatch, QStringLiteral("El servidor devolvió un id de reporte no válido"));
        r.id = *idHijo;
        r.nombre = h.value(1).toString();
        r.icono = h.value(2).toString();
        leerDetalle(lector, r, c + QStringLiteral(" and id = ") + QString::number(r.id) + u' ');
        d.hijos.push_back(std::move(r));
    }
    return d;
}

}  // namespace

QString tablaDetalle(int k) {
    static const QStringList t{QStringLiteral("detalle_reporte"), QStringLiteral("detalle_reporte_agrupa"),
                               QStringLiteral("detalle_reporte_grafico"), QStringLiteral("detalle_reporte_totaliza")};
    return t.at(k);
}

QStringList columnasDetalleLocal(int k) {
    switch (k) {
    case 0: {
        QStringList c{QStringLiteral("id"), QStringLiteral("Opcion"), QStringLiteral("Nombre"), QStringLiteral("SQLdb")};
        for (int n = 1; n <= 10; ++n)
            c << QStringLiteral("Filtro%1").arg(n) << QStringLiteral("Tipo%1").arg(n)
              << QStringLiteral("reemplazo%1").arg(n) << QStringLiteral("SQL%1").arg(n);
        c << QStringLiteral("subSqlDb");
        return c;
    }
    case 1: return {QStringLiteral("Id"), QStringLiteral("Opcion"), QStringLiteral("campo"), QStringLiteral("operacion")};
    case 2:
        return {QStringLiteral("Id"), QStringLiteral("Opcion"), QStringLiteral("Tipo_Grafico"), QStringLiteral("Eje"),
                QStringLiteral("Campo")};
    default:
        return {QStringLiteral("Id"), QStringLiteral("Opcion"), QStringLiteral("Id_Campo"), QStringLiteral("campo"),
                QStringLiteral("operacion")};
    }
}

qint64 insertarReporteLocal(db::Connection& conn, const ReporteNube& r, const QString& nombre,
                            std::optional<qint64> hijo) {
    conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, ?, ?)"),
                 {nombre, r.icono, hijo ? QVariant(*hijo) : QVariant()});
    qint64 nuevo = conn.lastInsertId();
    if (nuevo <= 0) nuevo = conn.scalar(QStringLiteral("select id from reportes order by id desc")).toLongLong();
    for (int k = 0; k < 4; ++k) {
        const QStringList cols = columnasDetalleLocal(k);
        QStringList marcas(cols.size(), QStringLiteral("?"));
        const QString sql = QStringLiteral("insert into ") + tablaDetalle(k) + QStringLiteral(" (") +
                            cols.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                            marcas.join(QStringLiteral(", ")) + u')';
        for (const QVariantList& fila : r.detalle[size_t(k)]) {
            db::Params p{nuevo};
            for (int i = 0; i + 1 < cols.size(); ++i) {
                const QString v = fila.value(i).toString();
                if (esEntero(k, i)) {
                    const std::optional<qint64> n = entero(v);
                    if (!n)
                        raise(err::TypeMismatch, QStringLiteral("El valor '%1' de %2 en %3 no es un número entero")
                                                     .arg(v, cols.at(i + 1), tablaDetalle(k)));
                    p << *n;
                } else {
                    // An SQL text longer than a report's text may be: nothing of the report is stored.
                    if (k == 0 && db::textTooLong(v)) {
                        const QString cual = nombreColumnaOpcion(cols.at(i + 1),
                                                                 fila.value(0).toString().trimmed().toInt(),
                                                                 fila.value(i - 3).toString());
                        raise(err::ReadOnlyRefused,
                              db::textTooLongText(v.size(), cual + QStringLiteral(" del reporte ") + nombre,
                                                  QStringLiteral("no se descarga")));
                    }
                    p << QString(v).replace(u'!', u'\'');
                }
            }
            conn.execute(sql, p);
        }
    }
    return nuevo;
}

void CmdDescargar_Click(FrmCreacion& form) {
    ui::WaitFrame& espere = *form.FrEspere;
    espere.setCaption(kDescargandoReportes);
    int tildados = 0;
    try {
        exchange::CloudChannel canal(exchange::variants::kMixerDownload);
        const exchange::ChannelStart inicio = canal.start();
        if (inicio != exchange::ChannelStart::Accepted) {
            exchange::showChannelStop(inicio);
            return;
        }
        const QString proc = canal.route() == exchange::CloudRoute::Web ? QStringLiteral("Insertar_Reporte_Web")
                                                                         : QStringLiteral("Insertar_Reporte_ODBC");
        espere.setMaximum(100);
        espere.setValue(0);
        espere.showInFront();
        const auto ocultar = qScopeGuard([&espere] { espere.hide(); });
        LectorNube lector(canal);
        db::Connection& local = conexionPrincipal();
        ui::ReportGrid& grilla = *form.ReportWeb;
        for (int i = 0; i < grilla.recordCount(); ++i) {
            ui::ReportRecord* rec = grilla.record(i);
            ui::ReportItem* sel = rec->itemOrNull(kDescargaColSel);
            if (!sel || !sel->checked()) continue;
            ++tildados;
            const std::optional<qint64> id = entero(rec->text(kDescargaColId));
            const std::optional<qint64> idCli = entero(rec->text(kDescargaColIdCli));
            if (!id || !idCli) continue;
            const std::optional<Descarga> d = leerDescarga(lector, *idCli, *id, rec->text(kDescargaColCliente));
            if (!d) continue;
            try {
                db::runTransaction(local, [&] {
                    const qint64 nuevo = insertarReporteLocal(local, d->padre, d->nombre, std::nullopt);
                    for (const ReporteNube& h : d->hijos) insertarReporteLocal(local, h, h.nombre, nuevo);
                });
                espere.setValue(espere.value() + 1 + int(d->hijos.size()) + 1);
            } catch (const VbError& e) {
                ui::showError(e, proc, kScreenReportDownload, &form);
            }
        }
    } catch (const VbError& e) {
        espere.hide();
        ui::showError(e, QStringLiteral("CmdDescargar_Click"), kScreenReportDownload, &form);
        form.Cargar_Reportes();
        return;
    }
    espere.hide();
    if (tildados == 0)
        ui::MsgBox(kDebeTildar, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, &form);
    form.Cargar_Reportes();
}

}  // namespace pellavo::reports
