// Stand-ins for the cloud's peers, all on 127.0.0.1 and the private test
// MariaDB server (nothing here goes anywhere else):
//
// - CloudWebStandIn: the cloud web service. HTTP/1.1 on a free port, its
//   own thread. Any path takes a GET whose body is one SQL statement and
//   runs it on a private schema holding every cloud table. A statement with
//   rows answers 200 with a JSON array of flat objects keyed by the column
//   names as spelled (dates "yyyy-MM-dd", times "HH:mm:ss", numbers as
//   numbers, NULL as null); no row answers "[]"; a write answers an empty 200;
//   a statement the server refuses answers 500 "Error: ..." (no "{"); an
//   empty body (the liveness probe) answers 200 "ACTIVO".
//   Every request is recorded (path, body, headers, through the proxy or
//   not); faults are set per statement pattern.
// - WebEditionStandIn: the same service with its own schema holding the
//   web-edition tables (users, corrales, lectura_comederos, categorias,
//   actividades, mixers, productos, detalle_premezcla, recetas, detalle_receta).
// - RemoteCloudDb: the cloud's MySQL side on the test server: the built-in
//   account on a schema with clientes and mixers, the company's account on
//   a schema with the company tables (the trip feeds in their read
//   positions, milk production, bunk readings, the programme tables).
// - HttpProxyStandIn: an HTTP proxy that forwards to 127.0.0.1 only and
//   records what went through it (and the credentials offered).
//
// Cloud table layouts (positions the remote-database route reads by):
//   lectura_viajes_feed: 0 id, 1 id_viaje, 2 turno, 3 id_receta, 4 des_receta,
//     5 fecha (DATE), 6 cab_tot, 7 kg_tot_sug, 8 kg_tot_real, 9 id_prg,
//     10 id_pres (text), 11 cliente
//   lectura_carga_feed: 0 id, 1 id_alim, 2 des_alim, 3 id_viaje, 4 kg_sug,
//     5 kg_real, 6 hora (TIME), 7 operario (text), 8 id_tablet, 9 nom_tablet, 10 suceso
//   lectura_descarga_feed: 0 id, 1 id_rodeo (text), 2 nom_rodeo, 3 cabezas,
//     4 categoria, 5 actividad, 6 corral, 7 id_viaje, 8 kg_sug, 9 kg_real,
//     10 hora (TIME), 11 operario (text), 12 id_tablet, 13 nom_tablet, 14 gps, 15 suceso
//   cabezas_produccion: cliente, id (auto), fecha, usuario, turno,
//     total_cabezas, total_litros, id_prg
//   detalle_cabezas_produccion: id, rodeo, cabezas, litros
//   lectura_comederos: cliente, id_rodeo, escenario, kg_cab, porc
//   mixers: cliente, dir_caja, nombre, calibracion, pesocon, tara, defecto
//   clientes: id, password, Empresa
//   reportes: id_cli, id, Nombre, Icono, Hijo (text, '' at the top)
//   detalle_reporte: id_cli, id, opcion, Nombre, SQLdb, Filtro1, Tipo1,
//     reemplazo1, SQL1 ... Filtro10, Tipo10, reemplazo10, SQL10, subsqldb
//   detalle_reporte_agrupa: id_cli, id, opcion, campo, operacion
//   detalle_reporte_grafico: id_cli, id, opcion, tipo_grafico, eje, campo
//   detalle_reporte_totaliza: id_cli, id, opcion, id_campo, campo, operacion
//   (the built-in account's schema holds clientes, mixers and the five
//   report tables; opcion and id_campo are text, as uploaded)
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMutex>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <memory>

#include "StandInServer.h"
#include "core/db/Connection.h"

