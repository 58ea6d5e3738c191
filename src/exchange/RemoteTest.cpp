/*
 * Tests a cloud address and purges the client's milkings from the cloud, over one of two routes: a
 * direct MySQL connection or a web request. The test takes its route from the boxes on screen, the
 * purge from the saved connection type, and in both the address comes from the boxes while the
 * time-outs come from the account settings. A VbError raised while connecting or sending ends in a
 * message box here and does not reach the caller.
 */
#include "exchange/RemoteTest.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/VbError.h"
#include "exchange/CloudSql.h"
#include "exchange/WebRequest.h"
#include "settings/CompanySettings.h"

namespace pellavo::exchange {

namespace {

const QString kActivo = QStringLiteral("ACTIVO");
const QString kNoResponde = QStringLiteral("El servidor no responde");
const QString kNoConecta = QStringLiteral("No se pudo conectar");

// The host of an address typed as "host", "host:port" or "http://host/path".
QString hostOf(const QString& address) {
    QString h = address.trimmed();
    if (h.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) h = h.mid(7);
    const qsizetype slash = h.indexOf(u'/');
    if (slash >= 0) h = h.left(slash);
    const qsizetype colon = h.lastIndexOf(u':');
    // An address holding "]" is a bracketed IPv6 one, whose own colons do not mark a port, so it
    // is not cut here.
    if (colon >= 0 && !h.contains(u']')) h = h.left(colon);
    return h;
}

std::shared_ptr<db::Connection> openRemote(const settings::RemoteBoxes& b, const settings::CloudAccount& account) {
    db::MySqlParams p;
    p.host = hostOf(b.servidor);
    // The port is the one from the settings; a port typed in the address has been dropped by
    // hostOf.
    p.port = account.port;
    p.database = b.base;
    p.user = b.usuario;
    p.password = b.password;
    p.connectTimeoutSeconds = account.connectTimeoutSeconds;
    p.readTimeoutSeconds = account.replyTimeoutSeconds;
    p.writeTimeoutSeconds = account.replyTimeoutSeconds;
    p.requireLowerCaseNames = false;
    p.accessSql = false;
    if (p.host.isEmpty()) raise(err::AdoProvider, QStringLiteral("No hay dirección del servidor"));
    return db::openMySql(p);
}

std::unique_ptr<WebRequest> newRequest(const settings::CloudAccount& account) {
    WebRequestOptions o;
    o.connectTimeoutSeconds = account.connectTimeoutSeconds;
    o.replyTimeoutSeconds = account.replyTimeoutSeconds;
    o.charset = account.bodyCharset;
    auto r = std::make_unique<WebRequest>(o);
    r->setProxy(ProxySetting::Direct);
    return r;
}

}  // namespace

QString purgeHeadsSql(qint64 clientId) {
    return QStringLiteral("DELETE FROM cabezas_produccion where cliente = ") + QString::number(clientId) +
           QStringLiteral(" ");
}

// The condition names no client: it takes any line whose id has no head left. It therefore finds
// this client's lines only after purgeHeadsSql has run.
QString purgeDetailSql() {
    return QStringLiteral("delete from detalle_cabezas_produccion WHERE id not in (select id from cabezas_produccion)");
}

void probarServidor(const settings::RemoteBoxes& b, QWidget* owner) {
    const settings::CloudAccount account = settings::readCloudAccount();
    try {
        if (b.odbc) {
            // No query is run: opening the connection is the whole test, and a VbError from it
            // goes to the catch below.
            auto conn = openRemote(b, account);
            ui::MsgBox(QStringLiteral("El servidor respondio exitosamente"), ui::Buttons::Ok, ui::Icon::Information,
                       QStringLiteral("Prueba Exitosa"), owner);
            conn->close();
            return;
        }
        auto request = newRequest(account);
        request->open(QStringLiteral("http://") + b.servidor.trimmed());
        request->send(QString());
        // Only the text decides, not the HTTP status, and the match is case-sensitive: "activo" in
        // small letters gives the no-answer message.
        if (request->responseText().contains(kActivo))
            ui::MsgBox(request->responseText(), ui::Buttons::Ok, ui::Icon::Information, QStringLiteral("Prueba Exitosa"),
                       owner);
        else
            ui::MsgBox(kNoResponde, ui::Buttons::Ok, ui::Icon::Critical, kNoConecta, owner);
    } catch (const VbError& e) {
        ui::MsgBox(QStringLiteral("Error ") + QString::number(e.number()) + QStringLiteral(" (") + e.description() +
                       QStringLiteral(") no se pudo acceder al servidor "),
                   ui::Buttons::Ok, ui::Icon::Critical, kTestTitle, owner);
    }
}

void purgarNube(const settings::RemoteBoxes& b, QWidget* owner) {
    const std::optional<qint64> id = parseClientId(G().Id_Cliente_Nube);
    // Without a whole-number id no delete can be limited to this client, so nothing is contacted.
    if (!id) {
        ui::MsgBox(kInvalidClientId, ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle, owner);
        return;
    }
    const settings::CloudAccount account = settings::readCloudAccount();
    try {
        if (G().Tipo_Conexion_Nube == QLatin1String("ODBC")) {
            auto conn = openRemote(b, account);
            conn->execute(purgeHeadsSql(*id));
            conn->execute(purgeDetailSql());
            conn->close();
        } else {
            auto request = newRequest(account);
            request->open(QStringLiteral("http://") + b.servidor.trimmed());
            request->send(QString());
            if (!request->responseText().contains(kActivo))
                ui::MsgBox(kNoResponde, ui::Buttons::Ok, ui::Icon::Critical, kNoConecta, owner);
            // Heads go first, for the reason given at purgeDetailSql. The status is checked after
            // each statement, so a refused delete of the heads keeps the delete of the lines from
            // being sent.
            for (const QString& sql : {purgeHeadsSql(*id), purgeDetailSql()}) {
                request->send(sql);
                if (request->status() != 200) {
                    ui::MsgBox(QStringLiteral("ERROR Carga receta"), ui::Buttons::Ok, ui::Icon::Critical,
                               QStringLiteral("Error"), owner);
                    return;
                }
            }
        }
    } catch (const VbError& e) {
        ui::MsgBox(e.description() + QStringLiteral(" en Procedimiento CmdPur_Click de Formulario FrmTablero"),
                   ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Error ") + QString::number(e.number()), owner);
        return;
    }
    // Reached by both routes, but not after a VbError or a status other than 200, which have
    // already returned.
    ui::MsgBox(QStringLiteral("Nube Purgada Correctamente"), ui::Buttons::Ok, ui::Icon::Information, ui::kDefaultTitle,
               owner);
}

}  // namespace pellavo::exchange
