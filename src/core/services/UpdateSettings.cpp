/*
 * Reads the update settings by starting from the struct's defaults and overriding them line by
 * line from a text file. Without a readable text the defaults are returned as they are, and when a
 * name is repeated the last accepted value stays.
 */
#include "core/services/UpdateSettings.h"

#include "core/services/DownloadPage.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"

namespace pellavo {

UpdateSettings readUpdateSettings() {
    UpdateSettings s;
    const std::optional<QString> text = readTextFile(programFile(QString::fromLatin1(kDownloadSiteFile)));
    if (!text) return s;
    for (const QString& raw : splitLines(*text)) {
        const QString line = raw.trimmed();
        // Only the first colon separates, so "Sitio: host:8080" gives the value "host:8080".
        const qsizetype colon = line.indexOf(u':');
        if (colon <= 0) continue;
        const QString name = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (name == QLatin1String("servidorftp")) s.ftpHost = value;
        else if (name == QLatin1String("puertoftp")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            // A port that is not a number from 1 to 65535 leaves the earlier one in place.
            if (ok && port > 0 && port < 65536) s.ftpPort = port;
        } else if (name == QLatin1String("usuarioftp") && !value.isEmpty()) s.ftpUser = value;
        else if (name == QLatin1String("passftp") && !value.isEmpty()) s.ftpPassword = value;
        else if (name == QLatin1String("sitio")) s.siteHost = value;
        else if (name == QLatin1String("proveedor")) s.providerHost = value;
    }
    return s;
}

}  // namespace pellavo