namespace pellavo::test {

enum class CloudTableSet {
    BuiltIn,     // clientes, mixers, the shared report tables
    Company,     // every other cloud table
    All,         // both
    WebEdition,  // the web edition's tables
};
// Creates the tables of the set on a MySQL connection.
void createCloudTables(db::Connection& conn, CloudTableSet set);

// A private schema on the test server, dropped at the end; optionally with
// an account of its own that may use only that schema (dropped too).
class RemoteSchema {
public:
    explicit RemoteSchema(CloudTableSet tables, bool ownAccount = false);
    ~RemoteSchema();
    RemoteSchema(const RemoteSchema&) = delete;
    RemoteSchema& operator=(const RemoteSchema&) = delete;
    // Its own account when made with one, else the test server's.
    const db::MySqlParams& params() const { return m_params; }
    // A connection of the test server's own account on the schema (to set
    // up rows and check them), made on first use on the calling thread.
    db::Connection& admin();

private:
    db::MySqlParams m_admin;
    db::MySqlParams m_params;
    QString m_user;
    std::shared_ptr<db::Connection> m_conn;
};

// One request as a web stand-in saw it.
struct RecordedRequest {
    QString method;
    QString path;      // path and query: "/", "/vremoto.php?", "/datos"
    QByteArray body;   // as received
    QString sql;       // the body decoded
    QMap<QString, QString> headers;  // names lower-cased
    bool viaProxy = false;
    QString header(const QString& name) const { return headers.value(name.toLower()); }
};

// A fault for the statements that match a pattern (case-insensitive regular
// expression searched in the statement), used `times` times (-1 always).
struct WebFault {
    enum class Kind {
        Status,         // not run; answers `status` with `body`
        Body,           // not run; answers 200 with `body` (an error text with "{", a "{" inside a value...)
        BareObject,     // run; answers its first row as a bare object, no brackets
        JoinedObjects,  // run; answers its rows joined by ", ", no brackets
        NoReply,        // not run; the connection is closed without an answer
        Delay,          // run; answered after delayMs
    };
    Kind kind = Kind::Status;
    int status = 500;
    QByteArray body;
    int delayMs = 0;
    int times = -1;

    static WebFault withStatus(int status, const QByteArray& body = {}) { return {Kind::Status, status, body}; }
    static WebFault withBody(const QByteArray& body) { return {Kind::Body, 200, body}; }
    static WebFault bareObject() { return {Kind::BareObject}; }
    static WebFault joinedObjects() { return {Kind::JoinedObjects}; }
    static WebFault noReply() { return {Kind::NoReply}; }
    static WebFault delay(int ms) { return {Kind::Delay, 200, {}, ms}; }
};

class SqlWebStandIn {
public:
    explicit SqlWebStandIn(CloudTableSet tables);
    ~SqlWebStandIn();
    SqlWebStandIn(const SqlWebStandIn&) = delete;
    SqlWebStandIn& operator=(const SqlWebStandIn&) = delete;

    quint16 port() const;
    // "127.0.0.1:<port>", what the settings hold as host or address.
    QString hostPort() const;
    // The schema's rows, from the calling thread.
    db::Connection& db();

    void addFault(const QString& pattern, const WebFault& fault);
    void clearFaults();
    // Character set of bodies and replies ("UTF-8" or "Windows-1252").
    void setCharset(const QString& charset);

    QList<RecordedRequest> requests() const;
    QStringList statements() const;  // the SQL of every request, in order
    void clearRequests();

private:
    struct Impl;
    std::shared_ptr<Impl> d;
    RemoteSchema m_schema;
    std::unique_ptr<ServerThread> m_thread;
};

class CloudWebStandIn : public SqlWebStandIn {
public:
    CloudWebStandIn() : SqlWebStandIn(CloudTableSet::All) {}
    // A row of clientes.
    void addClient(qint64 id, const QString& password, const QString& empresa = QStringLiteral("Tambo"));
};

class WebEditionStandIn : public SqlWebStandIn {
public:
    WebEditionStandIn() : SqlWebStandIn(CloudTableSet::WebEdition) {}
};

// The cloud's MySQL side: two schemas with an account each.
class RemoteCloudDb {
public:
    RemoteCloudDb();
    QString host() const;  // "127.0.0.1"
    int port() const;      // the test server's port
    // Built-in account: clientes and mixers.
    const db::MySqlParams& builtIn() const { return m_builtIn.params(); }
    db::Connection& builtInDb() { return m_builtIn.admin(); }
    // Company account: the company tables.
    const db::MySqlParams& company() const { return m_company.params(); }
    db::Connection& companyDb() { return m_company.admin(); }
    void addClient(qint64 id, const QString& password, const QString& empresa = QStringLiteral("Tambo"));

private:
    RemoteSchema m_builtIn;
    RemoteSchema m_company;
};

// A request that went through the proxy.
struct ProxiedRequest {
    QString target;       // absolute URL asked for
    QString credentials;  // "user:password" offered (Basic), empty when none
    QByteArray body;
};

class HttpProxyStandIn {
public:
    // With requireCredentials, a request without them is answered 407 (Basic).
    explicit HttpProxyStandIn(bool requireCredentials = false);
    ~HttpProxyStandIn();
    quint16 port() const;
    // "http://127.0.0.1:<port>", for http_proxy.
    QString url() const;
    QList<ProxiedRequest> requests() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;
    std::unique_ptr<ServerThread> m_thread;
};

// Sets an environment variable for the life of the object, then puts back
// what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();

private:
    QByteArray m_name, m_old;
    bool m_had;
};

}  // namespace pellavo::test
