/*
 * Plays the tablet's end of the exchange with the desk: it answers a request for a range of dates
 * with three lists of trips, loads and unloads, and keeps the programme records it is sent. The
 * test's thread sets the reply's chunks, pauses and faults and reads what arrived, all under one
 * mutex. On the server's thread, serve() adds each read to the log, looks for a request, plans the
 * reply under the lock and writes it after releasing it. programme() later cuts the logged bytes
 * into records with their arrival times.
 */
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

// Anchored at both ends, so a request still arriving in pieces does not match. It captures the
// first and the last date.
const QRegularExpression& requestPattern() {
    static const QRegularExpression re(
        QStringLiteral("^Mandame los viajes entre: (\\d{2}/\\d{2}/\\d{4}) y (\\d{2}/\\d{2}/\\d{4}) a; 0\\.5$"));
    return re;
}

// Begins each programme record; serve() counts records by it and programme() cuts them at it.
const QByteArray kProgrammePrefix = QByteArrayLiteral("'VELNOR te pasa' '");

}  // namespace

// Shared by the test's thread and the server's: `mutex` guards the fields both touch once the
// server runs. `received` and the counters run over all connections and are not reset between
// them.
struct TabletStandIn::Impl {
    mutable QMutex mutex;
    QByteArray data;  // the three lists, encoded
    bool noData = false;
    // 0 sends the lists as a single chunk.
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
    // Negative: no cut is armed.
    int dropAfterRecords = -1;
    int connections = 0;
    int dripMs = 1000;
    int dripBytes = 0;
    qint64 floodBytes = 0;
    qint64 floodBack = 0;
    // Records already answered with a flood, so that none gets a second one.
    qsizetype floodedRecords = 0;
    qint64 sent = 0;

    // Builds the reply to one request without changing any state; the caller holds `mutex`. A
    // script wins over everything, then "no data", and only the lists are shaped by the fault.
    QList<Chunk> planned() const {
        if (scripted) return script;
        QList<Chunk> out;
        if (noData) {
            out.append({"'no'", 0});
            return out;
        }
        // At least 1, so the loop below has a valid step when there is no data. Ten bytes in
        // chunks of 4 go out as 4, 4 and 2, with a pause before each but the first.
        const int size = chunkBytes > 0 ? chunkBytes : int(std::max<qsizetype>(data.size(), 1));
        for (qsizetype at = 0; at < data.size(); at += size)
            out.append({data.mid(at, size), out.isEmpty() ? 0 : pauseMs});
        switch (fault) {
        // The end marker shares a chunk with the last of the data instead of coming after a pause.
        case Fault::FinGlued:
            if (out.isEmpty())
                out.append({"'fin'", 0});
            else
                out.last().bytes += "'fin'";
            break;
        // The pause between the halves lets a read end inside the marker.
        case Fault::MarkerSplit:
            out.append({"'fi", pauseMs});
            out.append({"n'", pauseMs});
            break;
        case Fault::DropMidReply: {
            // Half the chunks (at least part of the first), then the link goes.
            QList<Chunk> half;
            // Five chunks leave two; a single chunk of 100 bytes leaves its first 50.
            const qsizetype keep = std::max<qsizetype>(1, out.size() / 2);
            for (qsizetype i = 0; i < keep && i < out.size(); ++i) half.append(out[i]);
            if (out.size() == 1) half[0].bytes = half[0].bytes.left(half[0].bytes.size() / 2);
            return half;
        }
        // No chunks and no drop: the request is recorded and the connection stays open without an
        // answer.
        case Fault::Silent: return {};
        // One byte per chunk, up to `dripBytes` or the end of the data, and no end marker.
        // `dripBytes` starts at 0, so the fault sends nothing until setDrip() gives a number.
        case Fault::Drip: {
            QList<Chunk> drip;
            for (qsizetype i = 0; i < data.size() && i < dripBytes; ++i)
                drip.append({data.mid(i, 1), i == 0 ? 0 : dripMs});
            return drip;
        }
        case Fault::Flood: return {};  // written by flood()
        case Fault::None: out.append({"'fin'", pauseMs}); break;
        }
        return out;
    }

    // Writes and waits until the client took it: a tablet does not give up
    // on a desk that reads slowly (a busy machine may leave it unread for
    // seconds), only on one that is gone or has taken nothing for a minute.
    bool writeAll(QTcpSocket* s, const QByteArray& bytes) {
        if (s->state() != QAbstractSocket::ConnectedState) return false;
        s->write(bytes);
        s->flush();
        // Restarted whenever some bytes are taken: the minute limits one stall, not the whole
        // write.
        QElapsedTimer stalled;
        stalled.start();
        while (s->bytesToWrite() > 0) {
            if (s->waitForBytesWritten(1000))
                stalled.restart();
            else if (s->state() != QAbstractSocket::ConnectedState || stalled.elapsed() > 60000)
                return false;
        }
        // The mutex is not recursive, so callers must not hold it here. Bytes count only once the
        // whole write has left the socket's buffer.
        QMutexLocker lock(&mutex);
        sent += bytes.size();
        return true;
    }

