// Stand-in for a mixer tablet: a TCP server on 127.0.0.1 and a free port, on
// its own thread. It collects what a client sends until it matches
//   ^Mandame los viajes entre: (\d{2}/\d{2}/\d{4}) y (\d{2}/\d{2}/\d{4}) a; 0\.5$
// and then answers from its fixture, in Windows-1252: the three lists cut
// into chunks (each written and flushed, with a pause before the next),
// then 'fin' alone in a chunk of its own after a pause; or 'no'. The
// connection is left open afterwards, as a tablet does.
//
// Faults: 'fin' glued to the last data chunk, a marker split over two
// chunks, the link dropped half-way through the reply, silence (never
// answers). Hostile ones: a reply dripped one byte at a time, a flood (a
// trip list without end), and a flood sent back while a programme arrives.
// Nothing listening: closedPort() (StandInServer.h). Data faults
// (lists over 32,767 characters, an empty "[]", an unknown id_viaje, an
// empty or non-numeric operario) are fixtures: the lists are given as text.
// setScript() sends exactly the chunks given instead.
//
// Everything received on every connection is kept (also a programme sent
// to the tablet, which never matches the request).
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <memory>

#include "StandInServer.h"

namespace pellavo::test {

class TabletStandIn {
public:
    enum class Fault { None, FinGlued, MarkerSplit, DropMidReply, Silent, Drip, Flood };
    struct Chunk {
        QByteArray bytes;
        int pauseBeforeMs = 0;
    };

    TabletStandIn();
    ~TabletStandIn();
    TabletStandIn(const TabletStandIn&) = delete;
    TabletStandIn& operator=(const TabletStandIn&) = delete;
    quint16 port() const;

    // The answer: three JSON lists (text, sent in Windows-1252), then 'fin'.
    void setLists(const QString& trips, const QString& loads, const QString& unloads);
    // The answer 'no'.
    void setNoData();
    // Data cut into chunks of this many bytes (0: one chunk), with this pause
    // before every chunk after the first and before 'fin'.
    void setChunking(int chunkBytes, int pauseMs);
    void setFault(Fault fault);
    // Fault Drip: the reply one byte every intervalMs, at most `bytes` of it,
    // then silence.
    void setDrip(int intervalMs, int bytes);
    // Fault Flood: "[" and then trip objects without end, written as fast as
    // the client takes them; past `bytes` in all (0: never) the link is
    // dropped, so a client without a bound still comes to an end.
    void setFlood(qint64 bytes = 0);
    // While a programme arrives: this many bytes written back for every
    // record of it received (a tablet never answers a programme).
    void setFloodBack(qint64 bytesPerRecord);
    // Bytes written to clients, every connection.
    qint64 sent() const;
    // Exactly these chunks, in place of the fixture.
    void setScript(const QList<Chunk>& chunks);

    // The requests that matched, in order, and their dates.
    QStringList requests() const;
    QList<QPair<QDate, QDate>> ranges() const;
    // Every byte received, on every connection.
    QByteArray received() const;
    int connections() const;

    // The chunks the fixture gives now (what a matching request gets).
    QList<Chunk> plannedChunks() const;

    // ---- The programme a send streams to the tablet: records
    // "'VELNOR te pasa' '<tag>' (<values>)," one after another, then 'fin'.
    // The tablet answers nothing.
    struct ProgrammeRecord {
        QString tag;      // "" when the part did not match the record pattern
        QString record;   // "(...)" without the trailing comma
        QString raw;      // the whole part as received (decoded)
        qint64 arrivedMs = 0;  // since the stand-in started, when its last byte came
    };
    // True once everything received ends with 'fin'.
    bool programmeComplete() const;
    // The stand-in reads on its own thread: the last record can still be on
    // its way when the program has already said the send went well.
    bool waitForProgramme(int ms = 60000) const;
    // Everything received, decoded from Windows-1252, split on the prefix and
    // parsed with ^'VELNOR te pasa' '([a-z_]+)' (\(.*\)),$ ('fin' apart).
    QList<ProgrammeRecord> programme() const;
    // The tags in order.
    QStringList programmeTags() const;
    // Drops the link once this many records have arrived (-1: never).
    void setDropAfterRecords(int records);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
    std::unique_ptr<ServerThread> m_thread;
};

// Test data: a JSON list of flat objects from rows of (key, value) pairs,
// values written as JSON (text quoted, numbers plain, QVariant() as null).
QString jsonList(const QList<QList<QPair<QString, QVariant>>>& rows);

}  // namespace pellavo::test
