#include "TabletStandIn.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include "core/settings/TextFile.h"

namespace pellavo::test {

namespace {

const QRegularExpression& requestPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Mandame los viajes entre: (\\d{2}/\\d{2}/\\d{4}) y (\\d{2}/\\d{2}/\\d{4}) a; 0\\.5$"));
    return re;
}

const QByteArray kProgrammePrefix = QByteArrayLiteral("'VELNOR te pasa' '");

}  // namespace

struct TabletStandIn::Impl {
    mutable QMutex mutex;
    QByteArray data;  // the three lists, encoded
    bool noData = false;
    int chunkBytes = 0;
    int pauseMs = 20;
    Fault fault = Fault::None;
    QList<Chunk> script;
    bool scripted = false;
    QStringList requests;
    QList<QPair<QDate, QDate>> ranges;
    QByteArray received;
    QList<QPair<qsizetype, qint64>> arrivals;  // end of each chunk in received, and when
    QElapsedTimer clock;
    int dropAfterRecords = -1;
    int connections = 0;

    QList<Chunk> planned() const {
        if (scripted) return script;
        QList<Chunk> out;
        if (noData) {
            out.append({"'no'", 0});
            return out;
        }
        const int size = chunkBytes > 0 ? chunkBytes : int(std::max<qsizetype>(data.size(), 1));
        for (qsizetype at = 0; at < data.size(); at += size)
            out.append({data.mid(at, size), out.isEmpty() ? 0 : pauseMs});
        switch (fault) {
        case Fault::FinGlued:
            if (out.isEmpty())
                out.append({"'fin'", 0});
            else
                out.last().bytes += "'fin'";
            break;
        case Fault::MarkerSplit:
            out.append({"'fi", pauseMs});
            out.append({"n'", pauseMs});
            break;
        case Fault::DropMidReply: {
            // Half the chunks (at least part of the first), then the link goes.
            QList<Chunk> half;
            const qsizetype keep = std::max<qsizetype>(1, out.size() / 2);
            for (qsizetype i = 0; i < keep && i < out.size(); ++i) half.append(out[i]);
            if (out.size() == 1) half[0].bytes = half[0].bytes.left(half[0].bytes.size() / 2);
            return half;
        }
        case Fault::Silent: return {};
        case Fault::None: out.append({"'fin'", pauseMs}); break;
        }
        return out;
    }

    void serve(QTcpSocket* s, const std::shared_ptr<QByteArray>& buffer) {
        const QByteArray bytes = s->readAll();
        QList<Chunk> chunks;
        bool drop = false;
        {
            QMutexLocker lock(&mutex);
            received += bytes;
            arrivals.append({received.size(), clock.elapsed()});
            if (dropAfterRecords >= 0 && received.count(kProgrammePrefix) >= dropAfterRecords) {
                dropAfterRecords = -1;
                s->abort();
                return;
            }
            *buffer += bytes;
            const QString text = fromWindows1252(*buffer);
            const QRegularExpressionMatch m = requestPattern().match(text);
            if (!m.hasMatch()) return;
            buffer->clear();
            requests << text;
            ranges.append({QDate::fromString(m.captured(1), QStringLiteral("MM/dd/yyyy")),
                           QDate::fromString(m.captured(2), QStringLiteral("MM/dd/yyyy"))});
            chunks = planned();
            drop = !scripted && fault == Fault::DropMidReply;
        }
        for (const Chunk& c : chunks) {
            if (c.pauseBeforeMs > 0) QThread::msleep(ulong(c.pauseBeforeMs));
            if (s->state() != QAbstractSocket::ConnectedState) return;
            s->write(c.bytes);
            s->flush();
            while (s->bytesToWrite() > 0 && s->waitForBytesWritten(5000)) {
            }
        }
        if (drop) {
            QThread::msleep(20);
            s->abort();
        }
    }
};

