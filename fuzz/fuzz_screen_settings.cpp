// The settings files the screens read from the program folder, each through
// the function the screen calls on it. The first byte chooses the file, the
// rest is its content:
//   0 Seteos.ini                       readThemeSettings (main window's theme)
//   1 Bonificacion Operarios.ini       leerImportes (FrmBonif)
//   2 Seteos_Alimentos.ini             columnasOcultas (FrmAlimentos)
//   3 <report>.ini                     opcionDeSeteos (FrmReportes)
//   4 SETEOS_SQL.ini                   readTextFile + leerSeteosSql (FrmSQL)
//   5 Colores.txt                      coloresAlternativos (profile screens)
//   6 Registro HKEY_CURRENT_USER.ini   cRegistro: keys, values, their data
//   7 Seteos_Nube.ini                  readUpdateSettings (update check)
// Files the screen opens itself and hands over open (1 to 3) are given as a
// buffer; those read by path are written into a folder in memory.
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cstddef>
#include <cstdint>

#include "audit/FrmBonif.h"
#include "FuzzSupport.h"
#include "core/Globals.h"
#include "core/services/UpdateSettings.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"
#include "feeds/FrmAlimentos.h"
#include "printing/Registry.h"
#include "reports/designer/FrmSQL.h"
#include "reports/viewer/FrmReportes.h"
#include "users/OwnRecord.h"

using namespace pellavo;

namespace {

QString g_dir;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void theme(const QByteArray&) { (void)readThemeSettings(); }

void bonus(const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    const audit::ImportesLeidos r = audit::leerImportes(b);
    check(r.malos.size() <= 6);
}

void feedColumns(const QByteArray& bytes) {
    static const QStringList titulos = feeds::columnasOcultables();
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    for (const QString& t : feeds::columnasOcultas(b, titulos)) check(titulos.contains(t));
}

void reportOption(const QByteArray& bytes) {
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    const std::optional<int> op = reports::opcionDeSeteos(b);
    check(!op || (*op >= 0 && *op < 3));  // the screen indexes its three options with it
}

void sqlEditor(const QByteArray&) {
    const std::optional<QString> text = readTextFile(programFile(reports::kSeteosSql));
    if (!text) return;
    const reports::SeteosSql s = reports::leerSeteosSql(*text);
    if (s.ilegible) return;
    check(!s.tamano || (*s.tamano >= 1 && *s.tamano <= 400));
    check(!s.color || (*s.color >= 0 && *s.color <= 0xFFFFFF));
    check(!s.fondo || (*s.fondo >= 0 && *s.fondo <= 0xFFFFFF));
}

void colours(const QByteArray&) { (void)users::coloresAlternativos(); }

// The first three keys two levels down, the first three values of each, and their data.
// Every call opens and reads the file again (as the program does), so a wider
// walk reads the same text more often and reaches no code this one misses.
void walk(printing::cRegistro& r, qint32 root, const QString& key, int depth) {
    QStringList values;
    r.EnumValue(root, key, values);  // a value too long to list comes as an empty name
    for (const QString& v : values.mid(0, 3))
        if (!v.isEmpty()) (void)r.QueryValue(root, key, v);
    if (depth == 2) return;
    QStringList keys;
    if (r.EnumKey(root, key, keys) < 0) return;
    for (const QString& k : keys.mid(0, 3)) walk(r, root, key.isEmpty() ? k : key + u'\\' + k, depth + 1);
}

void registry(const QByteArray&) {
    printing::cRegistro r(g_dir);
    walk(r, r.HKEY_CURRENT_USER(), QString(), 0);
}

void updateSettings(const QByteArray&) {
    const UpdateSettings s = readUpdateSettings();
    check(s.ftpPort > 0 && s.ftpPort < 65536);
}

struct Format {
    const char* file;  // written into the program folder; none for a buffer
    void (*read)(const QByteArray&);
};

const Format kFormats[] = {
    {"Seteos.ini", theme},
    {nullptr, bonus},
    {nullptr, feedColumns},
    {nullptr, reportOption},
    {"SETEOS_SQL.ini", sqlEditor},
    {"Colores.txt", colours},
    {"Registro HKEY_CURRENT_USER.ini", registry},
    {"Seteos_Nube.ini", updateSettings},
};
constexpr size_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static int qtArgc = *argc;
    static QCoreApplication app(qtArgc, *argv);
    g_dir = fuzz::scratch().path();
    qputenv("PELLAVO_DIR", QFile::encodeName(g_dir));
    G().Separador_Decimal = QStringLiteral(",");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Format& f = kFormats[data[0] % kFormatCount];
    const QByteArray content(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString path;
    if (f.file) {
        path = QDir(g_dir).filePath(QString::fromLatin1(f.file));
        if (!writeFileBytes(path, content)) abort();
    }
    try {
        f.read(content);
    } catch (const VbError&) {
    }
    if (!path.isEmpty()) QFile::remove(path);
    return 0;
}
