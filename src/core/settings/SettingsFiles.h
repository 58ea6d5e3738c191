// The settings files of the program folder. Every reader tolerates missing,
// empty, garbled or truncated files and falls back to the default.
#pragma once
#include <QtCore/QString>
#include <optional>

namespace pellavo {

// seteos_conexion.ini: lines "Conexion:", "Servidor:", "Base:", "Usuario:",
// "Pass:"; the value is the text after the prefix, blanks trimmed.
struct ConnectionSettings {
    QString kind;  // "Acces" or "Mysql", as setConnectionKind left it
    QString server;
    QString base;
    QString user;
    QString password;
};

// Reads seteos_conexion.ini, creating it with the single line
// "Conexion: Acces" when missing, and sets the connection kind and dialect.
// A file without a usable "Conexion:" line reads as "Acces". An existing
// file that others may read is made readable by its owner only first; a
// mode that cannot be changed does not stop the reading.
ConnectionSettings readConnectionSettings();
// Writes the five lines, the file readable by its owner only (it holds the
// server password in the clear). Raises 75 when it cannot be written.
void writeConnectionSettings(const ConnectionSettings& settings);

// Seteos_Principal.ini: multi-company when its first line, lower-cased, is
// "multiempresa". A missing file means single-company and is not created.
bool isMultiCompany();

// conexion.txt and conexion_multi.txt: "Conexion = " + the database path.
inline constexpr char kCompanyConnectionFile[] = "conexion.txt";
inline constexpr char kCatalogueConnectionFile[] = "conexion_multi.txt";
// Writes "Conexion = " + path and a line end into the named program-folder file.
void writeConnectionPath(const QString& fileName, const QString& path);
// All lines joined, the text after the first "=" less the character that
// follows it; empty when the file is missing or holds no "=".
QString readConnectionPath(const QString& fileName);
// The rule itself, on the file's text.
QString connectionPathFromText(const QString& text);

// permisos.ini: the first line with every "Forzar:" removed. A missing file
// is created holding a single blank (no line end) and reads as "" this time.
QString readForceOpenPermission();

// Whether a path lies in a folder that a service copies between PCs: it
// holds "Dropbox" or "Google Drive" (as written). Files travel there, locks
// do not.
bool inSyncedFolder(const QString& path);

// Whether a character cannot stand in a file name on every file system a
// folder may lie on (a shared folder of Windows among them): one of
// / \ : * ? " < > | or a control character.
bool refusedInFileName(QChar c);

enum class LockedDatabaseAction { Open, AskToForce, Refuse };
// The lock file that sits beside a database, in its folder: every ".mdb"
// of the file's own name replaced by ".ldb" (as written: ".MDB" stays). A
// name without ".mdb" gives the path itself: no lock file is kept.
QString lockFilePath(const QString& databasePath);
// Whether a database may be opened: only a path inside "Dropbox" or
// "Google Drive" whose lock file exists is looked at; then "Si" or "" asks
// to force it open, anything else refuses.
LockedDatabaseAction lockedDatabaseAction(const QString& databasePath, bool lockFileExists,
                                          const QString& permission);
// Same, with the lock file looked up on disk and permisos.ini read (created
// when missing).
LockedDatabaseAction checkLockedDatabase(const QString& databasePath);

// Seteos_Acceso.ini: the update check at start-up is on unless the first
// line is "False".
bool readUpdateCheck();
void writeUpdateCheck(bool on);

// Theme settings: rewrites Seteos.ini ("Colores:" + theme, "Tipo:" + style)
// when it exists, then Colores.txt with one digit and no line end: "2" for
// theme 0, "1" for theme 1, "0" otherwise. A missing file is skipped; a file
// that cannot be written raises 75.
void Guardar_Seteos(int theme, const QString& style);

// Theme settings as the main window reads them from Seteos.ini: a line
// "Colores:" + theme (a number; what does not read as one is theme 0) and a
// line "Tipo:" + style, names in any case, blanks around the value cut, the
// last line of each kind counting. Each is unset when no line gives it, all
// of them when the file is missing or unreadable.
struct ThemeSettings {
    std::optional<int> theme;
    std::optional<QString> style;
};
ThemeSettings readThemeSettings();

}  // namespace pellavo
