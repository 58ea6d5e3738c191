/*
 * Puts errno values into Spanish for messages and names the owner of a file. The words tell what
 * went wrong and the advice what the user can do about it, both from the same code. Neither reads
 * errno itself, so the caller must keep the value before another call changes it.
 */
#include "core/settings/SystemErrors.h"

#include <QtCore/QFile>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pellavo {

// Gives a fragment without capital or full stop, to stand inside a longer sentence. An unlisted
// code keeps its number: 9999 reads "error 9999 del sistema".
QString systemErrorWords(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("el disco está lleno");
    case EFBIG: return QStringLiteral("el archivo llegó al tamaño máximo que admite el disco");
    case EACCES:
    case EPERM: return QStringLiteral("no hay permiso");
    case EROFS: return QStringLiteral("está en una unidad de sólo lectura");
    case ENOENT: return QStringLiteral("no existe");
    case ENOTDIR: return QStringLiteral("una parte de la ruta no es una carpeta");
    case EISDIR: return QStringLiteral("es una carpeta, no un archivo");
    case EEXIST: return QStringLiteral("ya existe un archivo con ese nombre");
    case ENAMETOOLONG: return QStringLiteral("el nombre o la ruta son demasiado largos");
    case ELOOP: return QStringLiteral("la ruta pasa por demasiados enlaces");
    case EXDEV: return QStringLiteral("está en otro disco");
    case EBUSY:
    case ETXTBSY: return QStringLiteral("otro programa lo está usando");
    case EMFILE:
    case ENFILE: return QStringLiteral("hay demasiados archivos abiertos");
    case ENOMEM: return QStringLiteral("no hay memoria suficiente");
    case EIO: return QStringLiteral("falló la lectura o la escritura del disco");
    default: return QStringLiteral("error %1 del sistema").arg(code);
    }
}

// EFBIG is kept apart from a full disk because freeing space does not raise a file size limit.
QString systemErrorAdvice(int code) {
    switch (code) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("Libere espacio en el disco y vuelva a intentarlo.");
    case EFBIG: return QStringLiteral("Elija una carpeta en otro disco y vuelva a intentarlo.");
    case EACCES:
    case EPERM: return QStringLiteral("Pida permiso de escritura sobre la carpeta y vuelva a intentarlo.");
    case EROFS: return QStringLiteral("Elija otra carpeta y vuelva a intentarlo.");
    default:
        return QStringLiteral("Revise el disco (o la red, si es una carpeta compartida) y vuelva a intentarlo.");
    }
}

// lstat looks at a link itself, so its own owner is named, not that of its target. Empty when the
// path cannot be looked at.
QString fileOwnerName(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return {};
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when no user has the number, leaving found null; the owner then
    // reads as "número 1005", say.
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QStringLiteral("número %1").arg(st.st_uid);
}

}  // namespace pellavo
