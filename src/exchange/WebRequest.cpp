/*
 * Sends one SQL text as the body of an HTTP GET through libcurl and keeps the decoded answer.
 * open() checks and stores the address; send() encodes the body, sets up the handle and blocks in
 * curl_easy_perform, while collect() and countHeader() fill the ReplySink they share. A reply past
 * its bound or a libcurl failure ends as a raised error number; an HTTP status such as 500 does
 * not, so callers read status() after send(). open() has to succeed before send(), and credentials
 * go between the two because open() clears them.
 */
#include "exchange/WebRequest.h"

#include <QtCore/QUrl>
#include <curl/curl.h>
#include <mutex>

#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"

namespace pellavo::exchange {

namespace {

// curl_global_init is not thread-safe on every platform, so call_once lets the first WebRequest
// run it while others wait.
void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An empty charset counts as UTF-8; a name not listed here falls to Windows-1252 in encode() and
// decode().
bool isUtf8(const QString& charset) {
    const QString c = charset.trimmed().toLower();
    return c.isEmpty() || c == QLatin1String("utf-8") || c == QLatin1String("utf8");
}

// The reply's body as it arrives, never past its bound: the buffer grows
// by doubling up to the bound, and the first byte over it ends the transfer.
// Header lines are held to a bound of their own.
constexpr qint64 kMaxHeaderBytes = 1024 * 1024;

struct ReplySink {
    QByteArray bytes;
    qint64 max = 0;
    qint64 headerBytes = 0;
    bool over = false;
};

// libcurl hands the body over in pieces and takes a return other than n as an order to abort. The
// sum is checked before appending, so bytes never holds more than max.
size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* sink = static_cast<ReplySink*>(target);
    const size_t n = size * count;
    const qint64 needed = qint64(sink->bytes.size()) + qint64(n);
    if (needed > sink->max) {
        sink->over = true;
        return 0;  // n > 0 here: any other count makes libcurl stop
    }
    // With a 64 MB bound, a 40 MB buffer that needs 41 MB would double to 80 and is held to 64.
    if (needed > qint64(sink->bytes.capacity()))
        sink->bytes.reserve(qsizetype(qMin(sink->max, qMax(needed, qint64(sink->bytes.capacity()) * 2))));
    sink->bytes.append(data, qsizetype(n));
    return n;
}

// Header lines are only added up, not stored; setting over makes send() report kReplyTooLarge just
// as for a body.
size_t countHeader(char*, size_t size, size_t count, void* target) {
    auto* sink = static_cast<ReplySink*>(target);
    const size_t n = size * count;
    sink->headerBytes += qint64(n);
    if (sink->headerBytes > kMaxHeaderBytes) {
        sink->over = true;
        return 0;
    }
    return n;
}

// 67108864 gives "64 MB" and 1500 gives "1500 bytes": only whole multiples are shortened, so the
// message states the exact bound.
QString sizeText(qint64 bytes) {
    constexpr qint64 kMiB = 1024 * 1024;
    return bytes % kMiB == 0 ? QString::number(bytes / kMiB) + QStringLiteral(" MB")
                             : QString::number(bytes) + QStringLiteral(" bytes");
}

}  // namespace

