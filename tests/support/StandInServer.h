// Plumbing of the peer stand-ins: a TCP server on 127.0.0.1 and a free port,
// living on a thread of its own (the program's exchanges block their
// caller), and a small HTTP/1.1 server on top of it.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <functional>
#include <memory>

class QObject;
class QTcpServer;
class QTcpSocket;

namespace pellavo::test {

// Runs a server made by `make` on its own thread. `make` runs on that thread
// and gets the parent for what it creates; it returns the listening server.
class ServerThread {
public:
    using Make = std::function<QTcpServer*(QObject* parent)>;
    explicit ServerThread(Make make);
    ~ServerThread();  // stops the thread; everything made on it goes with it
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;
    quint16 port() const { return m_port; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    quint16 m_port = 0;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
quint16 closedPort();

// One HTTP request as it arrived.
struct HttpRequest {
    QString method;
    QString target;                   // request-target as sent (absolute URL when sent to a proxy)
    QString path;                     // path and query of the target
    QMap<QString, QString> headers;   // names lower-cased
    QByteArray body;
    QString header(const QString& name) const { return headers.value(name.toLower()); }
};

// What to do with it.
struct HttpAnswer {
    enum class Kind { Reply, Drop, Raw } kind = Kind::Reply;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html; charset=UTF-8";
    QMap<QByteArray, QByteArray> extraHeaders;
    QByteArray raw;   // Raw: these bytes as the whole answer, then the connection closes
    int delayMs = 0;  // wait before answering (the connection stays open meanwhile)
};

// An HTTP/1.1 server: persistent connections, Content-Length bodies (also
// on GET), "Expect: 100-continue" answered. The handler runs on the
// server's thread, one request at a time.
using HttpHandler = std::function<HttpAnswer(const HttpRequest&)>;
QTcpServer* makeHttpServer(QObject* parent, HttpHandler handler);

}  // namespace pellavo::test
