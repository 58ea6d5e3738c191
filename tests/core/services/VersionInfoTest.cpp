/*
 * Feeds GetFileVersionInformation small executables that TinyPe builds in memory and writeFile
 * puts in a temporary folder, and checks the text it returns, "Falso" where there is no version to
 * give. The other tests need no files: they split a 32-bit value into halves, pick a version out
 * of an installer's name and compare versions part by part.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include "TinyPe.h"
#include "core/services/VersionInfo.h"

using namespace pellavo;
using pellavo::test::TinyPe;

namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

}  // namespace

TEST(VersionInfo, FixedRecordGivesFileAndProductVersions) {
    QTemporaryDir dir;
    TinyPe pe;
    const QString path = writeFile(dir, "Dorvane.exe", pe.build());
    EXPECT_EQ(GetFileVersionInformation(path, 0), "1.0.12");  // 1.0.0.12: the build shows only inside the last number
    // The last number joins two 16-bit halves: 196612 is 3 * 65536 + 4, so the version is 2.1.3.4.
    EXPECT_EQ(GetFileVersionInformation(path, 1), "2.1.196612");
    EXPECT_EQ(GetFileVersionInformation(path, 2), "Falso");

    // The low 32 bits print as one number: 2 * 65536 + 12 = 131084.
    pe.fileLS = 0x0002000C;  // 1.0.2.12
    pe.pe32Plus = true;
    EXPECT_EQ(GetFileVersionInformation(writeFile(dir, "b.exe", pe.build()), 0), "1.0.131084");

    // High halves of 32768 and more read unsigned; the low 32 bits signed.
    pe.fileMS = 0xFFFF8000;
    // 0xFFFF is 65535 and 0x8000 is 32768, while 0xFFFFFFFF taken as a signed 32-bit value is -1.
    pe.fileLS = 0xFFFFFFFF;
    EXPECT_EQ(GetFileVersionInformation(writeFile(dir, "c.exe", pe.build()), 0), "65535.32768.-1");
}

TEST(VersionInfo, MissingOrDamagedFilesGiveFalso) {
    QTemporaryDir dir;
    TinyPe pe;
    // Built before withVersion is switched off, because the cut files must come from a program
    // that has a version.
    const QByteArray whole = pe.build();
    pe.withVersion = false;
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty.exe", QByteArray()},
        {"text.exe", QByteArray("MZ this is not a program")},
        {"cut_in_table.exe", whole.left(0x200 + 30)},   // inside the second resource directory
        {"cut_in_block.exe", whole.left(whole.size() - 20)},  // inside the fixed record
        {"no_version.exe", pe.build()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFileVersionInformation(writeFile(dir, c.name, c.bytes), 0), "Falso") << c.name;
    EXPECT_EQ(GetFileVersionInformation(dir.filePath("missing.exe"), 0), "Falso");
}

TEST(VersionInfo, TextoVersionHalvesAreUnsigned) {
    EXPECT_EQ(Texto_Version(0x00030002), "3.2");
    EXPECT_EQ(Texto_Version(0x80000000), "32768.0");
    EXPECT_EQ(Texto_Version(0xFFFFFFFF), "65535.65535");
}

TEST(VersionInfo, InstallerNamesCarryTheirVersionAsListed) {
    // The version keeps its zeros as written ("3.2.06"), but a blank before the extension is
    // dropped.
    const struct {
        const char* name;
        const char* tag;
        std::optional<QString> version;
    } cases[] = {
        {"VL3.2.06.exe", "VL", QStringLiteral("3.2.06")},
        {"VL3.2.6.exe", "VL", QStringLiteral("3.2.6")},
        {"DV1.0.6.exe", "DV", QStringLiteral("1.0.6")},
        {"DV1.0.6.exe", "VL", std::nullopt},          // the other program's
        {"vl3.2.06.EXE", "VL", std::nullopt},         // tag and extension in exact case
        {"VL3.2.06.EXE", "VL", std::nullopt},
        {"VL3.2.06beta.exe", "VL", std::nullopt},     // other letters
        {"VL.exe", "VL", std::nullopt},               // no version
        {"VL3..2.exe", "VL", std::nullopt},
        {"VL3.2.7 .exe", "VL", QStringLiteral("3.2.7")},
        {"notas.txt", "VL", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(installerVersion(c.name, c.tag), c.version) << c.name << " " << c.tag;
}

TEST(VersionInfo, VersionsCompareAsNumericParts) {
    // The dereference needs text that parses; malformed text gives an empty optional, as the last
    // two checks show.
    const auto v = [](const char* t) { return *parseVersion(t); };
    EXPECT_GT(compareVersions(v("3.2.6"), v("3.2.5")), 0);  // not 326 against 3205
    EXPECT_EQ(compareVersions(v("3.2.06"), v("3.2.6")), 0);
    EXPECT_GT(compareVersions(v("1.0.6"), v("1.0.5")), 0);
    EXPECT_LT(compareVersions(v("1.0.5"), v("1.1")), 0);    // 105 would read as newer than 11
    // A part that is not there counts as 0.
    EXPECT_EQ(compareVersions(v("3.2"), v("3.2.0")), 0);
    EXPECT_LT(compareVersions(v("3.2.5"), v("3.10.0")), 0);
    EXPECT_FALSE(parseVersion(""));
    EXPECT_FALSE(parseVersion("3.2.x"));
}