TabletStandIn::TabletStandIn() : d(std::make_shared<Impl>()) {
    d->clock.start();
    std::shared_ptr<Impl> impl = d;
    m_thread = std::make_unique<ServerThread>([impl](QObject* parent) {
        auto* server = new QTcpServer(parent);
        if (!server->listen(QHostAddress::LocalHost, 0)) return server;
        QObject::connect(server, &QTcpServer::newConnection, server, [server, impl] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                {
                    QMutexLocker lock(&impl->mutex);
                    ++impl->connections;
                }
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [impl, s, buffer] { impl->serve(s, buffer); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        return server;
    });
}

TabletStandIn::~TabletStandIn() = default;

quint16 TabletStandIn::port() const { return m_thread->port(); }

void TabletStandIn::setLists(const QString& trips, const QString& loads, const QString& unloads) {
    QMutexLocker lock(&d->mutex);
    d->data = toWindows1252(QString(trips + QStringLiteral("\r\n") + loads + QStringLiteral("\r\n") + unloads));
    d->noData = false;
    d->scripted = false;
}

void TabletStandIn::setNoData() {
    QMutexLocker lock(&d->mutex);
    d->noData = true;
    d->scripted = false;
}

void TabletStandIn::setChunking(int chunkBytes, int pauseMs) {
    QMutexLocker lock(&d->mutex);
    d->chunkBytes = chunkBytes;
    d->pauseMs = pauseMs;
}

void TabletStandIn::setFault(Fault fault) {
    QMutexLocker lock(&d->mutex);
    d->fault = fault;
}

void TabletStandIn::setScript(const QList<Chunk>& chunks) {
    QMutexLocker lock(&d->mutex);
    d->script = chunks;
    d->scripted = true;
}

QStringList TabletStandIn::requests() const {
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

QList<QPair<QDate, QDate>> TabletStandIn::ranges() const {
    QMutexLocker lock(&d->mutex);
    return d->ranges;
}

QByteArray TabletStandIn::received() const {
    QMutexLocker lock(&d->mutex);
    return d->received;
}

int TabletStandIn::connections() const {
    QMutexLocker lock(&d->mutex);
    return d->connections;
}

QList<TabletStandIn::Chunk> TabletStandIn::plannedChunks() const {
    QMutexLocker lock(&d->mutex);
    return d->planned();
}

bool TabletStandIn::programmeComplete() const {
    QMutexLocker lock(&d->mutex);
    return d->received.endsWith("'fin'");
}

QList<TabletStandIn::ProgrammeRecord> TabletStandIn::programme() const {
    static const QRegularExpression record(QStringLiteral("^'VELNOR te pasa' '([a-z_]+)' (\\(.*\\)),$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QByteArray bytes;
    QList<QPair<qsizetype, qint64>> arrivals;
    {
        QMutexLocker lock(&d->mutex);
        bytes = d->received;
        arrivals = d->arrivals;
    }
    if (bytes.endsWith("'fin'")) bytes.chop(5);
    QList<ProgrammeRecord> out;
    qsizetype at = bytes.indexOf(kProgrammePrefix);
    while (at >= 0) {
        qsizetype next = bytes.indexOf(kProgrammePrefix, at + kProgrammePrefix.size());
        const qsizetype end = next < 0 ? bytes.size() : next;
        ProgrammeRecord r;
        r.raw = fromWindows1252(bytes.mid(at, end - at));
        const QRegularExpressionMatch m = record.match(r.raw);
        if (m.hasMatch()) {
            r.tag = m.captured(1);
            r.record = m.captured(2);
        }
        for (const auto& [chunkEnd, ms] : arrivals)
            if (chunkEnd >= end) {
                r.arrivedMs = ms;
                break;
            }
        out.append(r);
        at = next;
    }
    return out;
}

QStringList TabletStandIn::programmeTags() const {
    QStringList out;
    for (const ProgrammeRecord& r : programme()) out << r.tag;
    return out;
}

void TabletStandIn::setDropAfterRecords(int records) {
    QMutexLocker lock(&d->mutex);
    d->dropAfterRecords = records;
}

QString jsonList(const QList<QList<QPair<QString, QVariant>>>& rows) {
    QStringList objects;
    for (const auto& row : rows) {
        QStringList members;
        for (const auto& [key, value] : row) {
            QString v;
            if (!value.isValid() || value.isNull())
                v = QStringLiteral("null");
            else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
                v = QString::number(value.toLongLong());
            else if (value.typeId() == QMetaType::Double)
                v = QLocale::c().toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
            else {
                QString t = value.toString();
                t.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
                v = u'"' + t + u'"';
            }
            members << u'"' + key + QStringLiteral("\":") + v;
        }
        objects << u'{' + members.join(u',') + u'}';
    }
    return u'[' + objects.join(u',') + u']';
}

}  // namespace pellavo::test
