#include "reports/sharing/ReportCatalogue.h"

#include <QtGui/QIcon>
#include <QtWidgets/QGroupBox>
#include <optional>
#include <vector>

#include "core/db/Connection.h"
#include "core/Globals.h"
#include "core/ui/Icons.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/VbError.h"
#include "exchange/CloudSql.h"
#include "reports/designer/FrmCreacion.h"
#include "reports/sharing/ReportSharing.h"

namespace pellavo::reports::sharing {

namespace {

const QString kScreen = QStringLiteral("FrmCreacion");
const char* const kRemoteTables[] = {"reportes", "detalle_reporte", "detalle_reporte_agrupa",
                                     "detalle_reporte_grafico", "detalle_reporte_totaliza"};

// One listed report, top-level or child.
struct Shared {
    qint64 id = 0;
    qint64 idCli = 0;
    QString nombre;
    QString icono;
    QString empresa;
};

// A web reply row read into a report; nothing when its id or client id is
// no whole number (a value that would go back into a statement).
std::optional<Shared> fromReply(const JsonValue& row, bool empresa) {
    const std::optional<qint64> id = wholeNumber(row.item(QStringLiteral("id")));
    const std::optional<qint64> idCli = wholeNumber(row.item(QStringLiteral("id_cli")));
    if (!id || !idCli) return std::nullopt;
    Shared s;
    s.id = *id;
    s.idCli = *idCli;
    s.nombre = row.item(QStringLiteral("Nombre")).toString();
    s.icono = row.item(QStringLiteral("Icono")).toString();
    if (empresa) s.empresa = row.item(QStringLiteral("Empresa")).toString();
    return s;
}

// The same for a database row read by position (0 id_cli, 1 id, 2 Nombre,
// 3 Icono, and 5 Empresa for the list).
std::optional<Shared> fromRecordset(db::Recordset& rs, bool empresa) {
    bool okId = false, okCli = false;
    const qint64 idCli = rs.value(0).toLongLong(&okCli);
    const qint64 id = rs.value(1).toLongLong(&okId);
    if (!okId || !okCli || id < 0 || idCli < 0) return std::nullopt;
    Shared s;
    s.id = id;
    s.idCli = idCli;
    s.nombre = rs.value(2).toString();
    s.icono = rs.value(3).toString();
    if (empresa) s.empresa = rs.value(5).toString();
    return s;
}

// A reply that is an error, or rows that cannot all be read: the message
// to show, empty when the rows can be used.
QString replyProblem(const exchange::CloudReply& reply) {
    if (reply.status != 200) return kServidorConError.arg(reply.status);
    if (!reply.error.isEmpty()) return reply.error;
    return {};
}

// Thrown out of the listing to end it with a warning.
struct Stop {
    QString text;
};

}  // namespace

QString listSql() {
    return QStringLiteral("select r.id_cli, r.id, r.Nombre, r.Icono, r.Hijo, c.Empresa  from reportes r, clientes c "
                          "where c.id = r.id_cli and hijo = '' order by id_cli");
}

QString childrenSql(qint64 id, qint64 idCli) {
    return QStringLiteral("select * from reportes where hijo = ") + exchange::sqlNumber(id) +
           QStringLiteral(" and id_cli = ") + exchange::sqlNumber(idCli) + QStringLiteral(" order by Nombre");
}

QString deleteSql(const QString& table, qint64 idCli, qint64 id) {
    return QStringLiteral("delete from ") + table + QStringLiteral(" where id_cli = ") + exchange::sqlNumber(idCli) +
           QStringLiteral(" and id = ") + exchange::sqlNumber(id);
}

ReportCatalogue& ReportCatalogue::of(FrmCreacion& form) {
    if (auto* c = form.findChild<ReportCatalogue*>(QString(), Qt::FindDirectChildrenOnly)) return *c;
    return *new ReportCatalogue(form);
}

ReportCatalogue::ReportCatalogue(FrmCreacion& form) : QObject(&form), m_form(form) {
    setObjectName(QStringLiteral("ReportCatalogue"));
    ui::ReportGrid* grid = form.ReportWeb;
    connect(grid, &ui::ReportGrid::keyUp, this, [this](int key, Qt::KeyboardModifiers) { ReportWeb_KeyUp(key); });
    connect(grid, &ui::ReportGrid::itemButtonClick, this,
            [this](int row, int column, int) { reportweb_ItemButtonClick(row, column); });
}

void ReportCatalogue::CmdEnviar_Click() {
    m_form.FrReportes->show();
    m_form.FrReportes->raise();
    m_form.ReportWeb->setFocus();
    Cargar_Reportes_Web();
}

void ReportCatalogue::buildColumns() {
    ui::ReportGrid* g = m_form.ReportWeb;
    g->clearRecords();
    g->clearColumns();
    g->clearIcons();
    g->setIcon(kIconoEliminar, QIcon::fromTheme(QStringLiteral("edit-delete"),
                                                ui::programIcon(ui::ImageSet::Row, ui::rowicon::Delete)));
    g->setAllowEdit(true);
    struct Col {
        int index;
        const char* caption;
        int width;
        bool resizable;
        bool visible;
    };
    const Col cols[] = {{kWebColId, "ID", 27, false, true},         {kWebColNombre, "Nombre", 100, true, true},
                        {kWebColIco, "ICO", 0, false, false},       {kWebColCliente, "Cliente", 100, false, true},
                        {kWebColSel, "Sel", 18, false, true},       {kWebColIdCli, "", 28, false, false},
                        {kWebColElim, "elim", 22, false, false}};
    for (const Col& c : cols) {
        ui::ReportColumn* col = g->addColumn(c.index, QString::fromUtf8(c.caption), c.width, c.resizable);
        col->setVisible(c.visible);
        col->setEditable(c.index == kWebColSel);
        col->setSortable(false);
        if (c.index == kWebColNombre) col->setTreeColumn(true);
    }
}

void ReportCatalogue::Cargar_Reportes_Web() {
    ui::ReportGrid* grid = m_form.ReportWeb;
    ui::WaitFrame* espere = m_form.FrEspere;
    const std::optional<qint64> propio = exchange::parseClientId(G().Id_Cliente_Nube);

    auto iconButton = [grid](ui::ReportRecord* rec, const QString& icono) {
        bool ok = false;
        const int n = icono.trimmed().toInt(&ok);
        if (ok && n > 0) {
            if (grid->icon(n).isNull()) grid->setIcon(n, ui::programIcon(ui::ImageSet::Menu, n));
            rec->item(kWebColId)->addButton(n);
        } else {
            rec->item(kWebColId)->addButton(-1);
        }
    };
    auto addTop = [&](const Shared& s) {
        ui::ReportRecord* rec = grid->addRecord({s.id, s.nombre, s.icono, s.empresa, QString(), s.idCli, QString()});
        iconButton(rec, s.icono);
        for (int c = 0; c < rec->itemCount(); ++c) rec->item(c)->setEditable(c == kWebColSel);
        rec->item(kWebColSel)->setHasCheckbox(true);
        // Only the company's own reports can be deleted from here.
        if (propio && s.idCli == *propio) rec->item(kWebColElim)->addButton(kIconoEliminar);
        return rec;
    };
    auto addChild = [&](ui::ReportRecord* parent, const Shared& s) {
        ui::ReportRecord* rec =
            parent->addChild({s.id, s.nombre, s.icono, QString(), QString(), s.idCli, QString()});
        for (int c = 0; c < rec->itemCount(); ++c) rec->item(c)->setEditable(false);
        iconButton(rec, s.icono);
    };

    try {
        buildColumns();
        exchange::CloudChannel channel(kListVariant);
        const exchange::ChannelStart start = channel.start();
        if (start != exchange::ChannelStart::Accepted) {
            grid->populate();
            exchange::showChannelStop(start);
            return;
        }
        if (channel.route() == exchange::CloudRoute::Web) {
            const exchange::CloudReply list = channel.query(listSql());
            if (const QString problem = replyProblem(list); !problem.isEmpty()) throw Stop{problem};
            if (!list.hasRows()) {
                grid->populate();
                ui::MsgBox(kNoExistenDatos, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, &m_form);
                return;
            }
            // Every row must name its report before any is shown.
            std::vector<Shared> top;
            for (const JsonValue& row : list.records) {
                std::optional<Shared> s = fromReply(row, true);
                if (!s) throw Stop{kRespuestaIlegible};
                top.push_back(std::move(*s));
            }
            espere->setCaption(QStringLiteral("Descargando datos... ESPERE"));
            espere->setMaximum(100);
            espere->setValue(0);
            espere->showInFront();
            int valor = 0;
            for (const Shared& s : top) {
                ui::ReportRecord* rec = addTop(s);
                valor = valor >= 100 ? 1 : valor + 1;
                espere->setValue(valor);
                espere->setCaption(QStringLiteral("Descargando ") + s.nombre + QStringLiteral(" ... ESPERE"));
                const exchange::CloudReply hijos = channel.query(childrenSql(s.id, s.idCli));
                if (const QString problem = replyProblem(hijos); !problem.isEmpty()) throw Stop{problem};
                std::vector<Shared> children;
                for (const JsonValue& row : hijos.records) {
                    std::optional<Shared> h = fromReply(row, false);
                    if (!h) throw Stop{kRespuestaIlegible};
                    children.push_back(std::move(*h));
                }
                for (const Shared& h : children) addChild(rec, h);
            }
        } else {
            db::Connection& remote = channel.remote();
            std::vector<Shared> top;
            {
                auto rs = remote.open(listSql(), {}, db::LockType::ReadOnly);
                for (; !rs->eof(); rs->moveNext()) {
                    std::optional<Shared> s = fromRecordset(*rs, true);
                    if (!s) throw Stop{kRespuestaIlegible};
                    top.push_back(std::move(*s));
                }
            }
            espere->setMaximum(int(top.size()));
            espere->setValue(0);
            espere->showInFront();
            int valor = 0;
            for (const Shared& s : top) {
                ui::ReportRecord* rec = addTop(s);
                auto rs = remote.open(childrenSql(s.id, s.idCli), {}, db::LockType::ReadOnly);
                for (; !rs->eof(); rs->moveNext()) {
                    std::optional<Shared> h = fromRecordset(*rs, false);
                    if (!h) throw Stop{kRespuestaIlegible};
                    addChild(rec, *h);
                }
                espere->setValue(++valor);
            }
        }
        espere->hide();
        grid->populate();
        grid->expandAll();
    } catch (const Stop& stop) {
        espere->hide();
        grid->populate();
        ui::MsgBox(stop.text, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, &m_form);
    } catch (const VbError& e) {
        espere->hide();
        grid->populate();
        ui::showError(e, QStringLiteral("Cargar_Reportes_Web"), kScreen, &m_form);
    }
}

void ReportCatalogue::ReportWeb_KeyUp(int key) {
    if (key != Qt::Key_F5) return;
    ui::ReportGrid* grid = m_form.ReportWeb;
    for (int i = 0; i < grid->columnCount(); ++i) {
        ui::ReportColumn* col = grid->column(i);
        if (col->itemIndex() == kWebColElim) col->setVisible(!col->visible());
    }
}

void ReportCatalogue::reportweb_ItemButtonClick(int row, int column) {
    if (column != kWebColElim) return;
    ui::ReportGrid* grid = m_form.ReportWeb;
    const ui::ReportRecord* rec = grid->row(row).record();
    if (!rec || rec->parentRecord() || rec->item(kWebColElim)->buttonCount() == 0) return;
    const qint64 id = rec->item(kWebColId)->value().toLongLong();
    const qint64 idCli = rec->item(kWebColIdCli)->value().toLongLong();
    if (ui::MsgBox(kPreguntaEliminarServidor, ui::Buttons::YesNo, ui::Icon::Question, ui::kDefaultTitle, &m_form) !=
        ui::Answer::Yes)
        return;
    try {
        exchange::CloudChannel channel(kDeleteVariant);
        const exchange::ChannelStart start = channel.start();
        if (start != exchange::ChannelStart::Accepted) {
            exchange::showChannelStop(start);
            return;
        }
        // Only the company's own reports: the client id the account check
        // accepted must be the row's.
        if (channel.clientId() != idCli) {
            ui::MsgBox(kNoSePudoEliminar, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, &m_form);
            return;
        }
        if (channel.route() == exchange::CloudRoute::Web)
            channel.request().open(QStringLiteral("http://") + G().Servidor_Nube.trimmed() + QStringLiteral("?"));
        for (const char* table : kRemoteTables) {
            if (!channel.write(deleteSql(QString::fromLatin1(table), idCli, id))) {
                ui::MsgBox(kNoSePudoEliminar, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, &m_form);
                return;
            }
        }
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") en procedimiento reportweb_ItemButtonClick de FrmSucesos"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error en reportweb_ItemButtonClick"), &m_form);
        return;
    }
    Cargar_Reportes_Web();
}

}  // namespace pellavo::reports::sharing
