#include "exchange/TabletLink.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QTcpSocket>

#include "core/settings/TextFile.h"
#include "settings/CompanySettings.h"

namespace pellavo::exchange {

namespace {

constexpr int kLongestToken = 8;  // 'fin' and 'no' with room; anything longer is no token

const char* const kListNames[3] = {"viajes", "cargas", "descargas"};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// One list's bytes ("[" ... "]") parsed as a JSON array of objects into
// out, object by object: the objects before a fault are kept, the faulty
// one is not.
QString parseList(QByteArrayView bytes, int which, QList<JsonValue>& out) {
    const QString text = fromWindows1252(bytes);
    const QStringView all(text);
    const QString name = QString::fromLatin1(kListNames[which]);
    const auto fault = [&](const QString& why) {
        return QStringLiteral("La lista de %1 de la tableta no se pudo leer después de %2 elementos: %3")
            .arg(name)
            .arg(out.size())
            .arg(why);
    };
    qsizetype pos = all.indexOf(u'[');
    if (pos < 0) return fault(QStringLiteral("no es una lista"));
    ++pos;
    for (;;) {
        while (pos < all.size() && (all.at(pos).isSpace() || all.at(pos) == u',')) ++pos;
        if (pos >= all.size()) return fault(QStringLiteral("falta el \"]\" final"));
        if (all.at(pos) == u']') return {};
        if (all.at(pos) != u'{') return fault(QStringLiteral("un elemento no es un objeto"));
        qsizetype end = 0;
        JsonValue object = Json_Leer(all.mid(pos), &end);
        const QString errors = Json_Errores().trimmed();
        if (!object.isObject() || !errors.isEmpty()) return fault(errors);
        out.append(std::move(object));
        pos += end;
    }
}

TabletLinkError linkError(int number, const QString& description) {
    TabletLinkError e;
    e.number = number;
    e.description = description;
    e.code = static_cast<int>(0x800A0000u + static_cast<unsigned>(number));
    return e;
}

TabletLinkError socketError(const QTcpSocket& s, const TabletOptions& o, bool connecting) {
    const QString where = o.address + u':' + QString::number(o.port);
    switch (s.error()) {
    case QAbstractSocket::ConnectionRefusedError:
        return linkError(10061, QStringLiteral("La tableta %1 rechazó la conexión").arg(where));
    case QAbstractSocket::SocketTimeoutError:
        return connecting ? linkError(10060, QStringLiteral("No se pudo conectar con la tableta %1 en %2 segundos")
                                                 .arg(where)
                                                 .arg(o.connectTimeoutMs / 1000.0))
                          : linkError(10060, QStringLiteral("La tableta %1 no respondió en %2 segundos")
                                                 .arg(where)
                                                 .arg(o.silenceTimeoutMs / 1000.0));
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

}  // namespace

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
    m_buffer += chunk;
    m_chunkEnds.append(m_buffer.size());
    scan();
    return m_state;
}

QString TabletReplyReader::rawText() const {
    QString out;
    out.reserve(m_buffer.size() + 2 * m_chunkEnds.size());
    qsizetype start = 0;
    for (const qsizetype end : m_chunkEnds) {
        out += fromWindows1252(QByteArrayView(m_buffer).sliced(start, end - start));
        out += QLatin1String("\r\n");
        start = end;
    }
    return out;
}

void TabletReplyReader::malformed(const QString& why) {
    m_state = State::Malformed;
    m_error = why;
}

void TabletReplyReader::scan() {
    const char* b = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    while (m_pos < n) {
        const char c = b[m_pos];
        if (m_depth > 0) {
            // Inside a list: only quotes and brackets matter.
            if (m_inString) {
                if (m_escape)
                    m_escape = false;
                else if (c == '\\')
                    m_escape = true;
                else if (c == '"')
                    m_inString = false;
            } else if (c == '"') {
                m_inString = true;
            } else if (c == '[' || c == '{') {
                ++m_depth;
            } else if (c == ']' || c == '}') {
                if (--m_depth == 0) {
                    if (c != ']')
                        return malformed(QStringLiteral("La lista de %1 de la tableta no cierra con \"]\"")
                                             .arg(QString::fromLatin1(kListNames[m_closed])));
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
            if (m_closed == 3) return malformed(QStringLiteral("La tableta envió más de tres listas"));
            m_listStart[m_closed] = m_pos;
            m_depth = 1;
            ++m_pos;
            continue;
        }
        if (c == '\'') {
            const qsizetype close = m_buffer.indexOf('\'', m_pos + 1);
            if (close < 0) {
                if (n - m_pos > kLongestToken)
                    return malformed(QStringLiteral("La respuesta de la tableta tiene texto inesperado: %1")
                                         .arg(fromWindows1252(m_buffer.mid(m_pos, 20))));
                return;  // the rest of the token is on its way
            }
            const QByteArray token = m_buffer.mid(m_pos, close + 1 - m_pos);
            if (token == "'fin'") {
                if (m_closed < 3)
                    return malformed(
                        QStringLiteral("La respuesta de la tableta terminó después de %1 de las tres listas")
                            .arg(m_closed));
                m_state = State::Complete;
                m_pos = close + 1;
                return;
            }
            if (token == "'no'") {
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
    if (state == TabletReplyReader::State::Malformed) lists.error = reader.error();
    return lists;
}

TabletOptions tabletOptions(const QString& address) {
    const settings::CloudAccount s = settings::readCloudAccount();
    TabletOptions o;
    o.address = address.trimmed();
    o.port = quint16(s.tabletPort);
    o.connectTimeoutMs = s.connectTimeoutSeconds * 1000;
    o.silenceTimeoutMs = s.replyTimeoutSeconds * 1000;
    return o;
}

TabletDownload downloadFromTablet(const TabletOptions& options, const QDate& from, const QDate& to,
                                  const std::function<void(const TabletReplyReader&)>& onChunk) {
    TabletDownload out;
    out.request = tabletRequestText(from, to);
    QTcpSocket socket;
    socket.connectToHost(options.address, options.port);
    if (!socket.waitForConnected(options.connectTimeoutMs)) {
        out.outcome = TabletOutcome::LinkError;
        out.linkError = socketError(socket, options, true);
        socket.abort();
        return out;
    }
    const QByteArray request = toWindows1252(out.request);
    socket.write(request);
    if (!socket.waitForBytesWritten(options.silenceTimeoutMs) && socket.bytesToWrite() > 0) {
        out.outcome = TabletOutcome::LinkError;
        out.linkError = socketError(socket, options, false);
        socket.abort();
        return out;
    }

    TabletReplyReader reader;
    QElapsedTimer reading;
    qint64 readingNs = 0;
    while (reader.state() == TabletReplyReader::State::Receiving) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(options.silenceTimeoutMs)) {
            out.outcome = TabletOutcome::LinkError;
            out.linkError = socketError(socket, options, false);
            break;
        }
        const QByteArray chunk = socket.readAll();
        if (chunk.isEmpty()) continue;
        reading.start();
        reader.add(chunk);
        readingNs += reading.nsecsElapsed();
        if (onChunk) onChunk(reader);
    }
    out.rawText = reader.rawText();
    out.bytes = reader.bytes().size();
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
    case TabletReplyReader::State::Receiving: break;  // the link error above
    }
    out.readingMs = readingNs / 1000000;
    socket.abort();
    return out;
}

}  // namespace pellavo::exchange
