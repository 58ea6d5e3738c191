/*
 * Runs jrInstalarFuente against temporary folders: it copies a font file into a fonts folder,
 * registers it with Qt and takes it out again. Failures arrive as VbError and are turned into
 * number and description pairs that can be compared directly. The second test is one long sequence
 * on the same installer, so its steps depend on the state left by the earlier ones and cannot be
 * reordered freely.
 */
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontDatabase>
#include <gtest/gtest.h>

#include "core/vb/VbError.h"
#include "printing/FontInstaller.h"

using namespace pellavo;
using namespace pellavo::printing;

namespace {

// A first value of 0 means f ended without a VbError. Other exceptions pass through and fail the
// test.
std::pair<int, QString> errorOfFontInstaller(const std::function<void()>& f) {
    try {
        f();
    } catch (const VbError& e) {
        return {e.number(), e.description()};
    }
    return {0, {}};
}

// The family name inside this file, "DejaVu Sans", is what the install test looks up, so another
// font here needs another name there.
const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace

TEST(FontInstaller, SettersAndMissingData) {
    QTemporaryDir fonts;
    jrInstalarFuente f(fonts.path() + "/");
    EXPECT_EQ(f.DirectorioFuentesSistema(), fonts.path());

    EXPECT_EQ(errorOfFontInstaller([&] { f.Instalar(); }).first, fonterr::NoFileName);  // the name is tested first
    f.setFicheroTTF("  Mia.ttf ");
    EXPECT_EQ(f.FicheroTTF(), "Mia.ttf");
    EXPECT_EQ(errorOfFontInstaller([&] { f.Instalar(); }),
              std::make_pair(fonterr::NoPath,
                             QString("No se ha introducido el path del fichero que contiene la fuente.")));
    f.setPathTTF(" /no/existe ");
    EXPECT_EQ(f.PathTTF(), "/no/existe/");
    EXPECT_EQ(errorOfFontInstaller([&] { f.Instalar(); }),
              std::make_pair(fonterr::FileNotFound, QString("No se ha podido encontrar el fichero /no/existe/Mia.ttf.")));
    // An empty path becomes "/", which counts as a path, so the error is FileNotFound and no
    // longer NoPath.
    f.setPathTTF("");
    EXPECT_EQ(f.PathTTF(), "/");
    EXPECT_EQ(errorOfFontInstaller([&] { f.Instalar(); }).first, fonterr::FileNotFound);

    jrInstalarFuente none(fonts.path());
    EXPECT_EQ(errorOfFontInstaller([&] { none.Desinstalar(false); }).first, fonterr::NoFileName);
    none.setFicheroTTF("Nunca.ttf");
    EXPECT_EQ(errorOfFontInstaller([&] { none.Desinstalar(true); }),
              std::make_pair(fonterr::RemoveFontFailed, QString("No se ha podido desinstalar la fuente Nunca.ttf")));
}

TEST(FontInstaller, InstallCopiesRegistersAndUninstallRemoves) {
    ASSERT_TRUE(QFile::exists(kFont));
    QTemporaryDir source, fonts;
    ASSERT_TRUE(QFile::copy(kFont, source.filePath("Prueba.ttf")));
    const QString installed = fonts.filePath("sub/Prueba.ttf");

    // "sub" does not exist yet; the first Instalar has to create it.
    jrInstalarFuente f(fonts.filePath("sub"));
    f.setPathTTF(source.path());
    f.setFicheroTTF("Prueba.ttf");
    const int before = int(QFontDatabase::families().size());
    f.Instalar();
    EXPECT_TRUE(QFile::exists(installed));
    EXPECT_TRUE(QFontDatabase::families().contains("DejaVu Sans"));
    // Not strictly greater: the family may already be known to the system, and then the count
    // stays the same.
    EXPECT_GE(int(QFontDatabase::families().size()), before);
    f.Instalar();  // again over the installed copy

    f.Desinstalar(true);
    EXPECT_FALSE(QFile::exists(installed));
    EXPECT_EQ(errorOfFontInstaller([&] { f.Desinstalar(true); }).first, fonterr::RemoveFontFailed);

    // A file already gone: the font is still removed and nothing is raised.
    f.Instalar();
    ASSERT_TRUE(QFile::remove(installed));
    EXPECT_EQ(errorOfFontInstaller([&] { f.Desinstalar(true); }).first, 0);

    // Installed in an earlier run: its file is in the folder.
    f.Instalar();
    jrInstalarFuente later(fonts.filePath("sub"));
    later.setFicheroTTF("Prueba.ttf");
    // With false the file stays on disk, which is what lets the second object, which installed
    // nothing itself, remove it afterwards.
    f.Desinstalar(false);
    EXPECT_TRUE(QFile::exists(installed));
    EXPECT_EQ(errorOfFontInstaller([&] { later.Desinstalar(true); }).first, 0);
    EXPECT_FALSE(QFile::exists(installed));

    // A file that is no font.
    QFile bad(source.filePath("Mala.ttf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("no es una fuente");
    bad.close();
    // The source path set earlier still holds, so changing the name is enough.
    f.setFicheroTTF("Mala.ttf");
    EXPECT_EQ(errorOfFontInstaller([&] { f.Instalar(); }),
              std::make_pair(fonterr::AddFontFailed, QString("Error ejecutando AddFontResource.")));
}
