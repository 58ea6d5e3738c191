// The link to a mixer tablet on the local network (TCP, port PuertoTablet:
// of Seteos_Nube.ini, 4999 by default): the download request and the
// reading of its reply.
//
// Request: "Mandame los viajes entre: MM/dd/yyyy y MM/dd/yyyy a; 0.5", no
// terminator. Reply: three JSON arrays of flat objects (trips, loads,
// unloads) and then the end token 'fin' (apostrophes included), or 'no'
// alone when the tablet holds no trips in the range. Text travels as
// Windows-1252 bytes both ways.
//
// Framing, on one byte buffer per exchange (chunk boundaries mean nothing):
// - 'no' counts only as the whole reply (blanks around it allowed);
// - 'fin' counts only as the trailing token after the third list; data that
//   arrives in the same chunk as 'fin' is kept, and a token split over two
//   chunks is found;
// - between and around the lists only blanks, line ends and commas may
//   stand; a "[", "]", quote or apostrophe inside a text value is data;
// - each list is parsed as a JSON array of any length (an empty "[]" stays
//   an empty list).
//
// Whatever the tablet does, the exchange is bounded: a silence longer than
// the silence time-out, a whole exchange longer than the deadline (a tablet
// that drips its reply), or a reply larger than the size bound (a tablet
// that floods) ends it with nothing kept but the raw text, itself bounded.
//
// Use from a screen ("Conexion Directa"):
//     TabletOptions o = tabletOptions(address);        // port, time-outs from Seteos_Nube.ini
//     TabletDownload r = downloadFromTablet(o, desde, hasta, [&](const TabletReplyReader& rd) {
//         ... wait frame: rd.received() bytes ...; frame.breathe();
//         return !frame.cancelled();
//     });
//     switch (r.outcome) { case TabletOutcome::Trips: ... r.lists.trips ...; ...
//                          case TabletOutcome::NoData: noDataMessage(...) ...;
//                          case TabletOutcome::LinkError: r.linkError.message() ...;
//                          case TabletOutcome::BadReply: r.error ...;
//                          case TabletOutcome::TooLarge: tabletTooLargeText(...) ...;
//                          case TabletOutcome::Cancelled: ... }
//     r.rawText holds every chunk followed by CR LF (the raw panel, F5), up
//     to kTabletRawTextLimit characters.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "core/services/Json.h"

namespace pellavo::exchange {

// "Mandame los viajes entre: " + from "MM/dd/yyyy" + " y " + to "MM/dd/yyyy" + " a; 0.5".
QString tabletRequestText(const QDate& from, const QDate& to);

// The warning shown for 'no': "No existen datos en la tablet " + address +
// " entre las fechas " + from + " y " + to, dates as "dd/MM/yyyy".
QString tabletNoDataText(const QString& address, const QDate& from, const QDate& to);

// Largest reply taken from a tablet. Thirty days of a busy feedlot come to
// about 2 MB.
inline constexpr qsizetype kTabletMaxReplyBytes = 64 * 1024 * 1024;
// Most characters of raw text kept for the raw panel.
inline constexpr qsizetype kTabletRawTextLimit = 1024 * 1024;

// The warning shown for a reply past the size bound.
QString tabletTooLargeText(const QString& address, qsizetype maxBytes);

// The three lists of a reply, each element a JSON object as received.
// error is set when a list could not be read as an array of objects; the
// lists before it (and the objects of the failing list read before the
// fault) are kept, so rows may be shown but must not be stored.
struct TabletLists {
    QList<JsonValue> trips, loads, unloads;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Framing of one reply, fed chunk by chunk.
class TabletReplyReader {
public:
    enum class State {
        Receiving,  // more bytes are needed
        Complete,   // three lists and then 'fin'
        NoData,     // 'no' as the whole reply
        Malformed,  // something else: error() says what
        TooLarge,   // the reply passed the size bound: the chunk that passed it is not kept
    };

