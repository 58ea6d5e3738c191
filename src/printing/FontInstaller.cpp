/*
 * Installs a font by copying its file to the font folder and registering that copy with Qt, which
 * needs a running QGuiApplication. The file name and source path must be set before Instalar,
 * while Desinstalar needs the name alone. The registrations are shared by all installer objects
 * and keyed by target path, so one object can remove what another installed.
 */
#include "printing/FontInstaller.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QStandardPaths>
#include <QtGui/QFontDatabase>

#include "core/vb/VbError.h"

namespace pellavo::printing {

namespace {

// Fonts registered with the running program, by the path of their file.
QHash<QString, int>& registeredFonts() {
    // The value is the id returned by addApplicationFont, which Qt requires to remove the font
    // again.
    static QHash<QString, int> fonts;
    return fonts;
}

// "/home/fonts//" becomes "/home/fonts", while a lone "/" stays. Target paths then have one
// separator before the file name and match as keys.
QString withoutTrailingSeparator(QString path) {
    while (path.size() > 1 && (path.endsWith(u'/') || path.endsWith(u'\\'))) path.chop(1);
    return path;
}

}  // namespace

jrInstalarFuente::jrInstalarFuente(const QString& fontsFolder) {
    QString folder = fontsFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::FontsLocation)
                                           : fontsFolder;
    m_fontsFolder = withoutTrailingSeparator(folder);
    if (m_fontsFolder.isEmpty())
        raise(fonterr::NoFontsFolder, QStringLiteral("No se ha podido determinar el directorio de fuentes del sistema."));
}

void jrInstalarFuente::setPathTTF(const QString& vData) {
    m_path = vData.trimmed();
    if (!m_path.endsWith(u'/') && !m_path.endsWith(u'\\')) m_path += u'/';
}

void jrInstalarFuente::Instalar() {
    if (m_file.isEmpty())
        raise(fonterr::NoFileName, QStringLiteral("No se ha introducido el nombre del fichero que contiene la fuente."));
    if (m_path.isEmpty())
        raise(fonterr::NoPath, QStringLiteral("No se ha introducido el path del fichero que contiene la fuente."));
    const QString source = m_path + m_file;
    if (!QFileInfo(source).isFile())
        raise(fonterr::FileNotFound, QStringLiteral("No se ha podido encontrar el fichero ") + source + QStringLiteral("."));

    const QString target = m_fontsFolder + u'/' + m_file;
    const QFileInfo sourceInfo(source), targetInfo(target);
    // Canonical paths resolve links and "..", so a source that already is the target is
    // recognised. Without this test the removal below would delete the very file to be copied.
    if (!targetInfo.exists() || sourceInfo.canonicalFilePath() != targetInfo.canonicalFilePath()) {
        // The result is not tested here: if the folder cannot be made, the copy fails and raises
        // PathFileAccess.
        QDir().mkpath(m_fontsFolder);
        // QFile::copy does not overwrite, so an existing file has to go first.
        if (targetInfo.exists() && !QFile::remove(target)) raise(err::PermissionDenied);
        if (!QFile::copy(source, target)) raise(err::PathFileAccess);
    }

    QHash<QString, int>& fonts = registeredFonts();
    // Installing again drops the earlier registration, so the font is loaded from the new file and
    // a single id is held per path.
    if (fonts.contains(target)) QFontDatabase::removeApplicationFont(fonts.take(target));
    const int id = QFontDatabase::addApplicationFont(target);
    // Qt returns -1 for a file it cannot load. The copy stays in the folder, but no registration
    // is recorded.
    if (id < 0) raise(fonterr::AddFontFailed, QStringLiteral("Error ejecutando AddFontResource."));
    fonts.insert(target, id);
}

void jrInstalarFuente::Desinstalar(bool BorrarFichero) {
    if (m_file.isEmpty())
        raise(fonterr::NoFileName, QStringLiteral("No se ha introducido el nombre del fichero que contiene la fuente."));
    const QString target = m_fontsFolder + u'/' + m_file;
    QHash<QString, int>& fonts = registeredFonts();
    // Installed in this run: registered; installed before: its file is there.
    bool removed = false;
    // take erases the entry even if Qt then refuses the removal. For an unregistered font, the
    // presence of its file is enough to count as success.
    if (fonts.contains(target))
        removed = QFontDatabase::removeApplicationFont(fonts.take(target));
    else
        removed = QFileInfo(target).isFile();
    if (!removed)
        raise(fonterr::RemoveFontFailed, QStringLiteral("No se ha podido desinstalar la fuente ") + m_file);
    // Comes last, so a font that could not be removed keeps its file.
    if (BorrarFichero) QFile::remove(target);
}

}  // namespace pellavo::printing