int errorNumberForCurl(int curlCode) {
    switch (CURLcode(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return kNetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kNetNoName;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return kNetBadAddress;
    case CURLE_FILESIZE_EXCEEDED: return kReplyTooLarge;
    default: return kNetFail;
    }
}

bool isNetworkError(int errorNumber) {
    return errorNumber == kNetFail || errorNumber == kNetTimeout || errorNumber == kNetNoName;
}

struct WebRequest::Impl {
    WebRequestOptions options;
    CURL* curl = nullptr;
    ProxySetting proxy = ProxySetting::NotSet;
    QString url;
    QByteArray urlBytes;
    bool opened = false;
    QByteArray user, password;
    int status = 0;
    QString text;
    ReplySink reply;
    QByteArray body;
    curl_slist* headers = nullptr;
    char error[CURL_ERROR_SIZE] = {};

    ~Impl() {
        if (headers) curl_slist_free_all(headers);
        if (curl) curl_easy_cleanup(curl);
    }

    QString decode(const QByteArray& bytes) const {
        return isUtf8(options.charset) ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
    }
    QByteArray encode(const QString& s) const {
        return isUtf8(options.charset) ? s.toUtf8() : toWindows1252(s);
    }

    [[noreturn]] void tooLarge() const {
        raise(kReplyTooLarge, QStringLiteral("La respuesta de %1 supera el tamaño admitido de %2 y no se leyó")
                                  .arg(url, sizeText(options.maxReplyBytes)));
    }

    [[noreturn]] void fail(CURLcode rc) const {
        // libcurl can fail without filling the buffer; the general text of the code is used then.
        const QString detail = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
        const int number = errorNumberForCurl(int(rc));
        switch (number) {
        case kNetTimeout:
            raise(number, QStringLiteral("Se agotó el tiempo de espera de la respuesta de %1 (%2)").arg(url, detail));
        case kNetNoName:
            raise(number, QStringLiteral("No se pudo resolver el nombre del servidor de %1 (%2)").arg(url, detail));
        case kNetBadAddress:
            raise(number, QStringLiteral("La dirección %1 no es válida (%2)").arg(url, detail));
        case kReplyTooLarge: tooLarge();
        default:
            raise(number, QStringLiteral("No se pudo conectar con el servidor %1 (%2)").arg(url, detail));
        }
    }
};

WebRequest::WebRequest(const WebRequestOptions& options) : d(std::make_unique<Impl>()) {
    d->options = options;
    initCurl();
}

// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
WebRequest::~WebRequest() = default;

void WebRequest::setProxy(ProxySetting setting) { d->proxy = setting; }

ProxySetting WebRequest::proxy() const { return d->proxy; }

void WebRequest::open(const QString& url) {
    // Stored before the check, so url() also shows a refused address. opened turns true only at
    // the end, so a failed open() blocks send() as well.
    d->url = url;
    d->opened = false;
    d->user.clear();
    d->password.clear();
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        parsed.host().isEmpty())
        raise(kNetBadAddress, QStringLiteral("La dirección «%1» no es una dirección web válida").arg(url));
    d->urlBytes = url.toUtf8();
    d->opened = true;
}

void WebRequest::setCredentials(const QString& user, const QString& password) {
    d->user = user.toUtf8();
    d->password = password.toUtf8();
}

void WebRequest::send(const QString& body) {
    if (!d->opened)
        raise(err::InvalidProcedureCall, QStringLiteral("La solicitud web no se abrió antes de enviarla"));
    // The handle is created on the first send and kept, which lets later sends reuse the
    // connection. The header list is built in the same branch so that it does not grow with every
    // send.
    if (!d->curl) {
        d->curl = curl_easy_init();
        if (!d->curl) raise(kNetFail, QStringLiteral("No se pudo crear la solicitud web"));
        // Removed from what the transport adds by itself to a request with a body.
        d->headers = curl_slist_append(d->headers, "Content-Type:");
        d->headers = curl_slist_append(d->headers, "Expect:");
    }
    CURL* c = d->curl;
    d->reply.bytes.clear();
    // A negative bound becomes 0, under which collect() refuses the first body byte.
    d->reply.max = qMax<qint64>(0, d->options.maxReplyBytes);
    d->reply.headerBytes = 0;
    d->reply.over = false;
    d->error[0] = '\0';
    // libcurl keeps only the pointer given to CURLOPT_POSTFIELDS, so the encoded text must live in
    // Impl until the transfer ends.
    d->body = d->encode(body);
    curl_easy_setopt(c, CURLOPT_URL, d->urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // CURLOPT_POSTFIELDS alone would make this a POST; the custom method replaces just the word
    // sent, which gives a GET with a body.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, d->body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(d->body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    // A redirect is not followed: its 3xx status and its body come back as the reply.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(d->options.connectTimeoutSeconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(d->options.replyTimeoutSeconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d->reply);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &countHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &d->reply);
    // A Content-Length above the bound is refused before the body is read.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(d->reply.max));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->error);
    // Direct: no proxy for any host. Otherwise libcurl takes the
    // environment's http_proxy, https_proxy and no_proxy.
    curl_easy_setopt(c, CURLOPT_NOPROXY, d->proxy == ProxySetting::Direct ? "*" : nullptr);
    // The handle remembers its options between sends. Without the null branch, credentials of an
    // earlier address would still be offered after open() dropped them.
    if (!d->user.isEmpty() || !d->password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, d->user.constData());
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, d->password.constData());
        curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_ANY));
    } else {
        curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, nullptr);
        curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, nullptr);
    }
    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK) {
        // A failed send leaves nothing of the previous reply: status 0 and empty text.
        d->status = 0;
        d->text.clear();
        d->reply.bytes.clear();
        // An abort by collect() or countHeader() returns as a write error, which
        // errorNumberForCurl() would report as kNetFail; the flag has to be looked at first.
        if (d->reply.over) d->tooLarge();
        d->fail(rc);
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    d->status = int(code);
    d->text = d->decode(d->reply.bytes);
    d->reply.bytes.clear();
}

int WebRequest::status() const { return d->status; }

const QString& WebRequest::responseText() const { return d->text; }

const QString& WebRequest::url() const { return d->url; }

}  // namespace pellavo::exchange
