// Registry access: keys below four roots, each key holding named values of
// two kinds, text (1) and 32-bit number (4). Each root is kept in a settings
// file of its own in the program folder. Key paths are backslash-separated
// and compared without regard to case. Nothing is raised: failures come
// back as False, -1 or an empty value.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>

namespace pellavo::printing {

class cRegistro {
public:
    // folder empty: the program folder.
    explicit cRegistro(const QString& folder = {});

    bool DeleteKey(qint32 lPredefinedKey, const QString& sKeyName);
    bool DeleteValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName);
    // Direct sub-keys (EnumKey) or value names (EnumValue) of a key; an empty
    // key name is the root itself. Returns their count, -1 on failure.
    qint32 EnumKey(qint32 lPredefinedKey, const QString& sKeyName, QStringList& vSubKeys);
    qint32 EnumValue(qint32 lPredefinedKey, const QString& sKeyName, QStringList& vValues);
    // Kind 1 text, 4 number; any other kind writes nothing and returns True.
    bool SetValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName,
                  const QVariant& vValueSetting, qint32 lValueType);
    // A QString, a qint32, or an empty QVariant.
    QVariant QueryValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName);
    // Creates the key and the keys above it, or opens it when it exists.
    bool CreateNewKey(qint32 lPredefinedKey, const QString& sNewKeyName);

    qint32 HKEY_USERS() const { return static_cast<qint32>(0x80000003u); }
    qint32 HKEY_LOCAL_MACHINE() const { return static_cast<qint32>(0x80000002u); }
    qint32 HKEY_CURRENT_USER() const { return static_cast<qint32>(0x80000001u); }
    qint32 HKEY_CLASSES_ROOT() const { return static_cast<qint32>(0x80000000u); }

    // The settings file that holds a root, empty for an unknown root.
    QString rootFile(qint32 lPredefinedKey) const;

private:
    QString m_folder;
};

}  // namespace pellavo::printing
