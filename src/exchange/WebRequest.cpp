#include "exchange/WebRequest.h"

#include <QtCore/QUrl>
#include <curl/curl.h>
#include <mutex>

#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"

namespace pellavo::exchange {

namespace {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isUtf8(const QString& charset) {
    const QString c = charset.trimmed().toLower();
    return c.isEmpty() || c == QLatin1String("utf-8") || c == QLatin1String("utf8");
}

size_t collect(char* data, size_t size, size_t count, void* target) {
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

}  // namespace

int errorNumberForCurl(int curlCode) {
    switch (CURLcode(curlCode)) {
    case CURLE_OPERATION_TIMEDOUT: return kNetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return kNetNoName;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL: return kNetBadAddress;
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
    QByteArray reply;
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

    [[noreturn]] void fail(CURLcode rc) const {
        const QString detail = error[0] ? QString::fromUtf8(error) : QString::fromUtf8(curl_easy_strerror(rc));
        const int number = errorNumberForCurl(int(rc));
        switch (number) {
        case kNetTimeout:
            raise(number, QStringLiteral("Se agotó el tiempo de espera de la respuesta de %1 (%2)").arg(url, detail));
        case kNetNoName:
            raise(number, QStringLiteral("No se pudo resolver el nombre del servidor de %1 (%2)").arg(url, detail));
        case kNetBadAddress:
            raise(number, QStringLiteral("La dirección %1 no es válida (%2)").arg(url, detail));
        default:
            raise(number, QStringLiteral("No se pudo conectar con el servidor %1 (%2)").arg(url, detail));
        }
    }
};

WebRequest::WebRequest(const WebRequestOptions& options) : d(std::make_unique<Impl>()) {
    d->options = options;
    initCurl();
}

WebRequest::~WebRequest() = default;

void WebRequest::setProxy(ProxySetting setting) { d->proxy = setting; }

ProxySetting WebRequest::proxy() const { return d->proxy; }

void WebRequest::open(const QString& url) {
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
    if (!d->curl) {
        d->curl = curl_easy_init();
        if (!d->curl) raise(kNetFail, QStringLiteral("No se pudo crear la solicitud web"));
        // Removed from what the transport adds by itself to a request with a body.
        d->headers = curl_slist_append(d->headers, "Content-Type:");
        d->headers = curl_slist_append(d->headers, "Expect:");
    }
    CURL* c = d->curl;
    d->reply.clear();
    d->error[0] = '\0';
    d->body = d->encode(body);
    curl_easy_setopt(c, CURLOPT_URL, d->urlBytes.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "GET");
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, d->body.constData());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(d->body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, d->headers);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(d->options.connectTimeoutSeconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(d->options.replyTimeoutSeconds) * 1000L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &d->reply);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, d->error);
    // Direct: no proxy for any host. Otherwise libcurl takes the
    // environment's http_proxy, https_proxy and no_proxy.
    curl_easy_setopt(c, CURLOPT_NOPROXY, d->proxy == ProxySetting::Direct ? "*" : nullptr);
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
        d->status = 0;
        d->text.clear();
        d->fail(rc);
    }
    long code = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
    d->status = int(code);
    d->text = d->decode(d->reply);
}

int WebRequest::status() const { return d->status; }

const QString& WebRequest::responseText() const { return d->text; }

const QString& WebRequest::url() const { return d->url; }

}  // namespace pellavo::exchange
