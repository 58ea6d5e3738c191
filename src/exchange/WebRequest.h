// The request object of the cloud's web route: an HTTP GET whose body is one
// SQL statement, answered with text. Synchronous: every call blocks its
// caller until the server answers, fails or the time-out passes.
//
// One object per exchange. open() sets the address (and drops credentials);
// each send() is one more request to that address on the same connection
// when the server keeps it open, and replaces the previous reply. The body
// goes as it is: no query string, no parameters, no Content-Type, nothing
// but the headers the HTTP transport itself needs (Host, Content-Length).
//
// Failures raise VbError with the numbers the exchanges sort by:
//   kNetFail        0x80004005  nothing listening, link dropped, no reply...
//   kNetTimeout     0x80072EE2  no complete reply within the time-out
//   kNetNoName      0x80072EE7  the host (or the proxy) name does not resolve
//   kNetBadAddress  0x80072EE5  open() of an address that is no http URL
//   kReplyTooLarge  0x8007000E  a reply larger than maxReplyBytes (announced or
//                               sent): the transfer is cut there, nothing kept
// isNetworkError() is true for the first three: the failures after which an
// exchange may say "se hará mas tarde".
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <memory>

namespace pellavo::exchange {

inline constexpr int kNetFail = static_cast<int>(0x80004005u);
inline constexpr int kNetTimeout = static_cast<int>(0x80072EE2u);
inline constexpr int kNetNoName = static_cast<int>(0x80072EE7u);
inline constexpr int kNetBadAddress = static_cast<int>(0x80072EE5u);
inline constexpr int kReplyTooLarge = static_cast<int>(0x8007000Eu);
bool isNetworkError(int errorNumber);
// The number a libcurl failure code is reported with (see above).
int errorNumberForCurl(int curlCode);

// How the request reaches its server.
enum class ProxySetting {
    NotSet,   // nothing said: the machine's proxy settings (the environment's http_proxy/no_proxy)
    Direct,   // straight to the server, whatever the environment says
    Default,  // the machine's proxy settings, said explicitly (same effect as NotSet)
};

struct WebRequestOptions {
    int connectTimeoutSeconds = 15;
    // The whole of one request: connection, body out, reply in.
    int replyTimeoutSeconds = 60;
    // The largest reply body read; a larger one (by its Content-Length or by
    // what arrives) ends the request with kReplyTooLarge. The buffer of the
    // reply never grows past it. Far above what a day of a real company gives.
    qint64 maxReplyBytes = qint64(64) * 1024 * 1024;
    // Character set of the body sent and of the reply read: "UTF-8" or
    // "Windows-1252" (also "ISO-8859-1"/"Latin1", read as Windows-1252).
    QString charset = QStringLiteral("UTF-8");
};

class WebRequest {
public:
    explicit WebRequest(const WebRequestOptions& options = {});
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // Kept for every later open and send of this object.
    void setProxy(ProxySetting setting);
    ProxySetting proxy() const;
    // Method GET on the address ("http://host[:port][/path][?query]").
    // Raises kNetBadAddress when it is no http or https address with a host.
    // Credentials set before are dropped.
    void open(const QString& url);
    // Offered to a proxy server that asks for them (never to the server).
    void setCredentials(const QString& user, const QString& password);
    // Sends the statement as the body and waits for the whole reply.
    // Raises 5 when the object was never opened.
    void send(const QString& body);

    // HTTP status of the last reply; 0 before the first.
    int status() const;
    // Body of the last reply in the configured character set; "" before the first.
    const QString& responseText() const;
    const QString& url() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace pellavo::exchange
