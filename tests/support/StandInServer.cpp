/*
 * Runs TCP servers on threads with an event loop of their own and gives the test the port once the
 * server listens. The HTTP server collects each connection's bytes in a buffer, cuts whole
 * requests off its front and writes the handler's answers in the same order. The flooding server
 * sends blanks at the pace the client takes them, and counts them in atomics that the test's
 * thread reads. Sockets, timers and their slots stay on the server's thread, and go when its event
 * loop ends.
 */
#include "StandInServer.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <atomic>
#include <future>
#include <stdexcept>
#include <unistd.h>

namespace pellavo::test {

// `make` must be set and the future taken before start(). run() fulfils the promise once, with a
// port, 0 or an exception, and the constructor waits on it.
struct ServerThread::Impl : QThread {
    Make make;
    std::promise<quint16> port;

    void run() override {
        // Parent of what `make` creates. It lives on this thread's stack, so servers, sockets and
        // timers are destroyed on the thread they belong to, after exec() returns.
        QObject root;
        QTcpServer* server = nullptr;
        try {
            server = make(&root);
        } catch (...) {
            // f.get() in the constructor rethrows this on the caller's thread.
            port.set_exception(std::current_exception());
            return;
        }
        // 0 tells the constructor that there is no server or that it does not listen.
        port.set_value(server && server->isListening() ? server->serverPort() : 0);
        exec();
    }
};

ServerThread::ServerThread(Make make) : d(std::make_unique<Impl>()) {
    d->make = std::move(make);
    std::future<quint16> f = d->port.get_future();
    d->start();
    m_port = f.get();
    if (m_port == 0) {
        // A constructor that throws gets no destructor call, so the thread is ended here first.
        d->quit();
        d->wait();
        throw std::runtime_error("a stand-in could not listen on 127.0.0.1");
    }
}

ServerThread::~ServerThread() {
    d->quit();
    // A QThread must not be destroyed while it runs: wait() comes before `d` goes.
    d->wait();
}

quint16 closedPort() {
    QTcpServer s;
    // Port 0 lets the system choose. The listener closes when `s` leaves scope, after its port has
    // been read.
    if (!s.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("no free port on 127.0.0.1");
    return s.serverPort();
}

namespace {

QByteArray reason(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 407: return "Proxy Authentication Required";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// One connection's state between reads: bytes not yet consumed, whether the request being awaited
// already got its 100 Continue, and whether a delayed answer is pending.
struct ConnectionStandInServer {
    QByteArray buffer;
    bool continued = false;
    bool busy = false;
};

// Writes one answer. disconnectFromHost() closes only after the queued bytes are written, so it
// may directly follow a write.
void answer(QTcpSocket* s, const HttpAnswer& a, bool closeAfter) {
    switch (a.kind) {
    case HttpAnswer::Kind::Drop:
        s->disconnectFromHost();
        return;
    case HttpAnswer::Kind::Raw:
        s->write(a.raw);
        s->disconnectFromHost();
        return;
    case HttpAnswer::Kind::Reply: break;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    head += "Content-Type: " + a.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    // Added to the headers above, not in place of them: a Content-Type given here would be sent
    // twice.
    for (auto it = a.extraHeaders.begin(); it != a.extraHeaders.end(); ++it) head += it.key() + ": " + it.value() + "\r\n";
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    s->write(head + a.body);
    if (closeAfter) s->disconnectFromHost();
}

// Takes requests off the buffer's front until one is incomplete, an answer is delayed or the
// connection is to close. The loop serves requests that came together in one read.
void process(QTcpSocket* s, const std::shared_ptr<ConnectionStandInServer>& c, const HttpHandler& handler) {
    while (!c->busy) {
        const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = c->buffer.left(headEnd).split('\n');
        HttpRequest r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = QString::fromLatin1(first.value(0));
        r.target = QString::fromLatin1(first.value(1));
        r.path = r.target;
        if (r.path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
            const qsizetype slash = r.path.indexOf(u'/', 7);
            r.path = slash < 0 ? QStringLiteral("/") : r.path.mid(slash);
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            // Lines without a colon or without a name are skipped. A repeated header keeps its
            // last value.
            if (colon <= 0) continue;
            r.headers.insert(QString::fromLatin1(line.left(colon)).trimmed().toLower(),
                             QString::fromUtf8(line.mid(colon + 1)).trimmed());
        }
        const qsizetype length = r.header(QStringLiteral("content-length")).toLongLong();
        const qsizetype total = headEnd + 4 + length;
        // The head stays in the buffer and is parsed again at the next read. Without a
        // Content-Length the length is 0 and the request ends with its head.
        if (c->buffer.size() < total) {
            if (!c->continued && r.header(QStringLiteral("expect")).compare(QLatin1String("100-continue"),
                                                                            Qt::CaseInsensitive) == 0) {
                // The client may hold its body back until this line comes; the flag keeps it from
                // being sent again at each read of the body.
                c->continued = true;
                s->write("HTTP/1.1 100 Continue\r\n\r\n");
            }
            return;
        }
        r.body = c->buffer.mid(headEnd + 4, length);
        // Only this request goes: a head ending at 100 with a body of 20 removes 124 bytes, and
        // what follows is the next request.
        c->buffer.remove(0, total);
        c->continued = false;
        const bool closeAfter =
            r.header(QStringLiteral("connection")).compare(QLatin1String("close"), Qt::CaseInsensitive) == 0;
        const HttpAnswer a = handler(r);
        if (a.delayMs > 0) {
            // While this is set, later reads only fill the buffer, so answers keep the order of
            // the requests.
            c->busy = true;
            QPointer<QTcpSocket> guard(s);
            QTimer::singleShot(a.delayMs, s, [guard, c, a, closeAfter, handler] {
                if (!guard) return;
                answer(guard, a, closeAfter);
                c->busy = false;
                // Takes up the requests that arrived during the delay. `busy` must be cleared
                // before, or process() would return at once; a closing socket is no longer in
                // ConnectedState.
                if (guard && guard->state() == QAbstractSocket::ConnectedState) process(guard, c, handler);
            });
            return;
        }
        answer(s, a, closeAfter);
        if (a.kind != HttpAnswer::Kind::Reply || closeAfter) return;
    }
}

}  // namespace

QTcpServer* makeHttpServer(QObject* parent, HttpHandler handler) {
    auto* server = new QTcpServer(parent);
    // Returned without listening, which ServerThread reports as port 0 and then as an exception.
    if (!server->listen(QHostAddress::LocalHost, 0)) return server;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, handler] {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            auto c = std::make_shared<ConnectionStandInServer>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, c, handler] {
                c->buffer += s->readAll();
                process(s, c, handler);
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return server;
}

// ------------------------------------------------------------------ HttpFloodStandIn

namespace {

// The second field of statm is the resident size in pages: 2560 pages of 4096 bytes are 10 MiB.
// Gives 0 where the file cannot be opened.
qint64 residentBytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * qint64(sysconf(_SC_PAGESIZE));
}

}  // namespace

// Mode, limit and interval are set before the thread starts. The counters are atomic because the
// test reads them while the server pours.
struct HttpFloodStandIn::Impl {
    Mode mode = Mode::Flood;
    qint64 limit = 0;
    int intervalMs = 100;
    std::atomic<qint64> sent{0};
    std::atomic<qint64> residentStart{0};
    std::atomic<qint64> residentMax{0};

    void noteResident() {
        const qint64 r = residentBytes();
        qint64 seen = residentMax.load();
        // A failed exchange reloads `seen`, so the loop ends once the maximum is at least `r`.
        while (r > seen && !residentMax.compare_exchange_weak(seen, r)) {
        }
    }

    void start(QTcpSocket* s) {
        if (residentStart.load() == 0) residentStart = residentBytes();
        noteResident();
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\n";
        if (mode == Mode::HugeLength) head += "Content-Length: 10737418240\r\n";
        if (mode == Mode::Drip) head += "Content-Length: 1000000\r\n";
        if (mode == Mode::Flood) head += "Connection: close\r\n";
        s->write(head + "\r\n");
        if (mode == Mode::Drip) {
            // A child of the socket, so the drip ends with its connection. `limit` plays no part
            // in this mode.
            auto* timer = new QTimer(s);
            QObject::connect(timer, &QTimer::timeout, s, [this, s] {
                s->write(" ");
                ++sent;
            });
            timer->start(intervalMs);
            return;
        }
        // Counted per connection, as `limit` is; `sent` adds up all of them.
        auto sentHere = std::make_shared<qint64>(0);
        auto pour = [this, s, sentHere] {
            static const QByteArray chunk(64 * 1024, ' ');
            while (s->state() == QAbstractSocket::ConnectedState && s->bytesToWrite() < 256 * 1024) {
                // Checked before each whole chunk: a limit of 100000 lets two chunks through,
                // 131072 bytes.
                if (*sentHere >= limit) {
                    s->disconnectFromHost();
                    return;
                }
                const qint64 before = sent.load();
                s->write(chunk);
                *sentHere += chunk.size();
                sent += chunk.size();
                // True when the total passes a MiB boundary, so memory is read once in 16 chunks,
                // not at each one.
                if ((before >> 20) != (sent.load() >> 20)) noteResident();
            }
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, pour);
        // bytesWritten comes only after a write, so the first pour is called by hand.
        pour();
    }
};

HttpFloodStandIn::HttpFloodStandIn(Mode mode, qint64 limit, int intervalMs) : d(std::make_shared<Impl>()) {
    d->mode = mode;
    d->limit = limit;
    d->intervalMs = intervalMs;
    std::shared_ptr<Impl> impl = d;
    m_thread = std::make_unique<ServerThread>([impl](QObject* parent) {
        auto* server = new QTcpServer(parent);
        if (!server->listen(QHostAddress::LocalHost, 0)) return server;
        QObject::connect(server, &QTcpServer::newConnection, server, [server, impl] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                auto head = std::make_shared<QByteArray>();
                auto answered = std::make_shared<bool>(false);
                QObject::connect(s, &QTcpSocket::readyRead, s, [s, impl, head, answered] {
                    const QByteArray in = s->readAll();
                    // One reply per connection: whatever the client sends later is read and
                    // dropped.
                    if (*answered) return;
                    *head += in;
                    if (!head->contains("\r\n\r\n")) return;
                    *answered = true;
                    impl->start(s);
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return server;
    });
}

// Ends the thread while `d` still holds Impl, which the pouring slots reach through a plain
// pointer.
HttpFloodStandIn::~HttpFloodStandIn() { m_thread.reset(); }

quint16 HttpFloodStandIn::port() const { return m_thread->port(); }

QString HttpFloodStandIn::hostPort() const { return QStringLiteral("127.0.0.1:") + QString::number(port()); }

qint64 HttpFloodStandIn::bytesSent() const { return d->sent.load(); }

qint64 HttpFloodStandIn::residentAtStart() const { return d->residentStart.load(); }

qint64 HttpFloodStandIn::residentPeak() const { return d->residentMax.load(); }

}  // namespace pellavo::test
