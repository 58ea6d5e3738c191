/*
 * Answers whether a host accepts a connection by making one attempt with libcurl and turning its
 * result code into a bool. The library is set up on the first call, and each call uses a handle of
 * its own.
 */
#include "core/services/Network.h"

#include <curl/curl.h>
#include <mutex>

namespace pellavo {

namespace {
constexpr long kTimeoutMs = 3000;

void initCurl() {
    static std::once_flag once;
    // Threads arriving together wait here until the one running the set-up has finished.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
}  // namespace

bool Hay_Conexion(QString& address) {
    if (address.left(7).toLower() != QLatin1String("http://")) address = QStringLiteral("http://") + address;

    initCurl();
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    const QByteArray url = address.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Connect to the host itself and stop there: no request is sent.
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    // The "*" bypasses any proxy, including one named in the environment, which could otherwise
    // answer in the host's place.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK;
}

}  // namespace pellavo
