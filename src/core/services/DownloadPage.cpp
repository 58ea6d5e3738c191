/*
 * Reads the site from the settings file, builds an https URL from it and hands that URL to a
 * replaceable opener shared by the whole process. An unreadable file, a missing key and an invalid
 * URL all end as an empty URL, for which the opener is not called.
 */
#include "core/services/DownloadPage.h"

#include <QtGui/QDesktopServices>

#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"

namespace pellavo {

namespace {

bool desktopOpener(const QUrl& url) { return QDesktopServices::openUrl(url); }

PageOpener& opener() {
    static PageOpener current = desktopOpener;
    return current;
}

}  // namespace

QString downloadSite() {
    const std::optional<QString> text = readTextFile(programFile(QString::fromLatin1(kDownloadSiteFile)));
    if (!text) return {};
    const QString key = QString::fromLatin1(kDownloadSiteKey);
    QString site;
    for (const QString& line : splitLines(*text)) {
        const QString l = line.trimmed();
        // The loop does not stop at a match: when several lines carry the key, the last one wins.
        if (l.startsWith(key, Qt::CaseInsensitive)) site = l.mid(key.size()).trimmed();
    }
    for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")})
        if (site.startsWith(scheme, Qt::CaseInsensitive)) site = site.mid(scheme.size());
    while (site.endsWith(u'/')) site.chop(1);
    return site;
}

QUrl downloadPageUrl(const QString& path) {
    const QString site = downloadSite();
    if (site.isEmpty() || site.contains(u' ') || site.contains(u'\\') || site.contains(QStringLiteral("://")))
        return {};
    QString p = path.trimmed();
    if (!p.isEmpty() && !p.startsWith(u'/')) p.prepend(u'/');
    QUrl url(QStringLiteral("https://") + site + p, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != QStringLiteral("https")) return {};
    return url;
}

bool openDownloadPage(const QString& path) {
    const QUrl url = downloadPageUrl(path);
    if (url.isEmpty()) return false;
    const PageOpener& open = opener();
    return open ? open(url) : false;
}

PageOpener setPageOpener(PageOpener replacement) {
    PageOpener previous = std::move(opener());
    // An empty function becomes the desktop opener, and this assignment also refills the slot just
    // moved from.
    opener() = replacement ? std::move(replacement) : PageOpener(desktopOpener);
    return previous;
}

}  // namespace pellavo
