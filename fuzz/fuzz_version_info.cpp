// The version reader of a downloaded program file: the bytes written to a
// file and read by GetFileVersionInformation, both kinds, as the update
// check reads the sync program's version; the text it gives then read back
// as a version.
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "core/services/VersionInfo.h"

using namespace pellavo;

namespace {
QTemporaryDir* g_dir = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    // A folder in memory when there is one: every input is written to a file.
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                             QStringLiteral("/fuzz_version_info-XXXXXX"));
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = g_dir->filePath(QStringLiteral("programa.exe"));
    {
        QFile f(path);
        // Unbuffered: written at once, without a fresh 16 KB buffer per input.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) __builtin_trap();
        if (f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) __builtin_trap();
    }
    for (qint32 kind : {0, 1}) {
        const QString version = GetFileVersionInformation(path, kind);
        if (version != kSinVersion) (void)parseVersion(version);
    }
    if (GetFileVersionInformation(path, 2) != kSinVersion) __builtin_trap();
    return 0;
}
