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

// A hostile HTTP peer whose reply has no end. Once a request's head has
// arrived it answers 200 and then, by mode:
//   Flood       pours blanks as fast as they are taken, without a
//               Content-Length, and closes after `limit` bytes;
//   HugeLength  the same behind "Content-Length: 10737418240" (10 GiB);
//   Drip        one blank of a 1 MB Content-Length every `intervalMs`.
// Pouring follows the client (no more than 256 KiB waits in the socket), so
// the bytes sent are what the client took, give or take the kernel's
// buffers. While it pours it notes the process's resident memory.
class HttpFloodStandIn {
public:
    enum class Mode { Flood, HugeLength, Drip };
    explicit HttpFloodStandIn(Mode mode, qint64 limit = qint64(256) * 1024 * 1024, int intervalMs = 100);
    ~HttpFloodStandIn();
    HttpFloodStandIn(const HttpFloodStandIn&) = delete;
    HttpFloodStandIn& operator=(const HttpFloodStandIn&) = delete;
    quint16 port() const;
    QString hostPort() const;  // "127.0.0.1:<port>"
    qint64 bytesSent() const;  // body bytes written, all connections
    // Resident memory of this process: when the first reply began, and the
    // most seen while pouring.
    qint64 residentAtStart() const;
    qint64 residentPeak() const;

private:
    struct Impl;
    std::shared_ptr<Impl> d;
    std::unique_ptr<ServerThread> m_thread;
};

}  // namespace pellavo::test