    // A trip list without end, until the client goes or the bound is reached.
    void flood(QTcpSocket* s, qint64 bound) {
        QByteArray block;
        // Blocks hold whole trips, so each one ends where the next trip may begin.
        const QByteArray trip = R"({"id_viaje":1,"fecha":"05/03/2024","des_receta":"Vacas","cab_tot":120},)";
        while (block.size() < 64 * 1024) block += trip;
        if (!writeAll(s, "[")) return;
        // `written` starts at 1 for the bracket. The bound is checked before each block, so the
        // last one may pass it; with 0 only a failed write ends the loop.
        for (qint64 written = 1; bound == 0 || written < bound; written += block.size())
            if (!writeAll(s, block)) return;
        s->abort();
    }

    // Handles one read of a connection. What the reply needs is copied into locals under the lock,
    // then written without it: a slow or endless reply does not keep the test's setters and
    // getters waiting.
    void serve(QTcpSocket* s, const std::shared_ptr<QByteArray>& buffer) {
        const QByteArray bytes = s->readAll();
        QList<Chunk> chunks;
        bool drop = false;
        bool flooding = false;
        qint64 floodBound = 0;
        {
            QMutexLocker lock(&mutex);
            received += bytes;
            // Where this read ends in `received`, with its time; programme() finds from it when a
            // record was complete.
            arrivals.append({received.size(), clock.elapsed()});
            if (floodBack > 0) {
                // One flood for each record of a programme begun so far,
                // however the reads cut the records: a loaded machine
                // joining several records in one read floods as much.
                const qsizetype records = received.count(kProgrammePrefix);
                // With one record already flooded and three now seen, two floods are written. A
                // prefix split between two reads counts when its rest arrives.
                for (; floodedRecords < records; ++floodedRecords) {
                    s->write(QByteArray(floodBack, 'x'));
                    sent += floodBack;
                }
            }
            // Counts the records of all connections so far, and disarms itself: one connection is
            // cut, and the next one is served.
            if (dropAfterRecords >= 0 && received.count(kProgrammePrefix) >= dropAfterRecords) {
                dropAfterRecords = -1;
                s->abort();
                return;
            }
            *buffer += bytes;
            const QString text = fromWindows1252(*buffer);
            const QRegularExpressionMatch m = requestPattern().match(text);
            // What has come stays in this connection's buffer and is tried again with the next
            // read.
            if (!m.hasMatch()) return;
            buffer->clear();
            requests << text;
            // The request writes the month first: 03/05/2024 is the 5th of March. Digits that make
            // no date, such as month 13, still match the pattern and are kept as an invalid QDate.
            ranges.append({QDate::fromString(m.captured(1), QStringLiteral("MM/dd/yyyy")),
                           QDate::fromString(m.captured(2), QStringLiteral("MM/dd/yyyy"))});
            chunks = planned();
            drop = !scripted && fault == Fault::DropMidReply;
            flooding = !scripted && fault == Fault::Flood;
            floodBound = floodBytes;
        }
        if (flooding) return flood(s, floodBound);
        for (const Chunk& c : chunks) {
            // The pause ends early when the client goes.
            if (c.pauseBeforeMs > 0 && s->waitForDisconnected(c.pauseBeforeMs)) return;
            if (!writeAll(s, c.bytes)) return;
        }
        if (drop) {
            // Gives the last chunk a moment to reach the client before the connection is cut.
            QThread::msleep(20);
            s->abort();
        }
    }
};

// The clock starts before the thread does, so arrival times count from construction. The slots
// share Impl through a pointer of their own.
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

// Joins the lists with line ends and encodes them as Windows-1252, the form in which they are cut
// into chunks. Undoes setNoData() and setScript(), but leaves the chunking and the fault as they
// were.
void TabletStandIn::setLists(const QString& trips, const QString& loads, const QString& unloads) {
    QMutexLocker lock(&d->mutex);
    d->data = toWindows1252(QString(trips + QStringLiteral("\r\n") + loads + QStringLiteral("\r\n") + unloads));
    d->noData = false;
    d->scripted = false;
}

