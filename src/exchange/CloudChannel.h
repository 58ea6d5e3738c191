// The cloud channel: what every cloud exchange (trip download, milk
// production, bunk readings, mixer register, web-edition upload) shares.
//
// An exchange makes one CloudChannel with its variant, calls start() and, when
// the account is accepted, runs its statements; nothing outlives the object
// (connections and the request object are released by its destructor).
//
//     CloudChannel channel(variants::kTripDownload);
//     const ChannelStart start = channel.start();      // may raise VbError
//     if (start != ChannelStart::Accepted) { showChannelStop(start); return; }
//     if (channel.route() == CloudRoute::Web) {
//         const CloudReply reply = channel.query(sql);  // by key
//         for (const JsonValue& row : reply.records) ... row.item("id_viaje") ...
//     } else {
//         auto rs = channel.remote().open(sql, {}, db::LockType::ReadOnly);  // by position
//     }
//     if (!channel.write(insert)) ...                   // web: status 200 or not
//
// Routes: Tipo_Conexion_Nube exactly "ODBC" is the remote-database route
// (MySQL, port of Seteos_Nube.ini, no Access rewrite), anything else the web
// route (WebRequest). The web-edition upload is always web.
//
// start(), in order, before anything goes on the wire:
//   1. Id_Cliente_Nube must be a whole number  -> ChannelStart::BadClientId
//   2. the cloud host must be set              -> ChannelStart::NoCloudHost
//   3. the data address the variant needs must be set (Servidor_Nube, or
//      Direccion_Migracion for the web edition) -> ChannelStart::NoDataAddress
//   4. the account check: "select * from clientes where id = <id> and
//      password = '<Password_Nube>'"
//      - database route: on the built-in account (Seteos_Nube.ini); accepted
//        when it returns a row;
//      - web route: GET on the variant's check address (cloud host root, or
//        "/vremoto.php?" on it) with the variant's proxy setting and, when the
//        variant says so, the fixed web credentials (offered to a proxy);
//        accepted only when the reply holds an object whose "id" is the
//        client id. An error text, even one holding "{", is a refusal.
//                                              -> ChannelStart::Refused
//   5. the data side: database route, the company's remote database (or the
//      built-in account's connection kept, for the mixer register); web
//      route, the request opened again on the data address with the data
//      proxy setting and no credentials (or left on the check address).
// Network and database failures raise VbError (WebRequest.h numbers on the
// web route, the database layer's on the other): the exchange's own error
// handler reports them.
#pragma once
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

#include "core/services/Json.h"
#include "exchange/WebRequest.h"
#include "settings/CompanySettings.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::exchange {

inline const QString kAccountRefused = QStringLiteral("Los datos de usuario o password remotos, no son correctos");
inline const QString kNoCloudHost = QStringLiteral("No hay servidor de la nube configurado");
inline const QString kNoDataAddress =
    QStringLiteral("No hay dirección del servidor de datos configurada en las opciones de la empresa");
// kInvalidClientId: CloudSql.h

enum class CloudRoute { Database, Web };
// "ODBC" exactly (as loaded into Tipo_Conexion_Nube) is the database route.
CloudRoute cloudRouteFromSettings();

enum class CheckAddress {
    Root,      // "http://" + cloud host
    Endpoint,  // "http://" + cloud host + "/vremoto.php?"
};
enum class DataAddress {
    Company,      // "http://" + Servidor_Nube
    WebEdition,   // "http://" + Direccion_Migracion
    SameRequest,  // the request stays on the check address
};
enum class RemoteAccount {
    Company,  // Servidor_Nube, Base_Nube, Usuario_Base_Nube, Password_Base_Nube
    BuiltIn,  // the cloud host with the account of Seteos_Nube.ini
};

// How one exchange uses the channel.
struct ChannelVariant {
    CheckAddress checkAddress = CheckAddress::Endpoint;
    ProxySetting checkProxy = ProxySetting::NotSet;
    bool checkCredentials = false;
    DataAddress dataAddress = DataAddress::Company;
    ProxySetting dataProxy = ProxySetting::NotSet;
    RemoteAccount remoteAccount = RemoteAccount::Company;
    bool alwaysWeb = false;
};

