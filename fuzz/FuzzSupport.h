// Pieces shared by the fuzz targets that hand their input to the program as
// a file: one scratch folder per process, and the input written into it.
#pragma once
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pellavo::fuzz {

// The process's scratch folder, removed at exit: in memory (/dev/shm) where
// there is one, since every input is written to a file there and read back.
inline QTemporaryDir& scratch() {
    static QTemporaryDir dir((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                             QStringLiteral("/pellavo-fuzz-XXXXXX"));
    return dir;
}

// The input as the whole of the file at path. Unbuffered: written at once,
// without a fresh 16 KB buffer per input.
inline QString writeInput(const QString& path, const uint8_t* data, size_t size) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) std::abort();
    if (size && f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) std::abort();
    return path;
}

}  // namespace pellavo::fuzz
