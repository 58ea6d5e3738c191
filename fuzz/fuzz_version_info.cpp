// The version reader of a downloaded program file: the bytes written to a
// file and read by GetFileVersionInformation, both kinds, as the update
// check reads the sync program's version; the text it gives then read back
// as a version.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <QtCore/QCoreApplication>

#include "FuzzSupport.h"
#include "core/services/VersionInfo.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratch().filePath(QStringLiteral("programa.exe"));
    fuzz::writeInput(path, data, size);
    for (qint32 kind : {0, 1}) {
        const QString version = GetFileVersionInformation(path, kind);
        if (version != kSinVersion) (void)parseVersion(version);
    }
    if (GetFileVersionInformation(path, 2) != kSinVersion) __builtin_trap();
    return 0;
}
