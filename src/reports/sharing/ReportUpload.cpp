/*
 * Replaces a report's cloud copy in three phases: local rows are read into memory as finished
 * INSERT texts, the channel is started, then deletes and inserts are sent one by one.
 * CmdSubir_Click drives the phases, leerReporte prepares one report or child, and borrados builds
 * the deletes. Values are read by position from "select *", so the local tables' column order has
 * to match the lists in columnasNube. The SQL column positions in esColumnaSql depend on that same
 * order.
 */
#include "reports/sharing/ReportUpload.h"

#include <QtCore/QScopeGuard>
#include <vector>

#include "core/Globals.h"
#include "core/db/Connection.h"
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

namespace pellavo::reports {

namespace {

const QString kScreenReportUpload = QStringLiteral("FrmCreacion");

// Keeps a table's local query next to the message shown when its INSERT fails, so leerReporte can
// treat the tables in one loop.
struct Tabla {
    QString nombre;
    QString consulta;   // local, "?" the report id
    QString errorSubir;
};

// The order the report's tables go in.
const std::vector<Tabla>& tablasSubida() {
    // reportes comes first, as ReporteLocal expects. The grouping rows are read by orden
    // descending because leerReporte prepends each one: rows read as 3, 2, 1 leave as 1, 2, 3.
    // orden itself is not among the columns sent, so the order of the tuples is what carries it.
    static const std::vector<Tabla> t{
        {QStringLiteral("reportes"), QStringLiteral("select * from reportes where id = ?"), kErrorSubirReportes},
        {QStringLiteral("detalle_reporte"), QStringLiteral("select * from detalle_reporte where id = ?"),
         kErrorSubirDetalle},
        {QStringLiteral("detalle_reporte_agrupa"),
         QStringLiteral("select * from detalle_reporte_agrupa where id = ? order by orden desc"), kErrorSubirAgrupa},
        {QStringLiteral("detalle_reporte_grafico"), QStringLiteral("select * from detalle_reporte_grafico where id = ?"),
         kErrorSubirGrafico},
        {QStringLiteral("detalle_reporte_totaliza"),
         QStringLiteral("select * from detalle_reporte_totaliza where id = ?"), kErrorSubirTotaliza},
    };
    return t;
}

// SQL texts of detalle_reporte by position: SQLdb, reemplazo n, SQL n, subSqlDb.
bool esColumnaSql(int pos) { return pos == 3 || pos == 44 || (pos >= 6 && pos <= 43 && pos % 4 >= 2); }

// One table's INSERT of one report, tuples in the reverse of the local order.
struct Envio {
    QString statement;  // empty: no rows
    QString errorSubir;
};

// Everything one report (or child) sends, read before anything goes out.
struct ReporteLocal {
    qint64 id = 0;
    // Each table has an entry here even when it has no rows; the sending loop skips the empty
    // statements.
    std::vector<Envio> envios;  // reportes first, then the four detail tables
};

// The reportes row is handed in by the caller, which has already read it, so only the four detail
// tables are queried here. cliente goes in front of every row as id_cli.
ReporteLocal leerReporte(db::Connection& conn, qint64 id, const QString& cliente, const QVariantList& filaReporte) {
    ReporteLocal r;
    r.id = id;
    for (const Tabla& t : tablasSubida()) {
        const QStringList cols = columnasNube(t.nombre);
        exchange::InsertBatch batch(t.nombre, QStringList{QStringLiteral("id_cli")} + cols);
        const bool detalle = t.nombre != QLatin1String("reportes");
        if (!detalle) {
            QVariantList fila{cliente};
            for (const QVariant& v : filaReporte) fila << exchange::sqlValueText(v);
            batch.prepend(fila);
        } else {
            // Only detalle_reporte holds SQL texts, so the length check and the "!=" rewriting
            // apply to it alone. The other detail tables just get their quotes changed.
            const bool opciones = t.nombre == QLatin1String("detalle_reporte");
            auto rs = conn.open(t.consulta, {id}, db::LockType::ReadOnly);
            for (; !rs->eof(); rs->moveNext()) {
                QVariantList fila{cliente};
                for (int k = 0; k < cols.size(); ++k) {
                    const QString v = exchange::sqlValueText(rs->value(k));
                    // A text longer than a report's text may be would not
                    // run, nor come down again: nothing of the upload goes.
                    if (opciones && db::textTooLong(v)) {
                        // For a column SQLn, the one three places before is Filtron: SQL2 is at 11
                        // and Filtro2 at 8. The test on k keeps the index from going below zero.
                        const QString filtro = k >= 3 ? exchange::sqlValueText(rs->value(k - 3)) : QString();
                        const QString cual =
                            nombreColumnaOpcion(cols.at(k), rs->value(1).toString().trimmed().toInt(), filtro);
                        // The raise ends in the catch of CmdSubir_Click, before the channel has
                        // been created. Position 1 of filaReporte is the report's Nombre.
                        raise(err::ReadOnlyRefused,
                              db::textTooLongText(v.size(), cual + QStringLiteral(" del reporte ") +
                                                                filaReporte.value(1).toString(),
                                                  QStringLiteral("no se sube")));
                    }
                    fila << valorDetalleNube(v, opciones && esColumnaSql(k));
                }
                batch.prepend(fila);
            }
        }
        r.envios.push_back({batch.statement(), t.errorSubir});
    }
    return r;
}

// Takes id, Nombre, Icono and Hijo out of the current row, so they remain usable after the
// recordset moves on or is closed.
QVariantList filaReportes(db::Recordset& rs) {
    QVariantList f;
    for (int k = 0; k < 4; ++k) f << rs.value(k);
    return f;
}

// Builds one delete per table for a single (id_cli, id) pair. With client 12 and report 7 the
// first reads "delete from reportes where id_cli = 12 and id = 7".
QStringList borrados(const QString& cliente, qint64 id, bool hijo) {
    const QString cola = cliente + QStringLiteral(" and id = ") + QString::number(id);
    QStringList tablas{QStringLiteral("reportes"), QStringLiteral("detalle_reporte"),
                       QStringLiteral("detalle_reporte_grafico"), QStringLiteral("detalle_reporte_agrupa"),
                       QStringLiteral("detalle_reporte_totaliza")};
    // Moves reportes from first to last for a child. The server's children are found through their
    // reportes row, so if a detail delete fails, the row is still there and the next upload finds
    // the child again. The main report needs no such care, since its id is known locally.
    if (hijo) tablas.move(0, 4);
    QStringList s;
    for (const QString& t : tablas) s << QStringLiteral("delete from ") + t + QStringLiteral(" where id_cli = ") + cola;
    return s;
}

}  // namespace

QStringList columnasNube(const QString& tabla) {
    if (tabla == QLatin1String("reportes"))
        return {QStringLiteral("id"), QStringLiteral("Nombre"), QStringLiteral("Icono"), QStringLiteral("Hijo")};
    if (tabla == QLatin1String("detalle_reporte")) {
        // Positions follow from this layout: id 0, opcion 1, Nombre 2, SQLdb 3, then four columns
        // per n starting at 4n, and subsqldb at 44. For n = 1, reemplazo1 is 6 and SQL1 is 7.
        // Inserting or moving a column means changing esColumnaSql and the k - 3 lookup in
        // leerReporte as well.
        QStringList c{QStringLiteral("id"), QStringLiteral("opcion"), QStringLiteral("Nombre"), QStringLiteral("SQLdb")};
        for (int n = 1; n <= 10; ++n)
            c << QStringLiteral("Filtro%1").arg(n) << QStringLiteral("Tipo%1").arg(n)
              << QStringLiteral("reemplazo%1").arg(n) << QStringLiteral("SQL%1").arg(n);
        c << QStringLiteral("subsqldb");
        return c;
    }
    if (tabla == QLatin1String("detalle_reporte_agrupa"))
        return {QStringLiteral("id"), QStringLiteral("opcion"), QStringLiteral("campo"), QStringLiteral("operacion")};
    if (tabla == QLatin1String("detalle_reporte_grafico"))
        return {QStringLiteral("id"), QStringLiteral("opcion"), QStringLiteral("tipo_grafico"), QStringLiteral("eje"),
                QStringLiteral("campo")};
    if (tabla == QLatin1String("detalle_reporte_totaliza"))
        return {QStringLiteral("id"), QStringLiteral("opcion"), QStringLiteral("id_campo"), QStringLiteral("campo"),
                QStringLiteral("operacion")};
    // An unknown name raises instead of giving an empty list, which would lead to an INSERT
    // without the table's columns.
    raise(err::InvalidProcedureCall, QStringLiteral("Tabla de reportes desconocida: ") + tabla);
}

QString valorDetalleNube(const QString& valor, bool esSql) {
    QString v = valor;
    // This must come before the quote change. "'A'=x" correctly travels as "!A!=x"; in the
    // opposite order the new "!=" would be taken for an operator and become "!A<>x", losing the
    // closing quote.
    if (esSql) v.replace(QLatin1String("!="), QLatin1String("<>"));
    v.replace(u'\'', u'!');
    return v;
}

void CmdSubir_Click(FrmCreacion& form, qint64 idReporte) {
    ui::WaitFrame& espere = *form.FrEspere;
    espere.setCaption(kIniciandoConexion);
    espere.setMaximum(form.Report ? form.Report->recordCount() : 0);
    espere.setValue(0);
    espere.showInFront();
    // Covers every way out, exceptions included. The explicit hide() calls before the message
    // boxes are still needed, because the guard runs only after the box has been closed.
    const auto ocultar = qScopeGuard([&espere] { espere.hide(); });
    try {
        db::Connection& local = conexionPrincipal();
        // The client id is checked by the channel; read it here only to build
        // the rows, which are sent after the check.
        const std::optional<qint64> idCliente = exchange::parseClientId(G().Id_Cliente_Nube);
        const QString cliente = idCliente ? QString::number(*idCliente) : QString();

        std::vector<ReporteLocal> envio;
        {
            auto rs = local.open(QStringLiteral("select * from reportes where id = ?"), {idReporte},
                                 db::LockType::ReadOnly);
            if (rs->eof()) {
                espere.hide();
                ui::MsgBox(kReporteYaNoExiste, ui::Buttons::Ok, ui::Icon::Exclamation, kProgramTitle, &form);
                return;
            }
            envio.push_back(leerReporte(local, idReporte, cliente, filaReportes(*rs)));
        }
        {
            auto hijos = local.open(QStringLiteral("select * from reportes where hijo = ?"), {idReporte},
                                    db::LockType::ReadOnly);
            // The children's rows are copied and the recordset closed before leerReporte opens its
            // own queries on the same connection. Only direct children are taken; a child's own
            // children are not followed.
            std::vector<std::pair<qint64, QVariantList>> filas;
            for (; !hijos->eof(); hijos->moveNext()) filas.emplace_back(hijos->value(0).toLongLong(), filaReportes(*hijos));
            hijos->close();
            for (const auto& [id, fila] : filas) envio.push_back(leerReporte(local, id, cliente, fila));
        }

        exchange::CloudChannel canal(exchange::variants::kMixerUpload);
        const exchange::ChannelStart inicio = canal.start();
        if (inicio != exchange::ChannelStart::Accepted) {
            espere.hide();
            exchange::showChannelStop(inicio);
            return;
        }
        const bool web = canal.route() == exchange::CloudRoute::Web;

        // Web route: a statement answered with another status than 200 ends
        // the upload with the message of its table.
        auto enviar = [&](const QString& sql, const QString& error) {
            // Returns false only after the message has been shown, so callers just have to return.
            if (canal.write(sql)) return true;
            espere.hide();
            ui::MsgBox(error, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"), &form);
            return false;
        };

        const QString idTexto = QString::number(idReporte);
        for (const QString& s : borrados(cliente, idReporte, false))
            if (!enviar(s, kErrorSubirReportes)) return;

        // The server's children of the report, whatever is stored locally now.
        const QString listaHijos = QStringLiteral("select * from reportes where id_cli = ") + cliente +
                                   QStringLiteral(" and hijo = '") + idTexto + u'\'';
        // A child deleted locally since the last upload is not in envio, yet its server copy has
        // to go too. That is why the ids come from the server.
        QList<qint64> hijosServidor;
        if (web) {
            const exchange::CloudReply r = canal.query(listaHijos);
            // A reply can have status 200 and still carry an error. Going on without the list
            // would leave old children beside the new rows.
            if (r.status != 200 || !r.error.isEmpty()) {
                espere.hide();
                ui::MsgBox(kErrorSubirReportes, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error"), &form);
                return;
            }
            for (const JsonValue& o : r.records) {
                bool ok = false;
                const qint64 id = o.item(QStringLiteral("id")).toString().toLongLong(&ok);
                // toLongLong gives 0 for text it cannot read, so without this check the deletes
                // would be aimed at report 0.
                if (!ok) raise(err::TypeMismatch, QStringLiteral("El servidor devolvió un id de reporte no válido"));
                hijosServidor << id;
            }
        } else {
            auto rs = canal.remote().open(listaHijos, {}, db::LockType::ReadOnly);
            // On the server id_cli is column 0 and id is column 1, whereas the local table has id
            // at 0.
            for (; !rs->eof(); rs->moveNext()) hijosServidor << rs->value(1).toLongLong();
        }
        // The list is complete before the first delete, since these deletes remove the very rows
        // it was read from.
        for (qint64 h : hijosServidor)
            for (const QString& s : borrados(cliente, h, true))
                if (!enviar(s, kErrorSubirReportes)) return;

        // The main report's statements go before its children's, and within each report the order
        // is that of tablasSubida.
        for (const ReporteLocal& r : envio)
            for (const Envio& e : r.envios)
                if (!e.statement.isEmpty() && !enviar(e.statement, e.errorSubir)) return;

        espere.hide();
        ui::MsgBox(kSubidaExitosa, ui::Buttons::Ok, ui::Icon::Information, kProgramTitle, &form);
    } catch (const VbError& e) {
        espere.hide();
        ui::showError(e, QStringLiteral("CmdSubir_Click"), kScreenReportUpload, &form);
    }
}

}  // namespace pellavo::reports
