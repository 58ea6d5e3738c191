// The small settings files of the program folder, read at start-up and by
// the screens' functions. All share one entry-point style (a file in the
// program folder, read through programFile), so one target serves them: the
// first byte chooses the file, the rest is written as its content, and the
// program's own reader of that file is called.
//   0 seteos_conexion.ini     readConnectionSettings
//   1 Seteos_Principal.ini    isMultiCompany
//   2 conexion.txt            readConnectionPath, connectionPathFromText
//   3 permisos.ini            readForceOpenPermission, checkLockedDatabase
//   4 Seteos_Acceso.ini       readUpdateCheck
//   5 empresa.ldb (lock)      lockHeldByAnotherCopy
//   6 Seteos_Mantenimiento.ini readMaintenanceSettings
//   7 Seteos_Nube.ini         readCloudAccount, downloadSite, downloadPageUrl
//   8 Mensaje_Backup_*.txt    takeShutdownMessage (the company's kept outcome)
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Globals.h"
#include "core/services/DownloadPage.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"
#include "settings/Backup.h"
#include "settings/CompanySettings.h"
#include "settings/Maintenance.h"

using namespace pellavo;

namespace {

QString g_dir;

struct Format {
    const char* file;
    void (*read)();
};

void connectionSettings() { (void)readConnectionSettings(); }
void multiCompany() { (void)isMultiCompany(); }
void connectionPath() {
    const QString path = readConnectionPath(QString::fromLatin1(kCompanyConnectionFile));
    (void)connectionPathFromText(path);
}
void permission() {
    (void)readForceOpenPermission();
    (void)checkLockedDatabase(g_dir + QStringLiteral("/Dropbox/empresa.mdb"));
}
void updateCheck() { (void)readUpdateCheck(); }
void lockOwner() { (void)lockHeldByAnotherCopy(g_dir + QStringLiteral("/empresa.mdb")); }
void maintenance() { (void)settings::readMaintenanceSettings(); }
void cloud() {
    (void)settings::readCloudAccount();
    (void)downloadSite();
    (void)downloadPageUrl(QStringLiteral("/actualizaciones"));
}
// The input as the outcome kept for the company of the program folder.
void shutdownMessage() {
    const QString company = g_dir + QStringLiteral("/empresa.mdb");
    QFile::rename(g_dir + QStringLiteral("/Mensaje_Backup.txt"), settings::shutdownMessagePath(company));
    (void)settings::takeShutdownMessage(company);
}

const Format kFormats[] = {
    {"seteos_conexion.ini", connectionSettings}, {"Seteos_Principal.ini", multiCompany},
    {"conexion.txt", connectionPath},            {"permisos.ini", permission},
    {"Seteos_Acceso.ini", updateCheck},          {"empresa.ldb", lockOwner},
    {"Seteos_Mantenimiento.ini", maintenance},   {"Seteos_Nube.ini", cloud},
    {"Mensaje_Backup.txt", shutdownMessage},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    g_dir = fuzz::scratch().path();
    QDir().mkpath(g_dir + QStringLiteral("/Dropbox"));
    qputenv("PELLAVO_DIR", QFile::encodeName(g_dir));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Format& f = kFormats[data[0] % kFormatCount];
    const QString path = QDir(g_dir).filePath(QString::fromLatin1(f.file));
    if (!writeFileBytes(path, QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)))) abort();
    // The lock file sits beside the database of the program folder and
    // inside the shared folder as well.
    if (data[0] % kFormatCount == 3 || data[0] % kFormatCount == 5)
        writeFileBytes(g_dir + QStringLiteral("/Dropbox/empresa.ldb"), "1 otra-maquina");
    try {
        f.read();
    } catch (const VbError&) {
    }
    QFile::remove(path);
    QFile::remove(g_dir + QStringLiteral("/Dropbox/empresa.ldb"));
    return 0;
}