namespace variants {
inline constexpr ChannelVariant kTripDownload{CheckAddress::Root,     ProxySetting::Direct, true,
                                              DataAddress::Company,   ProxySetting::Direct, RemoteAccount::Company,
                                              false};
inline constexpr ChannelVariant kMilkUpload{CheckAddress::Endpoint, ProxySetting::Default, false,
                                            DataAddress::Company,   ProxySetting::Default, RemoteAccount::Company,
                                            false};
inline constexpr ChannelVariant kMilkDownload{CheckAddress::Endpoint, ProxySetting::NotSet, false,
                                              DataAddress::Company,   ProxySetting::NotSet, RemoteAccount::Company,
                                              false};
inline constexpr ChannelVariant kBunkDownload = kMilkDownload;
inline constexpr ChannelVariant kMixerDownload{CheckAddress::Endpoint,   ProxySetting::Direct, true,
                                               DataAddress::SameRequest, ProxySetting::Direct, RemoteAccount::BuiltIn,
                                               false};
inline constexpr ChannelVariant kMixerUpload{CheckAddress::Endpoint,   ProxySetting::NotSet, false,
                                             DataAddress::SameRequest, ProxySetting::NotSet, RemoteAccount::BuiltIn,
                                             false};
inline constexpr ChannelVariant kWebEdition{CheckAddress::Endpoint,  ProxySetting::NotSet,  false,
                                            DataAddress::WebEdition, ProxySetting::Default, RemoteAccount::Company,
                                            true};
}  // namespace variants

enum class ChannelStart { Accepted, Refused, BadClientId, NoCloudHost, NoDataAddress };
// The message of a stop: kAccountRefused, kInvalidClientId, kNoCloudHost or
// kNoDataAddress; empty for Accepted.
QString channelStopText(ChannelStart start);
// Shows it with the warning icon and the program's title (nothing for Accepted).
void showChannelStop(ChannelStart start);

// A web reply read into records. The reply is read from its first "{" as a
// run of JSON objects (an array's brackets and the commas or blanks between
// objects are passed over), so a "{" inside a text value stays in its value,
// a bare object keeps all its keys and objects joined by ", " give one record
// each. A reply without "{" ("[]", an empty write reply, an error text)
// has no records. When an object cannot be read, the records before it are
// kept and error says what went wrong.
struct CloudReply {
    int status = 0;
    QString text;
    QList<JsonValue> records;
    QString error;
    bool hasRows() const { return !records.isEmpty(); }
    // A 2xx status: the service ran the statement. Any other status is a
    // refusal, whatever the text holds ("no rows" is a 2xx without "{").
    bool statusOk() const { return status >= 200 && status <= 299; }
};
CloudReply readCloudReply(int status, const QString& text);
// What the service said when it refused a statement: "El servidor respondió
// <status> " + what ("a la lectura de ...", "al borrado de ..."), then the
// head of its text (one line, 200 characters).
QString refusedReplyText(const CloudReply& reply, const QString& what);
// A write refused by the service: a status other than 2xx, or a text that
// is an error message (it begins with "Error", in any case).
bool isRefusedWrite(const CloudReply& reply);
// A read the service did not run (a status other than 2xx) tells nothing
// about the rows: raises VbError (InvalidProcedureCall) with
// refusedReplyText(reply, what), so the exchange ends in its error handler
// instead of taking the refusal for "no rows".
void raiseIfNotRun(const CloudReply& reply, const QString& what);

class CloudChannel {
public:
    // Takes the cloud account from the settings globals and Seteos_Nube.ini now.
    explicit CloudChannel(const ChannelVariant& variant);
    // With the route given (tests, or an exchange that chose it already).
    CloudChannel(const ChannelVariant& variant, CloudRoute route);
    ~CloudChannel();
    CloudChannel(const CloudChannel&) = delete;
    CloudChannel& operator=(const CloudChannel&) = delete;

    CloudRoute route() const;
    const ChannelVariant& variant() const;
    const settings::CloudAccount& settings() const;

    // See the top of this file. Raises VbError on network and database failures.
    ChannelStart start();
    bool accepted() const;
    // The client id as checked by start(), for the statements.
    qint64 clientId() const;
    QString clientIdSql() const;

    // Web route, after an accepted start(): one send of the statement on the
    // data request, its reply read into records (status not looked at).
    CloudReply query(const QString& sql);
    // query() for a read whose reply must come from a statement the service
    // ran: raiseIfNotRun(reply, what) on it.
    CloudReply read(const QString& sql, const QString& what);
    // Either route, after an accepted start(): a write. Web route: one send,
    // true when the status is 200. Database route: the statement run on the
    // remote connection (a refusal raises); true.
    bool write(const QString& sql);
    // The request object (web route), for what the helpers above don't cover.
    WebRequest& request();
    // The remote connection of the data statements (database route).
    db::Connection& remote();

    // Addresses of the account's check and data statements.
    QString rootAddress() const;
    QString endpointAddress() const;
    QString dataAddress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace pellavo::exchange