    explicit TabletReplyReader(qsizetype maxBytes = kTabletMaxReplyBytes) : m_maxBytes(maxBytes) {}

    // Adds a chunk and reads as far as it can. Chunks after the end change nothing.
    State add(const QByteArray& chunk);
    State state() const { return m_state; }
    QString error() const { return m_error; }
    const QByteArray& bytes() const { return m_buffer; }
    // Bytes received, those of a refused chunk included.
    qsizetype received() const { return m_received; }
    qsizetype chunkCount() const { return m_chunkEnds.size(); }
    // Every chunk decoded, each followed by CR LF: what the raw panel shows;
    // past maxChars the rest is left out and a last line says how much.
    QString rawText(qsizetype maxChars = kTabletRawTextLimit) const;
    // Lists closed so far (0 to 3).
    int listsClosed() const { return m_closed; }
    // After Complete: the three lists parsed.
    TabletLists lists() const;

private:
    void scan();
    void malformed(const QString& why);

    qsizetype m_maxBytes;
    qsizetype m_received = 0;
    QByteArray m_buffer;
    QList<qsizetype> m_chunkEnds;
    State m_state = State::Receiving;
    QString m_error;
    // Scanner position and state, kept between chunks.
    qsizetype m_pos = 0;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    int m_closed = 0;
    qsizetype m_listStart[3] = {0, 0, 0};
    qsizetype m_listEnd[3] = {0, 0, 0};
};

// The three lists of a whole reply (its bytes, 'fin' at the end or not):
// the framing of TabletReplyReader, then the lists; error set when the
// framing fails.
TabletLists parseTabletLists(const QByteArray& reply);

struct TabletOptions {
    QString address;
    quint16 port = 4999;
    int connectTimeoutMs = 15000;
    // Longest silence of the tablet once the request is sent.
    int silenceTimeoutMs = 60000;
    // Longest whole exchange, from the connection attempt to the end of the reply.
    int deadlineMs = 300000;
    qsizetype maxReplyBytes = kTabletMaxReplyBytes;
};
// Port and time-outs from Seteos_Nube.ini.
TabletOptions tabletOptions(const QString& address);

// A failure of the link, numbered as the socket control of the older
// program numbered them: 10061 refused, 10060 timed out, 10054 dropped by
// the tablet, 11001 unknown host, 10049 address not valid, 10050 network
// down. code is the status code that goes with it (0x800A0000 + number).
struct TabletLinkError {
    int number = 0;
    QString description;
    int code = 0;
    QString source = QStringLiteral("ws");
    // "Error " + number + ": " + description + "Codigo: " + code + "Ruta: " + source.
    QString message() const;
};

enum class TabletOutcome { Trips, NoData, LinkError, BadReply, TooLarge, Cancelled };

struct TabletDownload {
    TabletOutcome outcome = TabletOutcome::LinkError;
    TabletLists lists;           // Trips: the parsed lists (lists.error may be set)
    TabletLinkError linkError;   // LinkError
    QString error;               // BadReply: what the framing found; TooLarge: the warning
    QString request;             // the request text sent
    QString rawText;             // every chunk + CR LF, bounded
    qsizetype bytes = 0;         // bytes received
    qint64 readingMs = 0;        // time spent reading the reply (framing and lists), waits apart
};

// Runs after each chunk read and after every slice of a wait (a few tens of
// milliseconds), from the connection attempt on: to move a wait frame and
// let the screen breathe. Returning false cancels the exchange.
using TabletWatch = std::function<bool(const TabletReplyReader&)>;

// Connects, sends the request and reads until the reply is complete ('fin'
// after the third list, or 'no'), the reply turns out malformed or too
// large, the link fails, the tablet stays silent past the silence time-out,
// the deadline passes or watch cancels. Blocks its caller, waiting in short
// slices. The connection is closed before returning.
TabletDownload downloadFromTablet(const TabletOptions& options, const QDate& from, const QDate& to,
                                  const TabletWatch& watch = {});

}  // namespace pellavo::exchange
