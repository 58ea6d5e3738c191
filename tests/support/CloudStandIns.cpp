/*
 * Sets up the private test databases, an HTTP service that runs the SQL in a request body, and a
 * forwarding HTTP proxy. RemoteSchema creates a uniquely named schema, fills it from the table
 * lists and drops it at the end; SqlWebStandIn serves one such schema, while RemoteCloudDb hands
 * out connection parameters for two. A request is decoded, recorded and matched against the fault
 * rules, then run on the server thread's own connection, and its rows are turned into JSON. The
 * test thread uses a separate connection and shares the recorded requests, fault rules and charset
 * with the server thread under a mutex. The proxy records a request and relays it to a local port,
 * adding a header that SqlWebStandIn uses to recognise it.
 */
#include "CloudStandIns.h"

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QMutexLocker>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <cmath>

#include "TestSupport.h"
#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"

namespace pellavo::test {

namespace {

const char* const kBuiltInTables[] = {
    "CREATE TABLE clientes (id INT NOT NULL PRIMARY KEY, password VARCHAR(255), Empresa VARCHAR(255))",
    "CREATE TABLE mixers (cliente INT, dir_caja VARCHAR(255), nombre VARCHAR(255), calibracion VARCHAR(255), "
    "pesocon VARCHAR(255), tara VARCHAR(255), defecto VARCHAR(255), KEY (cliente))",
    // Shared reports: the five report tables with id_cli in front; every
    // value arrives as quoted text (Hijo '' for a top-level report).
    "CREATE TABLE reportes (id_cli INT, id INT, Nombre VARCHAR(255), Icono VARCHAR(255), Hijo VARCHAR(50), "
    "KEY (id_cli, id))",
    "CREATE TABLE detalle_reporte (id_cli INT, id INT, opcion VARCHAR(50), Nombre VARCHAR(255), SQLdb MEDIUMTEXT, "
    "Filtro1 VARCHAR(255), Tipo1 VARCHAR(255), reemplazo1 TEXT, SQL1 MEDIUMTEXT, "
    "Filtro2 VARCHAR(255), Tipo2 VARCHAR(255), reemplazo2 TEXT, SQL2 MEDIUMTEXT, "
    "Filtro3 VARCHAR(255), Tipo3 VARCHAR(255), reemplazo3 TEXT, SQL3 MEDIUMTEXT, "
    "Filtro4 VARCHAR(255), Tipo4 VARCHAR(255), reemplazo4 TEXT, SQL4 MEDIUMTEXT, "
    "Filtro5 VARCHAR(255), Tipo5 VARCHAR(255), reemplazo5 TEXT, SQL5 MEDIUMTEXT, "
    "Filtro6 VARCHAR(255), Tipo6 VARCHAR(255), reemplazo6 TEXT, SQL6 MEDIUMTEXT, "
    "Filtro7 VARCHAR(255), Tipo7 VARCHAR(255), reemplazo7 TEXT, SQL7 MEDIUMTEXT, "
    "Filtro8 VARCHAR(255), Tipo8 VARCHAR(255), reemplazo8 TEXT, SQL8 MEDIUMTEXT, "
    "Filtro9 VARCHAR(255), Tipo9 VARCHAR(255), reemplazo9 TEXT, SQL9 MEDIUMTEXT, "
    "Filtro10 VARCHAR(255), Tipo10 VARCHAR(255), reemplazo10 TEXT, SQL10 MEDIUMTEXT, "
    "subsqldb MEDIUMTEXT, KEY (id_cli, id))",
    "CREATE TABLE detalle_reporte_agrupa (id_cli INT, id INT, opcion VARCHAR(50), campo VARCHAR(255), "
    "operacion VARCHAR(255), KEY (id_cli, id))",
    "CREATE TABLE detalle_reporte_grafico (id_cli INT, id INT, opcion VARCHAR(50), tipo_grafico VARCHAR(255), "
    "eje VARCHAR(255), campo VARCHAR(255), KEY (id_cli, id))",
    "CREATE TABLE detalle_reporte_totaliza (id_cli INT, id INT, opcion VARCHAR(50), id_campo VARCHAR(50), "
    "campo VARCHAR(255), operacion VARCHAR(255), KEY (id_cli, id))",
};

// Column order is part of the contract for the tables read by position, so a new column belongs at
// the end. No name here repeats one of kBuiltInTables, which lets CloudTableSet::All create both
// lists in one schema.
const char* const kCompanyTables[] = {
    // Trip readings the tablets send, read by position on the database route.
    "CREATE TABLE lectura_viajes_feed (id INT AUTO_INCREMENT PRIMARY KEY, id_viaje INT, turno INT, id_receta INT, "
    "des_receta VARCHAR(255), fecha DATE, cab_tot DOUBLE, kg_tot_sug DOUBLE, kg_tot_real DOUBLE, id_prg INT, "
    "id_pres VARCHAR(50), cliente INT, KEY (cliente, id_viaje), KEY (fecha))",
    "CREATE TABLE lectura_carga_feed (id INT AUTO_INCREMENT PRIMARY KEY, id_alim INT, des_alim VARCHAR(255), "
    "id_viaje INT, kg_sug DOUBLE, kg_real DOUBLE, hora TIME, operario VARCHAR(50), id_tablet VARCHAR(255), "
    "nom_tablet VARCHAR(255), suceso VARCHAR(50), KEY (id_viaje, hora))",
    "CREATE TABLE lectura_descarga_feed (id INT AUTO_INCREMENT PRIMARY KEY, id_rodeo VARCHAR(50), "
    "nom_rodeo VARCHAR(255), cabezas INT, categoria INT, actividad INT, corral INT, id_viaje INT, kg_sug DOUBLE, "
    "kg_real DOUBLE, hora TIME, operario VARCHAR(50), id_tablet VARCHAR(255), nom_tablet VARCHAR(255), "
    "gps VARCHAR(255), suceso VARCHAR(50), KEY (id_viaje, hora))",
    // Milk production.
    "CREATE TABLE cabezas_produccion (cliente INT, id INT AUTO_INCREMENT PRIMARY KEY, fecha DATE, "
    "usuario VARCHAR(255), turno VARCHAR(255), total_cabezas INT, total_litros INT, id_prg INT, KEY (cliente))",
    "CREATE TABLE detalle_cabezas_produccion (id INT, rodeo VARCHAR(255), cabezas INT, litros INT, KEY (id))",
    // Bunk readings (also sent with the programme).
    "CREATE TABLE lectura_comederos (cliente INT, id_rodeo VARCHAR(255), escenario INT, kg_cab DOUBLE, porc DOUBLE, "
    "KEY (cliente))",
    // The feeding programme.
    "CREATE TABLE prg_viajes_feed (cliente INT, id INT, fecha DATE, turno VARCHAR(50), id_receta INT, "
    "tot_carga DOUBLE, orden INT, recal INT, hora VARCHAR(10), escenario VARCHAR(255), id_pres INT)",
    "CREATE TABLE prg_descarga_feed (cliente INT, id_viaje INT, fecha DATE, turno VARCHAR(50), "
    "id_rodeo VARCHAR(255), porcentaje DOUBLE, kilos DOUBLE, orden INT)",
    "CREATE TABLE sobrantes (cliente INT, id_viaje INT, id_sob INT, porc DOUBLE, orden INT)",
    "CREATE TABLE operarios_viajes_feed (cliente INT, id_operario INT, id_viaje INT)",
    "CREATE TABLE rodeos_feed (cliente INT, id VARCHAR(255), descripcion VARCHAR(255), cabezas INT, categoria INT, "
    "actividad INT, corral INT, produce INT)",
    "CREATE TABLE actividades (Cliente INT, Id INT, Descripcion VARCHAR(255))",
    "CREATE TABLE recetas_feed (cliente INT, id INT, nombre VARCHAR(255), ms DOUBLE)",
    "CREATE TABLE detalle_receta_feed (cliente INT, id_receta INT, id_alimentos INT, alimento VARCHAR(255), "
    "porcentaje DOUBLE, orden INT)",
    "CREATE TABLE operarios (Cliente INT, Id INT, Nick VARCHAR(255), Clave VARCHAR(255), Nom_Ape VARCHAR(255))",
    "CREATE TABLE alimentos (Cliente INT, Id INT, Descripcion VARCHAR(255), ms DOUBLE, precio DOUBLE)",
    "CREATE TABLE concentrados (cliente INT, id INT, descripcion VARCHAR(255), mezcla INT, id_pres INT, "
    "kg_a_preparar DOUBLE)",
    "CREATE TABLE detalle_concentrado (cliente INT, id_con INT, id_alim INT, alim VARCHAR(255), porc DOUBLE, "
    "orden INT)",
    "CREATE TABLE escenarios (cliente INT, id INT, descripcion VARCHAR(255))",
};

// mixers, lectura_comederos and actividades also exist in the other lists with different columns.
// The statements have no IF NOT EXISTS, so this list needs a schema of its own.
const char* const kWebEditionTables[] = {
    "CREATE TABLE users (Username VARCHAR(255), Password VARCHAR(255), First_Name VARCHAR(255), "
    "Last_Name VARCHAR(255), Email VARCHAR(255), User_Level VARCHAR(50), Activated VARCHAR(50), "
    "Locked VARCHAR(50), operario INT)",
    "CREATE TABLE corrales (id VARCHAR(255), nombre VARCHAR(255), cabezas DOUBLE, categoria VARCHAR(50), "
    "kgxcab DOUBLE, prioridad VARCHAR(50), total DOUBLE, Produce VARCHAR(50), Entrega VARCHAR(50), "
    "turno1 VARCHAR(50), portur1 DOUBLE, actividad VARCHAR(50))",
    "CREATE TABLE lectura_comederos (id_corral VARCHAR(255), porc DOUBLE, orden INT)",
    "CREATE TABLE categorias (id VARCHAR(50), descripcion VARCHAR(255))",
    "CREATE TABLE actividades (id VARCHAR(50), descripcion VARCHAR(255))",
    "CREATE TABLE mixers (cliente VARCHAR(50), dir_caja VARCHAR(255), nombre VARCHAR(255), calibracion VARCHAR(50), "
    "pesocon VARCHAR(50), tara VARCHAR(50), defecto VARCHAR(50), capacidad VARCHAR(50), capacidad_m3 VARCHAR(50), "
    "operario VARCHAR(50))",
    "CREATE TABLE productos (id VARCHAR(50), descripcion VARCHAR(255), ms DOUBLE, precio DOUBLE, rigurosidad DOUBLE)",
    "CREATE TABLE detalle_premezcla (id_premezcla VARCHAR(50), id_producto VARCHAR(50), proporcion DOUBLE, "
    "orden INT)",
    "CREATE TABLE recetas (id_receta VARCHAR(50), descripcion VARCHAR(255), porms DOUBLE, orden INT, tope DOUBLE, "
    "ms_nominal DOUBLE)",
    "CREATE TABLE detalle_receta (id_receta VARCHAR(50), id_alim VARCHAR(50), porcentaje DOUBLE, orden INT, "
    "kg_ms DOUBLE, kg_tc DOUBLE)",
};

// Taking the array by reference lets the compiler deduce N, so a table added to a list is picked
// up without a count to maintain.
template <size_t N>
void run(db::Connection& conn, const char* const (&statements)[N]) {
    for (const char* s : statements) conn.execute(QString::fromUtf8(s));
}

// Id128 gives the UUID as 32 hex digits without braces or dashes, and the first 12 are kept.
// "nube_" therefore becomes something like nube_3f9a0c12be47, which can stand in SQL without
// quoting.
QString unique(const char* prefix) {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// ------------------------------------------------------------------ JSON

void appendJsonString(QByteArray& out, const QString& s) {
    out += '"';
    for (const QChar ch : s) {
        const char16_t u = ch.unicode();
        switch (u) {
        case u'"': out += "\\\""; break;
        case u'\\': out += "\\\\"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        default:
            if (u < 0x20)
                out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
            else
                out += QString(ch).toUtf8();
        }
    }
    out += '"';
}

void appendJsonValue(QByteArray& out, const QVariant& v) {
    // This comes before the type switch because a null QVariant can still carry a type; a null
    // integer would otherwise be written as 0.
    if (!v.isValid() || v.isNull()) {
        out += "null";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        out += v.toString().toLatin1();
        return;
    case QMetaType::Double: {
        const double d = v.toDouble();
        // The C locale keeps the decimal point a dot whatever the machine's settings, and the
        // shortest form writes 0.1 as 0.1 without rounding noise. JSON has no NaN or infinity, so
        // those become null.
        out += std::isfinite(d) ? QLocale::c().toString(d, 'f', QLocale::FloatingPointShortest).toLatin1()
                                : QByteArray("null");
        return;
    }
    case QMetaType::Bool: out += v.toBool() ? "true" : "false"; return;
    case QMetaType::QDate: appendJsonString(out, v.toDate().toString(QStringLiteral("yyyy-MM-dd"))); return;
    case QMetaType::QDateTime: {
        // The date part decides the format: 06:30 on 1899-12-30 gives "06:30:00", while 06:30 on
        // 2024-03-05 gives "2024-03-05 06:30:00". A midnight value on an ordinary date keeps its
        // 00:00:00.
        const QDateTime t = v.toDateTime();
        // A TIME column reads as a time on the zero date.
        if (t.date() == QDate(1899, 12, 30))
            appendJsonString(out, t.time().toString(QStringLiteral("HH:mm:ss")));
        else
            appendJsonString(out, t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return;
    }
    case QMetaType::QByteArray: appendJsonString(out, QString::fromUtf8(v.toByteArray())); return;
    default: appendJsonString(out, v.toString()); return;
    }
}

// Builds one object from the row the recordset stands on and leaves the cursor where it is; the
// caller moves it. Fields keep the order of the statement, and two columns with the same name are
// both written.
QByteArray jsonObject(db::Recordset& rs) {
    QByteArray out = "{";
    for (int i = 0; i < rs.fieldCount(); ++i) {
        if (i) out += ',';
        appendJsonString(out, rs.fieldName(i));
        out += ':';
        appendJsonValue(out, rs.value(i));
    }
    out += '}';
    return out;
}

// An empty charset counts as UTF-8. Callers treat a false result as Windows-1252, so a misspelt
// name selects that encoding and raises no error.
bool isUtf8(const QString& charset) {
    const QString c = charset.trimmed().toLower();
    return c.isEmpty() || c == QLatin1String("utf-8") || c == QLatin1String("utf8");
}

}  // namespace

// All means BuiltIn plus Company and leaves out WebEdition, whose table names clash with theirs.
// The schema must not hold these tables yet, because a repeated CREATE TABLE is refused.
void createCloudTables(db::Connection& conn, CloudTableSet set) {
    if (set == CloudTableSet::BuiltIn || set == CloudTableSet::All) run(conn, kBuiltInTables);
    if (set == CloudTableSet::Company || set == CloudTableSet::All) run(conn, kCompanyTables);
    if (set == CloudTableSet::WebEdition) run(conn, kWebEditionTables);
}

// ------------------------------------------------------------------ RemoteSchema

RemoteSchema::RemoteSchema(CloudTableSet tables, bool ownAccount) : m_admin(mysqlServer()) {
    // Both flags are set before the first connection and reach m_params as well, which is copied
    // from m_admin further down.
    m_admin.requireLowerCaseNames = false;
    m_admin.accessSql = false;
    const QString name = unique("nube_");
    {
        // This connection only lives for the set-up block. It is opened before m_admin.database
        // gets the new name, because that schema does not exist until the next statement has run.
        auto server = db::openMySql(m_admin);
        server->execute("CREATE DATABASE " + name);
        if (ownAccount) {
            m_user = unique("u_");
            const QString password = unique("clave%'");  // a quote and a percent sign: written as given
            // Only the SQL literal gets the doubled quote: clave%'3f becomes clave%''3f inside the
            // statement, and the server stores the single-quote form. m_params.password must keep
            // the unescaped text or the login would fail.
            QString quoted = password;
            quoted.replace(u'\'', QLatin1String("''"));
            server->execute("CREATE USER '" + m_user + "'@'127.0.0.1' IDENTIFIED BY '" + quoted + "'");
            server->execute("GRANT ALL PRIVILEGES ON " + name + ".* TO '" + m_user + "'@'127.0.0.1'");
            // Starting from a copy keeps host, port and flags the same as the administrator's;
            // only user, password and, below, the database differ.
            m_params = m_admin;
            m_params.user = m_user;
            m_params.password = password;
        }
    }
    // Must precede the first call of admin(), which opens its connection with m_admin as it stands
    // at that moment and then keeps it.
    m_admin.database = name;
    if (!ownAccount) m_params = m_admin;
    m_params.database = name;
    // The tables are created through the administrator's connection even when the schema has its
    // own account. This is also the first call of admin(), so that connection is opened on the
    // constructing thread.
    createCloudTables(admin(), tables);
}

RemoteSchema::~RemoteSchema() {
    // The schema's own connection is closed first, so it is not still using the database when the
    // DROP runs.
    m_conn.reset();
    // An exception leaving a destructor would end the whole test program, so a failed clean-up is
    // swallowed and the schema may stay on the server.
    try {
        db::MySqlParams p = m_admin;
        // The clean-up connection selects no database, so it does not depend on the one it is
        // about to drop.
        p.database.clear();
        auto server = db::openMySql(p);
        server->execute("DROP DATABASE IF EXISTS " + m_admin.database);
        // m_user is only filled when an account was made. Otherwise the parameters hold the test
        // server's own account, which must stay.
        if (!m_user.isEmpty()) server->execute("DROP USER IF EXISTS '" + m_user + "'@'127.0.0.1'");
    } catch (...) {
    }
}

db::Connection& RemoteSchema::admin() {
    // Nothing locks this lazy opening, so admin() is meant for one thread; the web server opens a
    // connection of its own from params().
    if (!m_conn) m_conn = db::openMySql(m_admin);
    return *m_conn;
}

// ------------------------------------------------------------------ SqlWebStandIn

struct SqlWebStandIn::Impl {
    // Guards requests, faults and charset, which the test thread and the server thread both touch.
    // params is written before the server thread starts, and conn is left to that thread, so
    // neither needs the lock.
    mutable QMutex mutex;
    QList<RecordedRequest> requests;
    struct Rule {
        QRegularExpression pattern;
        WebFault fault;
    };
    QList<Rule> faults;
    QString charset = QStringLiteral("UTF-8");
    db::MySqlParams params;
    std::shared_ptr<db::Connection> conn;  // used on the server's thread only

    // Runs on the server thread for each request: decode and record, pick a fault, answer early if
    // the fault or an empty body calls for it, otherwise run the SQL and encode the result. The
    // lock covers only the first part, so the test thread is not held up by a slow statement.
    HttpAnswer handle(const HttpRequest& r) {
        RecordedRequest rec;
        rec.method = r.method;
        rec.path = r.path;
        rec.body = r.body;
        rec.headers = r.headers;
        // A proxy request line carries an absolute URL. HttpProxyStandIn instead forwards r.path
        // and adds a Via header, so for its traffic the second test is the one that matches.
        rec.viaProxy = r.target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                       !r.header(QStringLiteral("via")).isEmpty();
        std::optional<WebFault> fault;
        QString cs;
        {
            QMutexLocker lock(&mutex);
            // The charset is copied once, so a setCharset call in the middle of a request cannot
            // decode the body one way and encode the reply another.
            cs = charset;
            rec.sql = isUtf8(cs) ? QString::fromUtf8(r.body) : fromWindows1252(r.body);
            // Recording comes before faults and execution, so dropped, faulted and refused
            // statements show up in requests() too, as do empty probes.
            requests.append(rec);
            // The first matching rule with uses left wins, in the order the rules were added. With
            // times = 2 the count goes 2, 1, 0, and the third match passes on to later rules; -1
            // is never counted down, so that rule does not run out.
            for (Rule& rule : faults) {
                if (rule.fault.times == 0 || !rule.pattern.match(rec.sql).hasMatch()) continue;
                if (rule.fault.times > 0) --rule.fault.times;
                // A copy is taken because clearFaults may empty the list once the lock is
                // released.
                fault = rule.fault;
                break;
            }
        }
        const auto encode = [&](const QString& s) { return isUtf8(cs) ? s.toUtf8() : toWindows1252(s); };
        HttpAnswer a;
        // Faults are looked at before the empty-body check, so a pattern that matches empty text,
        // such as ^$, can make the probe fail too.
        if (fault) {
            switch (fault->kind) {
            case WebFault::Kind::Status:
                a.status = fault->status;
                a.body = fault->body;
                return a;
            case WebFault::Kind::Body: a.body = fault->body; return a;
            case WebFault::Kind::NoReply: a.kind = HttpAnswer::Kind::Drop; return a;
            // The delay is stored in the answer and processing goes on, so the statement still
            // takes effect, and a probe reply or an error reply is delayed as well.
            case WebFault::Kind::Delay: a.delayMs = fault->delayMs; break;
            case WebFault::Kind::BareObject:
            // Nothing to do yet: these two only change how the rows are joined once the statement
            // has run.
            case WebFault::Kind::JoinedObjects: break;
            }
        }
        // The service's liveness probe: an empty body.
        if (rec.sql.trimmed().isEmpty()) {
            a.body = encode(QStringLiteral("ACTIVO"));
            return a;
        }
        try {
            // Opened on the first statement rather than in the constructor, so that it is created
            // on the server thread that uses it. It is kept for later requests, so the session
            // setting below is made once.
            if (!conn) {
                conn = db::openMySql(params);
                // As a lenient service would: quoted text into number columns.
                conn->execute(QStringLiteral("SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO'"));
            }
            // The same call serves queries and writes, since the request does not say which it is;
            // a result without columns marks a write. A query that finds no rows still has columns
            // and goes on to answer "[]".
            auto rs = conn->open(rec.sql, {}, db::LockType::ReadOnly);
            if (rs->fieldCount() == 0) return a;  // a write: empty 200
            QList<QByteArray> objects;
            for (; !rs->eof(); rs->moveNext()) objects << jsonObject(*rs);
            a.contentType = "application/json; charset=" + QByteArray(isUtf8(cs) ? "UTF-8" : "windows-1252");
            QByteArray json;
            // For rows {"id":1} and {"id":2}, the bare form is {"id":1}, the joined form is
            // {"id":1}, {"id":2}, and the normal form is [{"id":1},{"id":2}]. value(0) gives an
            // empty body when there are no rows, where indexing would be out of range.
            if (fault && fault->kind == WebFault::Kind::BareObject)
                json = objects.value(0);
            else if (fault && fault->kind == WebFault::Kind::JoinedObjects)
                json = objects.join(", ");
            else
                json = '[' + objects.join(',') + ']';
            // jsonObject always produces UTF-8, so for Windows-1252 the finished text is decoded
            // and encoded again as a whole.
            a.body = isUtf8(cs) ? json : toWindows1252(QString::fromUtf8(json));
        } catch (const VbError& e) {
            // The server's refusal becomes a reply, and conn is kept, so a bad statement does not
            // stop later requests from being served.
            a.status = 500;
            a.body = encode(QStringLiteral("Error: ") + e.description());
        }
        return a;
    }
};

SqlWebStandIn::SqlWebStandIn(CloudTableSet tables) : d(std::make_shared<Impl>()), m_schema(tables) {
    // Has to happen before the thread is created below, because handle reads params without taking
    // the lock.
    d->params = m_schema.params();
    // The handler captures this shared pointer and not the object itself, so the state stays alive
    // for as long as the server can still call it.
    std::shared_ptr<Impl> impl = d;
    m_thread = std::make_unique<ServerThread>(
        [impl](QObject* parent) { return makeHttpServer(parent, [impl](const HttpRequest& r) { return impl->handle(r); }); });
}

SqlWebStandIn::~SqlWebStandIn() {
    m_thread.reset();  // the server's connection goes with its thread
    // Members are destroyed in reverse order, m_schema before d. Without this reset the request
    // connection would still be open while the schema is being dropped.
    d->conn.reset();
}

quint16 SqlWebStandIn::port() const { return m_thread->port(); }

QString SqlWebStandIn::hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

// This is the administrator's connection, not the one serving requests, so a test can set up and
// check rows without touching the server thread's connection.
db::Connection& SqlWebStandIn::db() { return m_schema.admin(); }

void SqlWebStandIn::addFault(const QString& pattern, const WebFault& fault) {
    QMutexLocker lock(&d->mutex);
    // The pattern is not anchored: "mixers" matches anywhere in a statement. Add narrow patterns
    // before broad ones, as earlier rules take precedence.
    d->faults.append({QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption), fault});
}

void SqlWebStandIn::clearFaults() {
    QMutexLocker lock(&d->mutex);
    d->faults.clear();
}

void SqlWebStandIn::setCharset(const QString& charset) {
    // Takes effect from the next request that reaches the lock; one already past it finishes with
    // the old charset.
    QMutexLocker lock(&d->mutex);
    d->charset = charset;
}

QList<RecordedRequest> SqlWebStandIn::requests() const {
    QMutexLocker lock(&d->mutex);
    // Returns a copy, so the caller can walk the list while new requests keep arriving.
    return d->requests;
}

QStringList SqlWebStandIn::statements() const {
    QStringList out;
    // Locking is left to requests(). QMutex is not recursive, so taking the mutex here as well
    // would deadlock.
    for (const RecordedRequest& r : requests()) out << r.sql;
    return out;
}

void SqlWebStandIn::clearRequests() {
    QMutexLocker lock(&d->mutex);
    d->requests.clear();
}

void CloudWebStandIn::addClient(qint64 id, const QString& password, const QString& empresa) {
    // The values are bound as parameters, so quotes in a password need no escaping. id is the
    // primary key, and adding the same client twice is refused.
    db().execute(QStringLiteral("INSERT INTO clientes (id, password, Empresa) VALUES (?, ?, ?)"), {id, password, empresa});
}

// ------------------------------------------------------------------ RemoteCloudDb

RemoteCloudDb::RemoteCloudDb() : m_builtIn(CloudTableSet::BuiltIn, true), m_company(CloudTableSet::Company, true) {}

// Either schema could answer this, since both take host and port from mysqlServer().
QString RemoteCloudDb::host() const { return m_builtIn.params().host; }

int RemoteCloudDb::port() const { return m_builtIn.params().port; }

void RemoteCloudDb::addClient(qint64 id, const QString& password, const QString& empresa) {
    // Goes to the built-in schema because clientes exists only there, and uses the administrator's
    // connection, not the account under test.
    builtInDb().execute(QStringLiteral("INSERT INTO clientes (id, password, Empresa) VALUES (?, ?, ?)"),
                        {id, password, empresa});
}

// ------------------------------------------------------------------ HttpProxyStandIn

struct HttpProxyStandIn::Impl {
    mutable QMutex mutex;
    QList<ProxiedRequest> requests;
    bool requireCredentials = false;

