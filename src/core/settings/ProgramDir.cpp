/*
 * Works out the program folder afresh on every call, an empty PELLAVO_DIR counting as unset, and
 * builds file paths inside it.
 */
#include "core/settings/ProgramDir.h"

#include <QtCore/QStandardPaths>

namespace pellavo {

QString programDir() {
    QString dir = qEnvironmentVariable("PELLAVO_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

QString programFile(const QString& name) { return QDir(programDir()).filePath(name); }

}  // namespace pellavo
