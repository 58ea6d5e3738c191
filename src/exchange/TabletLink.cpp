/*
 * Downloads the trips of a date range from a tablet over TCP and turns the reply into three lists
 * of JSON objects. downloadFromTablet drives the exchange in short slices, runs the caller's watch
 * and the deadline check between them, and feeds the received chunks to TabletReplyReader. The
 * reader joins them in one buffer and scans it only for where lists begin and end and for the
 * closing mark; in a download, parseList reads the JSON itself once the reply is complete. Link
 * failures come back as numbered errors and faults in the reply as texts.
 */
#include "exchange/TabletLink.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpSocket>

#include "core/settings/TextFile.h"
#include "settings/CompanySettings.h"
#include "core/ui/EventWaits.h"

namespace pellavo::exchange {

namespace {

constexpr int kLongestToken = 8;  // 'fin' and 'no' with room; anything longer is no token

// Every wait on the tablet lasts at most this long before the watch runs again.
constexpr int kSliceMs = 50;
// The most the socket holds before the reply reader takes it.
constexpr qint64 kSocketBuffer = 1024 * 1024;

// In order of arrival: the number of lists closed so far is the index of the list being read, here
// and in m_listStart and m_listEnd.
const char* const kListNames[3] = {"viajes", "cargas", "descargas"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// One list's bytes ("[" ... "]") parsed as a JSON array of objects into
// out, object by object: the objects before a fault are kept, the faulty
// one is not.
QString parseList(QByteArrayView bytes, int which, QList<JsonValue>& out) {
    // Decoded before parsing, so positions from here on count characters of the text.
    const QString text = fromWindows1252(bytes);
    const QStringView all(text);
    const QString name = QString::fromLatin1(kListNames[which]);
    const auto fault = [&](const QString& why) {
        return QStringLiteral("La lista de %1 de la tableta no se pudo leer después de %2 elementos: %3")
            .arg(name)
            .arg(out.size())
            .arg(why);
    };
    // The walk is done by hand so that objects before a fault survive. In [{"a":1},{"b":2}] the
    // first object starts at 1 and is 7 long, so pos moves to 8, the comma is skipped, the second
    // object runs from 9 to 15 and the "]" at 16 ends the list.
    qsizetype pos = all.indexOf(u'[');
    if (pos < 0) return fault(QStringLiteral("no es una lista"));
    ++pos;
    for (;;) {
        while (pos < all.size() && (all.at(pos).isSpace() || all.at(pos) == u',')) ++pos;
        if (pos >= all.size()) return fault(QStringLiteral("falta el \"]\" final"));
        // An empty text means success. "[]" gets here at once and leaves out empty.
        if (all.at(pos) == u']') return {};
        if (all.at(pos) != u'{') return fault(QStringLiteral("un elemento no es un objeto"));
        qsizetype end = 0;
        JsonValue object = Json_Leer(all.mid(pos), &end);
        const QString errors = Json_Errores().trimmed();
        // Both checks come before the append, so a damaged object never enters out and the count
        // in the message is that of the good ones.
        if (!object.isObject() || !errors.isEmpty()) return fault(errors);
        out.append(std::move(object));
        // end counts from the start of the slice given to Json_Leer, so it is added to pos, not
        // assigned.
        pos += end;
    }
}

TabletLinkError linkError(int number, const QString& description) {
    TabletLinkError e;
    e.number = number;
    e.description = description;
    // The sum is made unsigned and then read as a signed int, so the code shown is negative: 10061
    // gives 0x800A274D, which is -2146818227.
    e.code = static_cast<int>(0x800A0000u + static_cast<unsigned>(number));
    return e;
}

TabletLinkError connectTimedOut(const TabletOptions& o) {
    return linkError(10060, QStringLiteral("No se pudo conectar con la tableta %1:%2 en %3 segundos")
                                .arg(o.address)
                                .arg(o.port)
                                .arg(o.connectTimeoutMs / 1000.0));
}

TabletLinkError silenceTimedOut(const TabletOptions& o) {
    return linkError(10060, QStringLiteral("La tableta %1:%2 no respondió en %3 segundos")
                                .arg(o.address)
                                .arg(o.port)
                                .arg(o.silenceTimeoutMs / 1000.0));
}

TabletLinkError deadlinePassed(const TabletOptions& o, qsizetype received) {
    return linkError(10060,
                     QStringLiteral("La tableta %1:%2 no terminó de enviar los viajes en %3 segundos (llegaron %L4 "
                                    "bytes); no se guardó nada")
                         .arg(o.address)
                         .arg(o.port)
                         .arg(o.deadlineMs / 1000.0)
                         .arg(received));
}

// connecting matters only for a socket time-out, where it picks between the text about connecting
// and the one about silence.
TabletLinkError socketError(const QTcpSocket& s, const TabletOptions& o, bool connecting) {
    const QString where = o.address + u':' + QString::number(o.port);
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return linkError(10061, QStringLiteral("La tableta %1 rechazó la conexión").arg(where));
    case QAbstractSocket::SocketTimeoutError: return connecting ? connectTimedOut(o) : silenceTimedOut(o);
    case QAbstractSocket::RemoteHostClosedError:
        return linkError(10054,
                         QStringLiteral("La tableta %1 cerró la conexión antes de terminar de enviar los viajes")
                             .arg(where));
    case QAbstractSocket::HostNotFoundError:
        return linkError(11001, QStringLiteral("No se encontró la tableta %1").arg(where));
    case QAbstractSocket::NetworkError:
        return linkError(10050, QStringLiteral("No hay red para llegar a la tableta %1 (%2)").arg(where, s.errorString()));
    default:
        return linkError(10049, QStringLiteral("No se pudo usar la conexión con la tableta %1 (%2)")
                                    .arg(where, s.errorString()));
    }
}

// Waits up to one slice for the connection to stand or fail. Timers, the
// socket and repaints run meanwhile; input waits for the watch, whose wait
// frame decides what it may reach.
void waitForConnection(QTcpSocket& socket) {
    QEventLoop loop;
    QTimer slice;
    slice.setSingleShot(true);
    QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    slice.start(kSliceMs);
    // The state is read after the watch has run, which may have let events through. If the
    // connection already stood or failed by then, its signal is past and the loop would only idle
    // until the slice ran out.
    const auto state = socket.state();
    if (state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState)
        ui::runEventLoop(loop, QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

QString tabletTooLargeText(const QString& address, qsizetype maxBytes) {
    constexpr qsizetype kMB = 1024 * 1024;
    // Whole megabytes, rounded down: the default bound reads "64 MB" and one and a half megabytes
    // would read "1 MB". Bounds under one megabyte are given in bytes.
    const QString size = maxBytes >= kMB ? QStringLiteral("%L1 MB").arg(maxBytes / kMB)
                                         : QStringLiteral("%L1 bytes").arg(maxBytes);
    return QStringLiteral("La tableta %1 envió más de %2 sin terminar su respuesta: la descarga se cortó y no se "
                          "guardó nada. Revise el programa de la tableta.")
        .arg(address, size);
}

// The tablet is sent the month first, while tabletNoDataText shows the user the day first: 5 March
// goes out as 03/05 and is shown as 05/03.
QString tabletRequestText(const QDate& from, const QDate& to) {
    return QStringLiteral("Mandame los viajes entre: ") + from.toString(QStringLiteral("MM/dd/yyyy")) +
           QStringLiteral(" y ") + to.toString(QStringLiteral("MM/dd/yyyy")) + QStringLiteral(" a; 0.5");
}

QString tabletNoDataText(const QString& address, const QDate& from, const QDate& to) {
    return QStringLiteral("No existen datos en la tablet ") + address + QStringLiteral(" entre las fechas ") +
           from.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" y ") +
           to.toString(QStringLiteral("dd/MM/yyyy"));
}

QString TabletLinkError::message() const {
    return QStringLiteral("Error ") + QString::number(number) + QStringLiteral(": ") + description +
           QStringLiteral("Codigo: ") + QString::number(code) + QStringLiteral("Ruta: ") + source;
}

TabletReplyReader::State TabletReplyReader::add(const QByteArray& chunk) {
    if (m_state != State::Receiving) return m_state;
    // Counted before the size test, so received() can exceed the buffer when a chunk is refused.
    m_received += chunk.size();
    // The buffer never exceeds the bound, so the difference cannot go negative. With a bound of 10
    // and 8 bytes held, a chunk of 2 fits; a chunk of 3 is refused whole, the buffer stays at 8
    // and received() says 11.
    if (chunk.size() > m_maxBytes - m_buffer.size()) {
        m_state = State::TooLarge;
        m_error = QStringLiteral("La respuesta de la tableta pasó el límite de %L1 bytes").arg(m_maxBytes);
        return m_state;
    }
    m_buffer += chunk;
    // Chunk ends serve only rawText; scan works on the joined buffer and never sees them.
    m_chunkEnds.append(m_buffer.size());
    scan();
    return m_state;
}

QString TabletReplyReader::rawText(qsizetype maxChars) const {
    QString out;
    out.reserve(qMin(m_buffer.size() + 2 * m_chunkEnds.size(), maxChars) + 64);
    qsizetype start = 0;
    for (const qsizetype end : m_chunkEnds) {
        // The added line ends use up room too. With chunks of 4 and 6 bytes and maxChars 8, the
        // first takes 4 plus CR LF, leaving room for 2; two bytes of the second are shown and the
        // last line reports 4 more. The result can thus pass maxChars by a line end and that last
        // line.
        const qsizetype room = maxChars - out.size();
        if (room <= 0) break;
        const qsizetype take = qMin(end - start, room);
        out += fromWindows1252(QByteArrayView(m_buffer).sliced(start, take));
        out += QLatin1String("\r\n");
        start += take;
        // A chunk cut short means the room is used up; start stays at the first byte not shown,
        // which the count below relies on.
        if (start < end) break;
    }
    // One byte is one character: what was not shown is what remains.
    if (const qsizetype left = m_received - start; left > 0)
        out += QStringLiteral("(%L1 bytes más que no se muestran)\r\n").arg(left);
    return out;
}

void TabletReplyReader::malformed(const QString& why) {
    m_state = State::Malformed;
    m_error = why;
}

// Picks up where the last chunk stopped: position, depth and string state are members, so list
// bytes are looked at once however the reply is split. Returning with the state still Receiving
// means more bytes are needed.
void TabletReplyReader::scan() {
    const char* b = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    while (m_pos < n) {
        const char c = b[m_pos];
        if (m_depth > 0) {
            // Inside a list: only quotes and brackets matter.
            if (m_inString) {
                // The character after a backslash is passed over whatever it is, so an escaped
                // quote does not end the string. The flag is a member because the chunk may end
                // between the two.
                if (m_escape)
                    m_escape = false;
                else if (c == '\\')
                    m_escape = true;
                else if (c == '"')
                    m_inString = false;
            } else if (c == '"') {
                m_inString = true;
            } else if (c == '[' || c == '{') {
                // Square and curly brackets share one counter, and only the one that brings it to
                // zero is checked for its kind. "[[}]" therefore closes as a list here and is
                // turned down later by parseList, because its element is not an object.
                ++m_depth;
            } else if (c == ']' || c == '}') {
                if (--m_depth == 0) {
                    if (c != ']')
                        return malformed(QStringLiteral("La lista de %1 de la tableta no cierra con \"]\"")
                                             .arg(QString::fromLatin1(kListNames[m_closed])));
                    // The end is one past the "]", so end minus start is the length that lists()
                    // slices. Closing the list also moves the index on to the next one.
                    m_listEnd[m_closed++] = m_pos + 1;
                }
            }
            ++m_pos;
            continue;
        }
        if (isBlank(c)) {
            ++m_pos;
            continue;
        }
        if (c == '[') {
            // Keeps m_closed at 2 or less while a list is open, which the two offset arrays and
            // kListNames need.
            if (m_closed == 3) return malformed(QStringLiteral("La tableta envió más de tres listas"));
            m_listStart[m_closed] = m_pos;
            m_depth = 1;
            ++m_pos;
            continue;
        }
        if (c == '\'') {
            const qsizetype close = m_buffer.indexOf('\'', m_pos + 1);
            if (close < 0) {
                // An apostrophe without its partner may be a mark split between chunks. "'fi" is 3
                // bytes, so it waits, and m_pos stays on the apostrophe to read the mark again
                // from its start; with 9 bytes and still no partner it is refused.
                if (n - m_pos > kLongestToken)
                    return malformed(QStringLiteral("La respuesta de la tableta tiene texto inesperado: %1")
                                         .arg(fromWindows1252(m_buffer.mid(m_pos, 20))));
                return;  // the rest of the token is on its way
            }
            const QByteArray token = m_buffer.mid(m_pos, close + 1 - m_pos);
            if (token == "'fin'") {
                // The end mark is accepted only after three closed lists, so Complete guarantees
                // that all the offsets lists() uses are set.
                if (m_closed < 3)
                    return malformed(
                        QStringLiteral("La respuesta de la tableta terminó después de %1 de las tres listas")
                            .arg(m_closed));
                m_state = State::Complete;
                m_pos = close + 1;
                return;
            }
            if (token == "'no'") {
                // 'no' stands for an empty range, so it contradicts a list already received.
                if (m_closed > 0)
                    return malformed(QStringLiteral("La tableta envió 'no' después de enviar datos"));
                m_state = State::NoData;
                m_pos = close + 1;
                return;
            }
            return malformed(QStringLiteral("La respuesta de la tableta tiene una marca desconocida: %1")
                                 .arg(fromWindows1252(token.left(20))));
        }
        return malformed(QStringLiteral("La respuesta de la tableta tiene texto inesperado: %1")
                             .arg(fromWindows1252(m_buffer.mid(m_pos, 20))));
    }
}

// Can be called in any state: closed lists are parsed in order up to the first fault, and fewer
// than three without a fault is itself an error. Complete therefore does not rule out an error,
// since framing does not check the JSON.
TabletLists TabletReplyReader::lists() const {
    TabletLists out;
    QList<JsonValue>* target[3] = {&out.trips, &out.loads, &out.unloads};
    for (int i = 0; i < m_closed && out.error.isEmpty(); ++i)
        out.error = parseList(QByteArrayView(m_buffer).sliced(m_listStart[i], m_listEnd[i] - m_listStart[i]), i,
                              *target[i]);
    if (out.error.isEmpty() && m_closed < 3)
        out.error = QStringLiteral("La respuesta de la tableta tiene %1 de las tres listas").arg(m_closed);
    return out;
}

TabletLists parseTabletLists(const QByteArray& reply) {
    TabletReplyReader reader;
    const TabletReplyReader::State state = reader.add(reply);
    TabletLists lists = reader.lists();
    // The framing fault replaces the vaguer count of lists from lists(). Three lists without 'fin'
    // leave the reader Receiving and, if they parse, give no error, while 'no' alone is reported
    // as zero of three lists.
    if (state == TabletReplyReader::State::Malformed) lists.error = reader.error();
    return lists;
}

TabletOptions tabletOptions(const QString& address) {
    const settings::CloudAccount s = settings::readCloudAccount();
    // The settings hold seconds and the options milliseconds. The size bound is not read from the
    // settings and keeps its default.
    TabletOptions o;
    o.address = address.trimmed();
    o.port = quint16(s.tabletPort);
    o.connectTimeoutMs = s.connectTimeoutSeconds * 1000;
    o.silenceTimeoutMs = s.replyTimeoutSeconds * 1000;
    o.deadlineMs = s.tabletDeadlineSeconds * 1000;
    return o;
}

TabletDownload downloadFromTablet(const TabletOptions& options, const QDate& from, const QDate& to,
                                  const TabletWatch& watch) {
    TabletDownload out;
    out.request = tabletRequestText(from, to);
    TabletReplyReader reader(options.maxReplyBytes);
    QElapsedTimer whole;
    // Never restarted: this clock measures both the connection time-out and the deadline, so time
    // spent connecting counts towards the deadline.
    whole.start();
    QTcpSocket socket;
    socket.setReadBufferSize(kSocketBuffer);
    enum class Stop { None, Cancelled, Failed };
    // The checks made between slices and chunks: the watch, then the deadline.
    const auto check = [&] {
        // The watch is asked first, so a cancel wins over a deadline that passes at the same
        // moment. An empty watch never cancels.
        if (watch && !watch(reader)) return Stop::Cancelled;
        if (whole.elapsed() >= options.deadlineMs) {
            out.linkError = deadlinePassed(options, reader.received());
            return Stop::Failed;
        }
        return Stop::None;
    };
    // Stores the error and gives back the matching Stop, so that neither is set without the other.
    const auto failed = [&](const TabletLinkError& e) {
        out.linkError = e;
        return Stop::Failed;
    };

    Stop stop = Stop::None;
    socket.connectToHost(options.address, options.port);
    while (stop == Stop::None && (socket.state() == QAbstractSocket::HostLookupState ||
                                  socket.state() == QAbstractSocket::ConnectingState)) {
        stop = check();
        if (stop == Stop::None && whole.elapsed() >= options.connectTimeoutMs) stop = failed(connectTimedOut(options));
        if (stop == Stop::None) waitForConnection(socket);
    }
    if (stop == Stop::None && socket.state() != QAbstractSocket::ConnectedState)
        stop = failed(socketError(socket, options, true));

    QElapsedTimer quiet;
    quiet.start();
    // This only queues the request; the loop below pushes it out and waits until nothing is left
    // to write.
    if (stop == Stop::None) socket.write(toWindows1252(out.request));
    while (stop == Stop::None && socket.bytesToWrite() > 0) {
        stop = check();
        if (stop == Stop::None && quiet.elapsed() >= options.silenceTimeoutMs) stop = failed(silenceTimedOut(options));
        // A false result may mean only that the slice ran out, so it counts as a failure just when
        // the connection is gone. The quiet clock is not restarted in this loop: the silence
        // time-out bounds the whole sending.
        if (stop == Stop::None && !socket.waitForBytesWritten(kSliceMs) &&
            socket.state() != QAbstractSocket::ConnectedState)
            stop = failed(socketError(socket, options, false));
    }

    QElapsedTimer reading;
    qint64 readingNs = 0;
    // The tablet's silence is measured from here, with the request fully sent.
    quiet.restart();
    while (stop == Stop::None && reader.state() == TabletReplyReader::State::Receiving) {
        // Bytes already held are read before the connection is judged, so a tablet that sends its
        // reply and closes at once is still read to the end.
        if (socket.bytesAvailable() == 0) {
            stop = check();
            if (stop != Stop::None) break;
            // The silence is the tablet's only when a wait has just found
            // nothing: the time spent on our own side since the last chunk
            // (reading it, the watch, a busy machine) may have left bytes
            // waiting in the system that no read has taken yet.
            if (socket.waitForReadyRead(kSliceMs) || socket.bytesAvailable() > 0) continue;
            if (socket.state() != QAbstractSocket::ConnectedState)
                stop = failed(socketError(socket, options, false));
            else if (quiet.elapsed() >= options.silenceTimeoutMs)
                stop = failed(silenceTimedOut(options));
            continue;
        }
        const QByteArray chunk = socket.read(kSocketBuffer);
        quiet.restart();
        reading.start();
        reader.add(chunk);
        readingNs += reading.nsecsElapsed();
        // Skipped once the reply has ended, so a cancel or a deadline at that moment cannot
        // discard a finished reply.
        if (reader.state() == TabletReplyReader::State::Receiving) stop = check();
    }
    // Reached on every outcome, and before the lists are parsed, so the tablet is not held during
    // that work.
    socket.abort();

    // The raw text and byte count are filled in for failed and cancelled exchanges too.
    out.rawText = reader.rawText();
    out.bytes = reader.received();
    // The reason for stopping is looked at before the reader: after a cancel or link failure no
    // lists are parsed, even if some had closed.
    if (stop == Stop::Cancelled) {
        out.outcome = TabletOutcome::Cancelled;
    } else if (stop == Stop::Failed) {
        out.outcome = TabletOutcome::LinkError;
    } else {
        switch (reader.state()) {
        case TabletReplyReader::State::Complete:
            out.outcome = TabletOutcome::Trips;
            reading.start();
            out.lists = reader.lists();
            readingNs += reading.nsecsElapsed();
            break;
        case TabletReplyReader::State::NoData: out.outcome = TabletOutcome::NoData; break;
        case TabletReplyReader::State::Malformed:
            out.outcome = TabletOutcome::BadReply;
            out.error = reader.error();
            break;
        case TabletReplyReader::State::TooLarge:
            out.outcome = TabletOutcome::TooLarge;
            out.error = tabletTooLargeText(options.address, options.maxReplyBytes);
            break;
        case TabletReplyReader::State::Receiving: break;  // not reached: the loop ends otherwise
        }
    }
    // Summed in nanoseconds and cut to milliseconds only once: a thousand chunks of 0.4 ms come to
    // 400, where cutting each one would give 0.
    out.readingMs = readingNs / 1000000;
    return out;
}

}  // namespace pellavo::exchange
