// Download pages of the installers: nothing downloaded or run by the program,
// the page opened in the user's browser instead.
//
// The site is a setting: the "Descargas:" line of Seteos_Nube.ini in the
// program folder (a host, optionally "host:port" or "host/prefix"). The page
// is always https. While the setting is empty nothing is opened and the
// caller says so (kNoDownloadSite).
//
//     if (!openDownloadPage(QStringLiteral("/actualizaciones/Dorvane.msi")))
//         MsgBox(kNoDownloadSite, Buttons::Ok, Icon::Exclamation);
//
// Tests replace the opener with a recording function (ScopedPageOpener).
#pragma once
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>

namespace pellavo {

inline constexpr char kDownloadSiteFile[] = "Seteos_Nube.ini";
inline constexpr char kDownloadSiteKey[] = "Descargas:";
inline const QString kNoDownloadSite =
    QStringLiteral("No hay sitio de descargas configurado (línea \"Descargas:\" de Seteos_Nube.ini)");

// The download site as set, blanks trimmed, a leading "http://" or "https://"
// and trailing "/" dropped; empty when not set.
QString downloadSite();

// "https://" + site + path (a path without its leading "/" gets one). An
// invalid URL (empty site, blanks or a scheme inside the host) gives an
// empty QUrl.
QUrl downloadPageUrl(const QString& path);

// Opens the page of the path in the browser. False, opening nothing, when
// the site is not set or the URL is invalid; otherwise what the opener says.
bool openDownloadPage(const QString& path);

// The function that hands a URL to the browser; the desktop's by default.
using PageOpener = std::function<bool(const QUrl&)>;
// Installs an opener; returns the previous one. nullptr restores the desktop's.
PageOpener setPageOpener(PageOpener opener);

// Replaces the opener while it lives (tests).
class ScopedPageOpener {
public:
    explicit ScopedPageOpener(PageOpener opener) : m_previous(setPageOpener(std::move(opener))) {}
    ~ScopedPageOpener() { setPageOpener(std::move(m_previous)); }
    ScopedPageOpener(const ScopedPageOpener&) = delete;
    ScopedPageOpener& operator=(const ScopedPageOpener&) = delete;

private:
    PageOpener m_previous;
};

}  // namespace pellavo
