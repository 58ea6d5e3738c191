#include "exchange/CloudChannel.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/VbError.h"
#include "exchange/CloudSql.h"

namespace pellavo::exchange {

namespace {

// The host name of an address written as "host[:port][/path]", for MySQL.
QString hostPart(const QString& address) {
    QString h = address.trimmed();
    if (h.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) h = h.mid(7);
    const qsizetype slash = h.indexOf(u'/');
    if (slash >= 0) h = h.left(slash);
    const qsizetype colon = h.lastIndexOf(u':');
    if (colon >= 0 && !h.contains(u']')) h = h.left(colon);
    return h;
}

bool sameClientId(const JsonValue& id, qint64 clientId) {
    if (id.isNumber()) return id.toDouble() == double(clientId);
    if (id.isText()) {
        const std::optional<qint64> parsed = parseClientId(id.toString());
        return parsed && *parsed == clientId;
    }
    return false;
}

}  // namespace

CloudRoute cloudRouteFromSettings() {
    return G().Tipo_Conexion_Nube == QLatin1String("ODBC") ? CloudRoute::Database : CloudRoute::Web;
}

QString channelStopText(ChannelStart start) {
    switch (start) {
    case ChannelStart::Accepted: return {};
    case ChannelStart::Refused: return kAccountRefused;
    case ChannelStart::BadClientId: return kInvalidClientId;
    case ChannelStart::NoCloudHost: return kNoCloudHost;
    case ChannelStart::NoDataAddress: return kNoDataAddress;
    }
    return {};
}

void showChannelStop(ChannelStart start) {
    if (start == ChannelStart::Accepted) return;
    ui::MsgBox(channelStopText(start), ui::Buttons::Ok, ui::Icon::Exclamation, ui::kDefaultTitle);
}

CloudReply readCloudReply(int status, const QString& text) {
    CloudReply reply;
    reply.status = status;
    reply.text = text;
    const QStringView all(text);
    qsizetype pos = all.indexOf(u'{');
    if (pos < 0) return reply;
    while (pos < all.size()) {
        qsizetype end = pos;
        JsonValue record = Json_Leer(all.mid(pos), &end);
        const QString errors = Json_Errores();
        if (!record.isObject() || !errors.isEmpty()) {
            reply.error = QStringLiteral("La respuesta del servidor no se pudo leer después de %1 registros: %2")
                              .arg(reply.records.size())
                              .arg(errors.isEmpty() ? QStringLiteral("no es un objeto") : errors.trimmed());
            return reply;
        }
        reply.records.append(std::move(record));
        pos += end;
        // Between objects: blanks, line ends and commas; "]" ends the list.
        while (pos < all.size()) {
            const QChar c = all.at(pos);
            if (c == u',' || c.isSpace()) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos >= all.size() || all.at(pos) == u']') return reply;
        if (all.at(pos) != u'{') {
            reply.error = QStringLiteral("La respuesta del servidor no se pudo leer después de %1 registros: "
                                         "texto inesperado «%2»")
                              .arg(reply.records.size())
                              .arg(all.mid(pos, 40).toString());
            return reply;
        }
    }
    return reply;
}

QString refusedReplyText(const CloudReply& reply, const QString& what) {
    QString out = QStringLiteral("El servidor respondió %1 %2").arg(reply.status).arg(what);
    const QString said = reply.text.left(1000).simplified().left(200);
    if (!said.isEmpty()) out += QStringLiteral(": ") + said;
    return out;
}

bool isRefusedWrite(const CloudReply& reply) {
    if (!reply.statusOk()) return true;
    return QStringView(reply.text).trimmed().startsWith(QLatin1String("error"), Qt::CaseInsensitive);
}

void raiseIfNotRun(const CloudReply& reply, const QString& what) {
    if (!reply.statusOk()) raise(err::InvalidProcedureCall, refusedReplyText(reply, what));
}

struct CloudChannel::Impl {
    ChannelVariant variant;
    CloudRoute route = CloudRoute::Web;
    settings::CloudAccount account;
    QString idText, password, servidor, base, dbUser, dbPassword, migracion;
    qint64 clientId = 0;
    bool accepted = false;
    std::unique_ptr<WebRequest> request;
    std::shared_ptr<db::Connection> remote;

    db::MySqlParams remoteParams(const QString& host, const QString& database, const QString& user,
                                 const QString& pass) const {
        db::MySqlParams p;
        p.host = hostPart(host);
        p.port = account.port;
        p.database = database;
        p.user = user;
        p.password = pass;
        p.connectTimeoutSeconds = account.connectTimeoutSeconds;
        p.readTimeoutSeconds = account.replyTimeoutSeconds;
        p.writeTimeoutSeconds = account.replyTimeoutSeconds;
        p.requireLowerCaseNames = false;
        p.accessSql = false;
        return p;
    }