// The reply becomes the single chunk 'no', with no end marker after it. The lists are kept but not
// sent until setLists() is called again.
void TabletStandIn::setNoData() {
    QMutexLocker lock(&d->mutex);
    d->noData = true;
    d->scripted = false;
}

// Read when a request is answered, so it holds from the next reply on, not for one being written.
void TabletStandIn::setChunking(int chunkBytes, int pauseMs) {
    QMutexLocker lock(&d->mutex);
    d->chunkBytes = chunkBytes;
    d->pauseMs = pauseMs;
}

void TabletStandIn::setFault(Fault fault) {
    QMutexLocker lock(&d->mutex);
    d->fault = fault;
}

// Picks the fault too. setDrip(200, 10) sends at most ten bytes over about 1.8 seconds, as the
// first has no pause before it.
void TabletStandIn::setDrip(int intervalMs, int bytes) {
    QMutexLocker lock(&d->mutex);
    d->fault = Fault::Drip;
    d->dripMs = intervalMs;
    d->dripBytes = bytes;
}

// Picks the fault too; 0 bytes means no bound.
void TabletStandIn::setFlood(qint64 bytes) {
    QMutexLocker lock(&d->mutex);
    d->fault = Fault::Flood;
    d->floodBytes = bytes;
}

// Works beside any fault, and 0 turns it off. Records that arrived while it was off are flooded as
// well, at the next read after it is turned on.
void TabletStandIn::setFloodBack(qint64 bytesPerRecord) {
    QMutexLocker lock(&d->mutex);
    d->floodBack = bytesPerRecord;
}

qint64 TabletStandIn::sent() const {
    QMutexLocker lock(&d->mutex);
    return d->sent;
}

// Chunks go out exactly as given: no end marker is added and the fault set is ignored until
// setLists() or setNoData() ends the script.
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

// The chunks a request would get now, from the same code that answers it; empty for the Silent and
// Flood faults unless a script or "no data" is set.
QList<TabletStandIn::Chunk> TabletStandIn::plannedChunks() const {
    QMutexLocker lock(&d->mutex);
    return d->planned();
}

bool TabletStandIn::programmeComplete() const {
    QMutexLocker lock(&d->mutex);
    return d->received.endsWith("'fin'");
}

// Polls, taking the lock anew each time so that the server's thread can add bytes in between.
// Completeness is tested before the time, so a finished programme gives true even with `ms` at 0.
bool TabletStandIn::waitForProgramme(int ms) const {
    QElapsedTimer waited;
    waited.start();
    while (!programmeComplete()) {
        if (waited.elapsed() > ms) return false;
        QThread::msleep(5);
    }
    return true;
}

QList<TabletStandIn::ProgrammeRecord> TabletStandIn::programme() const {
    // A tag, then everything from the first parenthesis to the closing one and its comma at the
    // very end; line breaks inside are allowed.
    static const QRegularExpression record(QStringLiteral("^'VELNOR te pasa' '([a-z_]+)' (\\(.*\\)),$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QByteArray bytes;
    QList<QPair<qsizetype, qint64>> arrivals;
    {
        // Copied together, so that the offsets fit the bytes; the parsing then runs without the
        // lock.
        QMutexLocker lock(&d->mutex);
        bytes = d->received;
        arrivals = d->arrivals;
    }
    // Left in place, the marker would end the last record and keep it from matching.
    if (bytes.endsWith("'fin'")) bytes.chop(5);
    QList<ProgrammeRecord> out;
    qsizetype at = bytes.indexOf(kProgrammePrefix);
    while (at >= 0) {
        qsizetype next = bytes.indexOf(kProgrammePrefix, at + kProgrammePrefix.size());
        // A record runs to the next prefix, or to the end of what has arrived.
        const qsizetype end = next < 0 ? bytes.size() : next;
        ProgrammeRecord r;
        r.raw = fromWindows1252(bytes.mid(at, end - at));
        const QRegularExpressionMatch m = record.match(r.raw);
        // A record that does not match is still returned, with its raw text and an empty tag.
        if (m.hasMatch()) {
            r.tag = m.captured(1);
            r.record = m.captured(2);
        }
        // The first read that reaches the record's end completed it: for a record ending at 120
        // and reads ending at 80 and 150, the time is the second's.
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

// Records received before the call count too: with two already in, a value of 2 cuts at the next
// read.
void TabletStandIn::setDropAfterRecords(int records) {
    QMutexLocker lock(&d->mutex);
    d->dropAfterRecords = records;
}

// Writes rows as a JSON array of objects with the members in the order given. Numbers go bare,
// with a decimal point whatever the locale; other types go as quoted text.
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
                // Backslashes first: the other way round, those put before the quotes would be
                // doubled.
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
