// The update check's reading of the FTP server's folder listing: the listing
// cut into lines as ListarArchivos cuts it, each line read into an entry
// with its size and date columns, then each name tried as an installer of
// the program's and the sync program's tags against a local version.
#include <cstddef>
#include <cstdint>

#include <QtCore/QCoreApplication>
#include <QtCore/QDate>
#include <QtWidgets/QTreeWidget>

#include "core/services/VersionInfo.h"
#include "core/ui/net/ClassFTP.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray listing(reinterpret_cast<const char*>(data), qsizetype(size));
    // A fixed day, so that a run reads the same bytes the same way.
    const QDate today(2026, 12, 14);
    const QList<qint64> local = *parseVersion(QStringLiteral("3.2.06"));
    for (const QByteArray& line : listing.split('\n')) {
        const std::optional<net::FtpEntry> e = net::parseListingLine(QString::fromUtf8(line), today);
        if (!e) continue;
        if (e->name.isEmpty()) __builtin_trap();
        if (!e->folder) (void)net::textoTamano(e->size);
        (void)net::textoFecha(e->modified);
        for (const QString& tag : {QStringLiteral("VL"), QStringLiteral("DV")}) {
            const std::optional<QString> version = installerVersion(e->name, tag);
            if (!version) continue;
            const std::optional<QList<qint64>> parsed = parseVersion(*version);
            if (!parsed) __builtin_trap();  // the update check dereferences it
            (void)compareVersions(local, *parsed);
        }
    }
    return 0;
}