    void ensureAccepted() const {
        if (!accepted)
            raise(err::InvalidProcedureCall, QStringLiteral("El canal de la nube no está abierto"));
    }
};

CloudChannel::CloudChannel(const ChannelVariant& variant)
    : CloudChannel(variant, variant.alwaysWeb ? CloudRoute::Web : cloudRouteFromSettings()) {}

CloudChannel::CloudChannel(const ChannelVariant& variant, CloudRoute route) : d(std::make_unique<Impl>()) {
    d->variant = variant;
    d->route = variant.alwaysWeb ? CloudRoute::Web : route;
    d->account = settings::readCloudAccount();
    const Globals& g = G();
    d->idText = g.Id_Cliente_Nube;
    d->password = g.Password_Nube;
    d->servidor = g.Servidor_Nube.trimmed();
    d->base = g.Base_Nube;
    d->dbUser = g.Usuario_Base_Nube;
    d->dbPassword = g.Password_Base_Nube;
    d->migracion = g.Direccion_Migracion.trimmed();
}

CloudChannel::~CloudChannel() = default;

CloudRoute CloudChannel::route() const { return d->route; }
const ChannelVariant& CloudChannel::variant() const { return d->variant; }
const settings::CloudAccount& CloudChannel::settings() const { return d->account; }
bool CloudChannel::accepted() const { return d->accepted; }
qint64 CloudChannel::clientId() const { return d->clientId; }
QString CloudChannel::clientIdSql() const { return sqlNumber(d->clientId); }

QString CloudChannel::rootAddress() const { return QStringLiteral("http://") + d->account.host.trimmed(); }

QString CloudChannel::endpointAddress() const { return rootAddress() + QStringLiteral("/vremoto.php?"); }

QString CloudChannel::dataAddress() const {
    switch (d->variant.dataAddress) {
    case DataAddress::Company: return QStringLiteral("http://") + d->servidor;
    case DataAddress::WebEdition: return QStringLiteral("http://") + d->migracion;
    case DataAddress::SameRequest:
        return d->variant.checkAddress == CheckAddress::Root ? rootAddress() : endpointAddress();
    }
    return {};
}

ChannelStart CloudChannel::start() {
    d->accepted = false;
    d->request.reset();
    d->remote.reset();

    const std::optional<qint64> id = parseClientId(d->idText);
    if (!id) return ChannelStart::BadClientId;
    d->clientId = *id;
    if (d->account.host.trimmed().isEmpty()) return ChannelStart::NoCloudHost;
    const bool web = d->route == CloudRoute::Web;
    if (web ? d->variant.dataAddress == DataAddress::Company && d->servidor.isEmpty()
            : d->variant.remoteAccount == RemoteAccount::Company && d->servidor.isEmpty())
        return ChannelStart::NoDataAddress;
    if (web && d->variant.dataAddress == DataAddress::WebEdition && d->migracion.isEmpty())
        return ChannelStart::NoDataAddress;

    const QString check = accountCheckSql(d->clientId, d->password);
    if (!web) {
        auto builtIn = db::openMySql(
            d->remoteParams(d->account.host, d->account.base, d->account.user, d->account.password));
        {
            auto rs = builtIn->open(check, {}, db::LockType::ReadOnly);
            if (!rs->isOpen() || rs->eof()) return ChannelStart::Refused;
        }
        if (d->variant.remoteAccount == RemoteAccount::BuiltIn) {
            d->remote = std::move(builtIn);
        } else {
            builtIn->close();
            builtIn.reset();
            d->remote = db::openMySql(d->remoteParams(d->servidor, d->base, d->dbUser, d->dbPassword));
        }
        d->accepted = true;
        return ChannelStart::Accepted;
    }

    WebRequestOptions options;
    options.connectTimeoutSeconds = d->account.connectTimeoutSeconds;
    options.replyTimeoutSeconds = d->account.replyTimeoutSeconds;
    options.charset = d->account.bodyCharset;
    d->request = std::make_unique<WebRequest>(options);
    WebRequest& r = *d->request;
    if (d->variant.checkProxy != ProxySetting::NotSet) r.setProxy(d->variant.checkProxy);
    r.open(d->variant.checkAddress == CheckAddress::Root ? rootAddress() : endpointAddress());
    if (d->variant.checkCredentials) r.setCredentials(d->account.webUser, d->account.webPassword);
    r.send(check);
    bool found = false;
    for (const JsonValue& record : readCloudReply(r.status(), r.responseText()).records)
        if (sameClientId(record.item(QStringLiteral("id")), d->clientId)) found = true;
    if (!found) {
        d->request.reset();
        return ChannelStart::Refused;
    }
    if (d->variant.dataAddress != DataAddress::SameRequest) {
        if (d->variant.dataProxy != ProxySetting::NotSet) r.setProxy(d->variant.dataProxy);
        r.open(dataAddress());
    }
    d->accepted = true;
    return ChannelStart::Accepted;
}

CloudReply CloudChannel::query(const QString& sql) {
    WebRequest& r = request();
    r.send(sql);
    return readCloudReply(r.status(), r.responseText());
}

CloudReply CloudChannel::read(const QString& sql, const QString& what) {
    CloudReply reply = query(sql);
    raiseIfNotRun(reply, what);
    return reply;
}

bool CloudChannel::write(const QString& sql) {
    d->ensureAccepted();
    if (d->route == CloudRoute::Database) {
        d->remote->execute(sql);
        return true;
    }
    d->request->send(sql);
    return d->request->status() == 200;
}

WebRequest& CloudChannel::request() {
    d->ensureAccepted();
    if (!d->request) raise(err::InvalidProcedureCall, QStringLiteral("El canal de la nube no usa el servicio web"));
    return *d->request;
}

db::Connection& CloudChannel::remote() {
    d->ensureAccepted();
    if (!d->remote)
        raise(err::InvalidProcedureCall, QStringLiteral("El canal de la nube no usa la base de datos remota"));
    return *d->remote;
}

}  // namespace pellavo::exchange