    // Checks credentials, records the request, refuses targets off this machine, then relays over
    // a blocking socket and returns the upstream bytes. The handler waits for the upstream reply,
    // so the target must be served by another thread.
    HttpAnswer handle(const HttpRequest& r) {
        ProxiedRequest p;
        p.target = r.target;
        p.body = r.body;
        const QString auth = r.header(QStringLiteral("proxy-authorization"));
        // mid(6) skips "Basic " and the rest is base64: "Basic YTpi" gives "a:b". Any other scheme
        // leaves credentials empty, which counts as none offered.
        if (auth.startsWith(QLatin1String("Basic "), Qt::CaseInsensitive))
            p.credentials = QString::fromUtf8(QByteArray::fromBase64(auth.mid(6).trimmed().toLatin1()));
        HttpAnswer a;
        // Only presence is checked; tests compare the recorded value themselves. The 407 returns
        // before the request is recorded, so a client that retries with credentials appears once
        // in requests().
        if (requireCredentials && p.credentials.isEmpty()) {
            a.status = 407;
            a.extraHeaders.insert("Proxy-Authenticate", "Basic realm=\"prueba\"");
            return a;
        }
        {
            // Recorded before the target check, so requests answered 403 or 502 are listed too.
            QMutexLocker lock(&mutex);
            requests.append(p);
        }
        const QUrl url(r.target);
        // An origin-form target such as "/datos" has no scheme and is refused as well; only
        // absolute http URLs get through.
        if (url.scheme() != QLatin1String("http") ||
            (url.host() != QLatin1String("127.0.0.1") && url.host() != QLatin1String("localhost"))) {
            a.status = 403;  // never anywhere but this machine
            return a;
        }
        QTcpSocket up;
        // Connects to the loopback address itself, with no lookup of the URL's host name. A URL
        // ending in :8123 goes to port 8123, and one without a port to 80.
        up.connectToHost(QHostAddress::LocalHost, quint16(url.port(80)));
        if (!up.waitForConnected(5000)) {
            a.status = 502;
            return a;
        }
        QByteArray head = r.method.toLatin1() + ' ' + r.path.toUtf8() + " HTTP/1.1\r\n";
        for (auto it = r.headers.begin(); it != r.headers.end(); ++it) {
            // Headers meant for the proxy stay here, so the credentials do not reach the service.
            // The client's connection header is dropped because the proxy sends its own below.
            if (it.key().startsWith(QLatin1String("proxy-")) || it.key() == QLatin1String("connection")) continue;
            head += it.key().toLatin1() + ": " + it.value().toUtf8() + "\r\n";
        }
        // Connection: close makes the service hang up after its reply, which is how the loop below
        // knows the reply is complete. Without it the loop would sit out its 30-second wait.
        head += "Via: 1.1 proxy-prueba\r\nConnection: close\r\n\r\n";
        up.write(head + r.body);
        QByteArray reply;
        while (up.state() == QAbstractSocket::ConnectedState && up.waitForReadyRead(30000)) reply += up.readAll();
        // Bytes that arrived together with the disconnect are still buffered when the loop ends,
        // and this collects them.
        reply += up.readAll();
        // Raw passes the upstream status line, headers and body on as received, so status and
        // contentType are not filled in here.
        a.kind = HttpAnswer::Kind::Raw;
        a.raw = reply;
        return a;
    }
};

HttpProxyStandIn::HttpProxyStandIn(bool requireCredentials) : d(std::make_shared<Impl>()) {
    // Set before the server thread exists, since handle reads the flag without the lock.
    d->requireCredentials = requireCredentials;
    std::shared_ptr<Impl> impl = d;
    m_thread = std::make_unique<ServerThread>(
        [impl](QObject* parent) { return makeHttpServer(parent, [impl](const HttpRequest& r) { return impl->handle(r); }); });
}

// m_thread is declared after d, so it is destroyed first, while the state its handler uses is
// still there.
HttpProxyStandIn::~HttpProxyStandIn() = default;

quint16 HttpProxyStandIn::port() const { return m_thread->port(); }

QString HttpProxyStandIn::url() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }

QList<ProxiedRequest> HttpProxyStandIn::requests() const {
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

// ------------------------------------------------------------------ ScopedEnv

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    // The initialisers have already saved the old value and whether there was one, so overwriting
    // it is the last step.
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv() {
    // qgetenv returns an empty array both for an unset variable and for an empty one, so m_had
    // decides between restoring and removing. Objects for the same variable must end in reverse
    // order of creation, or an inner value would be put back last.
    if (m_had)
        qputenv(m_name.constData(), m_old);
    else
        qunsetenv(m_name.constData());
}

}  // namespace pellavo::test
