/*
 * Turns small text files of the program folder into settings and back, and decides whether a
 * database with a lock file beside it may be opened. Nothing is cached here: each call goes to the
 * disk again. Reading the connection settings also sets the program-wide connection kind, so it
 * does more than fill a struct. A missing file or line gives a default, while a failed save of the
 * connection or theme settings raises an error.
 */
#include "core/settings/SettingsFiles.h"

#include "core/Globals.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"
#include "core/vb/VbError.h"

namespace pellavo {

namespace {

// The capitals are part of the names: where the file system tells case apart, a changed letter
// would leave existing settings unread.
const QString kConnectionSettingsFile = QStringLiteral("seteos_conexion.ini");
const QString kMainSettingsFile = QStringLiteral("Seteos_Principal.ini");
const QString kPermissionsFile = QStringLiteral("permisos.ini");
const QString kLoginSettingsFile = QStringLiteral("Seteos_Acceso.ini");
const QString kThemeSettingsFile = QStringLiteral("Seteos.ini");
const QString kColoursFile = QStringLiteral("Colores.txt");

// Text after the prefix, trimmed, when the line starts with it.
bool takeValue(const QString& line, QLatin1StringView prefix, QString& value) {
    if (!line.startsWith(prefix)) return false;
    value = line.mid(prefix.size()).trimmed();
    return true;
}

}  // namespace

ConnectionSettings readConnectionSettings() {
    const QString path = programFile(kConnectionSettingsFile);
    ConnectionSettings s;
    if (!QFileInfo::exists(path)) {
        // The result is not looked at: if nothing can be written, kind stays empty and falls back
        // to "Acces" below.
        writeFileBytes(path, QByteArray("Conexion: Acces") + kLineEnd, true);
    } else {
        // It holds the server password in the clear: a copy others can read
        // is closed to them here too. When that fails (a file of another
        // user, a read-only disk) it is read all the same.
        restrictToOwner(path);
    }
    QString kind;
    if (const std::optional<QString> text = readTextFile(path)) {
        for (const QString& line : splitLines(*text)) {
            // The chain stops at the first prefix that fits, so a line fills one field at most.
            // When a prefix comes twice, the later line wins; lines that fit none are skipped.
            takeValue(line, QLatin1StringView("Conexion:"), kind) ||
                takeValue(line, QLatin1StringView("Servidor:"), s.server) ||
                takeValue(line, QLatin1StringView("Base:"), s.base) ||
                takeValue(line, QLatin1StringView("Usuario:"), s.user) ||
                takeValue(line, QLatin1StringView("Pass:"), s.password);
        }
    }
    setConnectionKind(kind.isEmpty() ? QStringLiteral("Acces") : kind);
    // Taken back from the global, not from kind, so the caller sees what setConnectionKind settled
    // on.
    s.kind = G().Tipo_Conexion;
    return s;
}

// Saves only: the connection kind in use is not touched here, and readConnectionSettings applies
// the saved one.
void writeConnectionSettings(const ConnectionSettings& s) {
    const QString text = "Conexion: " + s.kind + kLineEnd + "Servidor: " + s.server + kLineEnd +
                         "Base: " + s.base + kLineEnd + "Usuario: " + s.user + kLineEnd +
                         "Pass: " + s.password + kLineEnd;
    if (!writeFileBytes(programFile(kConnectionSettingsFile), text.toUtf8(), true))
        raise(err::PathFileAccess);
}

bool isMultiCompany() {
    const std::optional<QString> first = readFirstLine(programFile(kMainSettingsFile));
    return first && first->toLower() == QLatin1String("multiempresa");
}

void writeConnectionPath(const QString& fileName, const QString& path) {
    GuardarArchivo(programFile(fileName), "Conexion = " + path);
}

// The offset 2 passes over "=" and the blank that writeConnectionPath puts after it: in "Conexion
// = /d/a.mdb" the "=" is at 9 and the path starts at 11. Only the first "=" counts, so a path may
// hold others. An "=" at the very end gives an empty path.
QString connectionPathFromText(const QString& text) {
    const QString joined = splitLines(text).join(QString());
    const qsizetype eq = joined.indexOf(u'=');
    if (eq < 0) return {};
    return joined.mid(eq + 2);
}

QString readConnectionPath(const QString& fileName) {
    const std::optional<QString> text = readTextFile(programFile(fileName));
    return text ? connectionPathFromText(*text) : QString();
}

// Blanks beside the value are kept and lockedDatabaseAction compares exactly, so "Forzar:Si" gives
// "Si" but "Forzar: Si" does not.
QString readForceOpenPermission() {
    const QString path = programFile(kPermissionsFile);
    if (!QFileInfo::exists(path)) {
        writeFileBytes(path, QByteArray(" "));
        return {};
    }
    const std::optional<QString> first = readFirstLine(path);
    if (!first) return {};
    return QString(*first).remove(QStringLiteral("Forzar:"));
}

// Without a slash lastIndexOf gives -1, so name is 0 and the whole text counts as the file name.
// In "/x.mdb/a.mdb" the name starts at 7 and the result is "/x.mdb/a.ldb".
QString lockFilePath(const QString& databasePath) {
    // Only the file's own name: the lock file sits beside the database, in
    // its folder, whatever that folder is called ("Campo.mdb" stays).
    const qsizetype name = databasePath.lastIndexOf(u'/') + 1;
    return databasePath.left(name) + databasePath.mid(name).replace(QStringLiteral(".mdb"), QStringLiteral(".ldb"));
}

bool inSyncedFolder(const QString& path) {
    return path.contains(QLatin1String("Dropbox")) || path.contains(QLatin1String("Google Drive"));
}

// The bounds 32 and 127 take in the ASCII control characters, DEL among them; blanks and accented
// letters pass.
bool refusedInFileName(QChar c) {
    return QStringView(u"/\\:*?\"<>|").contains(c) || c.unicode() < 32 || c.unicode() == 127;
}

// Touches no disk, as the caller says whether the lock file exists. With a lock file and
// permission "No", "/srv/Dropbox/a.mdb" is refused, while "/srv/a.mdb" opens.
LockedDatabaseAction lockedDatabaseAction(const QString& databasePath, bool lockFileExists,
                                          const QString& permission) {
    if (!inSyncedFolder(databasePath) || !lockFileExists) return LockedDatabaseAction::Open;
    if (permission.isEmpty() || permission == QLatin1String("Si")) return LockedDatabaseAction::AskToForce;
    return LockedDatabaseAction::Refuse;
}

// The permission is read before the path is judged, so permisos.ini is created even for a database
// outside a synchronised folder.
LockedDatabaseAction checkLockedDatabase(const QString& databasePath) {
    const QString permission = readForceOpenPermission();
    return lockedDatabaseAction(databasePath, QFileInfo::exists(lockFilePath(databasePath)), permission);
}

// Only the exact text "False" turns the check off; a missing file leaves it on.
bool readUpdateCheck() {
    const std::optional<QString> first = readFirstLine(programFile(kLoginSettingsFile));
    return !(first && *first == QLatin1String("False"));
}

void writeUpdateCheck(bool on) {
    GuardarArchivo(programFile(kLoginSettingsFile), on ? QStringLiteral("True") : QStringLiteral("False"));
}

// Seteos.ini goes first: when its writing fails, the error is raised before Colores.txt is
// removed, and the old digit stays.
void Guardar_Seteos(int theme, const QString& style) {
    const QString settings = programFile(kThemeSettingsFile);
    if (QFileInfo::exists(settings)) {
        const QString text = "Colores:" + QString::number(theme) + kLineEnd + "Tipo:" + style + kLineEnd;
        if (!writeFileBytes(settings, text.toUtf8())) raise(err::PathFileAccess);
    }
    const QString colours = programFile(kColoursFile);
    QFile::remove(colours);
    const char* digit = theme == 0 ? "2" : theme == 1 ? "1" : "0";
    if (!writeFileBytes(colours, QByteArray(digit))) raise(err::PathFileAccess);
}

ThemeSettings readThemeSettings() {
    ThemeSettings t;
    const QStringList lines = splitLines(readTextFile(programFile(kThemeSettingsFile)).value_or(QString()));
    for (const QString& line : lines) {
        // 8 and 5 are the lengths of the two prefixes. A bare "Tipo:" sets an empty style, which
        // is not the same as leaving it unset.
        if (line.startsWith(QLatin1String("Colores:"), Qt::CaseInsensitive))
            t.theme = line.mid(8).trimmed().toInt();
        else if (line.startsWith(QLatin1String("Tipo:"), Qt::CaseInsensitive))
            t.style = line.mid(5).trimmed();
    }
    return t;
}

}  // namespace pellavo
