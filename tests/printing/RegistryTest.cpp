/*
 * Checks cRegistro, a registry kept in files with one file per root. The long test builds up keys
 * and values, reads and lists them, then deletes them step by step, so its expected counts depend
 * on the order of the calls. Failures come back as false, an invalid QVariant or -1, depending on
 * the call. The second test covers a value too long to list.
 */
#include <QtCore/QFile>
#include <gtest/gtest.h>

#include "printing/Registry.h"
#include "TestSupport.h"

using namespace pellavo;
using namespace pellavo::printing;

TEST(Registry, CreateWriteReadEnumerateDeleteRoundTrip) {
    // The files land in this temporary folder, so it is set up before the registry object and
    // outlives it.
    pellavo::test::ProgramDir dir;
    cRegistro reg;
    const qint32 hkcu = reg.HKEY_CURRENT_USER();
    // The root does not fit a signed 32-bit number as it stands; the cast makes it -2147483647.
    EXPECT_EQ(hkcu, static_cast<qint32>(0x80000001u));

    EXPECT_TRUE(reg.CreateNewKey(hkcu, "Software\\Velnor\\Opciones"));
    EXPECT_TRUE(reg.CreateNewKey(hkcu, "Software\\Velnor\\Impresion"));
    EXPECT_TRUE(reg.CreateNewKey(hkcu, "software\\VELNOR\\Opciones"));  // opens the existing key
    EXPECT_TRUE(QFile::exists(reg.rootFile(hkcu)));

    // The backslash, comma, equals sign and ñ must all survive being written to a file and read
    // back.
    EXPECT_TRUE(reg.SetValue(hkcu, "Software\\Velnor\\Opciones", "Ruta", "C:\\Datos, copia = 2/3 ñ", 1));
    EXPECT_TRUE(reg.SetValue(hkcu, "Software\\Velnor\\Opciones", "Veces", 42, 4));
    EXPECT_TRUE(reg.SetValue(hkcu, "Software\\Velnor\\Opciones", "Crudo", QByteArray("\x01\x02"), 3));
    EXPECT_FALSE(reg.SetValue(hkcu, "Software\\Velnor\\NoExiste", "Ruta", "x", 1));
    // Text that is no number is refused for kind 4, and the 42 stored before stays, as the read
    // below shows.
    EXPECT_FALSE(reg.SetValue(hkcu, "Software\\Velnor\\Opciones", "Veces", "muchas", 4));

    const QVariant text = reg.QueryValue(hkcu, "Software\\Velnor\\Opciones", "ruta");
    EXPECT_EQ(text.typeId(), QMetaType::QString);
    EXPECT_EQ(text.toString(), "C:\\Datos, copia = 2/3 ñ");
    const QVariant number = reg.QueryValue(hkcu, "SOFTWARE\\velnor\\opciones", "Veces");
    EXPECT_EQ(number.typeId(), QMetaType::Int);
    EXPECT_EQ(number.toInt(), 42);
    EXPECT_FALSE(reg.QueryValue(hkcu, "Software\\Velnor\\Opciones", "Crudo").isValid());  // kind 3 writes nothing
    EXPECT_FALSE(reg.QueryValue(hkcu, "Software\\Velnor\\Opciones", "Falta").isValid());
    EXPECT_FALSE(reg.QueryValue(hkcu, "Software\\Nada", "Ruta").isValid());

    QStringList names;
    EXPECT_EQ(reg.EnumKey(hkcu, "", names), 1);  // the root itself
    EXPECT_EQ(names, QStringList{"Software"});
    // The return value is the number of names, and the list is refilled on each call. Impresion
    // comes first although it was created second.
    EXPECT_EQ(reg.EnumKey(hkcu, "Software\\Velnor", names), 2);
    EXPECT_EQ(names, (QStringList{"Impresion", "Opciones"}));
    EXPECT_EQ(reg.EnumKey(hkcu, "Software\\Velnor\\Opciones", names), 0);
    EXPECT_TRUE(names.isEmpty());
    // -1 means the key does not exist, unlike 0 for a key without sub-keys.
    EXPECT_EQ(reg.EnumKey(hkcu, "Software\\Falta", names), -1);
    EXPECT_EQ(reg.EnumValue(hkcu, "Software\\Velnor\\Opciones", names), 2);
    EXPECT_EQ(names, (QStringList{"Ruta", "Veces"}));

    // A key with sub-keys is refused; leaves go.
    EXPECT_FALSE(reg.DeleteKey(hkcu, "Software\\Velnor"));
    EXPECT_TRUE(reg.DeleteValue(hkcu, "Software\\Velnor\\Opciones", "VECES"));
    // Names ignore case, so the delete of "VECES" already took this value away.
    EXPECT_FALSE(reg.DeleteValue(hkcu, "Software\\Velnor\\Opciones", "Veces"));
    EXPECT_EQ(reg.EnumValue(hkcu, "Software\\Velnor\\Opciones", names), 1);
    EXPECT_TRUE(reg.DeleteKey(hkcu, "Software\\Velnor\\Opciones"));
    EXPECT_FALSE(reg.DeleteKey(hkcu, "Software\\Velnor\\Opciones"));
    EXPECT_EQ(reg.EnumKey(hkcu, "Software\\Velnor", names), 1);
    EXPECT_EQ(names, QStringList{"Impresion"});

    // Each root is its own file; an unknown root fails everything.
    EXPECT_EQ(reg.EnumKey(reg.HKEY_LOCAL_MACHINE(), "Software", names), -1);
    EXPECT_NE(reg.rootFile(reg.HKEY_LOCAL_MACHINE()), reg.rootFile(hkcu));
    EXPECT_FALSE(reg.CreateNewKey(12345, "Software"));
    EXPECT_EQ(reg.EnumKey(12345, "", names), -1);
    EXPECT_FALSE(reg.QueryValue(12345, "Software", "Ruta").isValid());

    // A fresh object on the same folder reads what was written.
    cRegistro again(dir.path());
    EXPECT_EQ(again.EnumKey(hkcu, "Software\\Velnor", names), 1);
}

TEST(Registry, ValuesTooLongToListAreLeftOut) {
    pellavo::test::ProgramDir dir;
    cRegistro reg;
    const qint32 hku = reg.HKEY_USERS();
    ASSERT_TRUE(reg.CreateNewKey(hku, "Largo"));
    ASSERT_TRUE(reg.SetValue(hku, "Largo", "corto", "abc", 1));
    ASSERT_TRUE(reg.SetValue(hku, "Largo", "largo", QString(600, u'x'), 1));
    QStringList names;
    // The 600-character value turns the result into -1 and leaves an empty name in its place, yet
    // QueryValue below still returns it whole.
    EXPECT_EQ(reg.EnumValue(hku, "Largo", names), -1);
    EXPECT_EQ(names, (QStringList{"corto", ""}));
    EXPECT_EQ(reg.QueryValue(hku, "Largo", "largo").toString().size(), 600);
}
