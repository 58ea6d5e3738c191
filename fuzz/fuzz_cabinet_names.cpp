// The names of the entries of a cabinet being restored: the one function
// that decides where an entry goes. The name is what libgcab hands over
// (UTF-8 bytes, decoded as the restore decodes them); whatever it is, an
// accepted name must land directly inside the destination folder.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/Backup.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A C string: the name stops at the first NUL, as in the cabinet.
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t n = strnlen(bytes, size);
    const QString name = QString::fromUtf8(bytes, qsizetype(n));
    static const QString folders[] = {QStringLiteral("/d/destino"), QStringLiteral("/d/destino/"),
                                      QStringLiteral("destino"), QStringLiteral("/")};
    for (const QString& folder : folders) {
        const QString path = settings::cabinetEntryPath(folder, name);
        if (path.isEmpty()) continue;
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        const QFileInfo target(path);
        // Directly inside the folder, under the name itself, with nothing
        // that the file system reads as another folder.
        if (QDir::cleanPath(target.absoluteFilePath()) != QDir::cleanPath(target.absolutePath() + u'/' + name))
            abort();
        if (QDir::cleanPath(target.absolutePath()) != clean) abort();
        if (target.fileName() != name) abort();
        const QByteArray onDisk = QFile::encodeName(name);
        if (onDisk.isEmpty() || onDisk == "." || onDisk == ".." || onDisk.contains('/') || onDisk.contains('\0'))
            abort();
    }
    return 0;
}
