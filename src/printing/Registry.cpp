// Layout of a root's file: each key is a settings group named after its
// percent-encoded name, marked by an entry "_k"; its values are entries "v" +
// the encoded value name, holding "sz:" + text or "dword:" + number.
#include "printing/Registry.h"

#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/settings/ProgramDir.h"
#include "core/vb/Format.h"

namespace pellavo::printing {

namespace {

// Written into each new key, because a settings group exists only while it holds an entry. It does
// not start with v, so valueEntries passes over it and no stored value can collide with it.
const QString kMarker = QStringLiteral("_k");
const QString kText = QStringLiteral("sz:");
const QString kNumber = QStringLiteral("dword:");
constexpr int kEnumDataBytes = 500;

// A slash is encoded too, which keeps a name such as "a/b" in one group, stored as "a%2Fb", where
// QSettings would otherwise see two levels. The result is plain ASCII, so Latin-1 loses nothing.
QString encode(const QString& name) {
    return QString::fromLatin1(QUrl::toPercentEncoding(name));
}

QString decode(const QString& stored) {
    return QUrl::fromPercentEncoding(stored.toLatin1());
}

// The root is the empty group and must not add a leading slash: "" and "A" give "A", "A" and "B"
// give "A/B".
QString join(const QString& group, const QString& child) {
    return group.isEmpty() ? child : group + u'/' + child;
}

QString rootName(qint32 root) {
    // The root numbers have their top bit set and are negative as qint32, so the cast is needed to
    // match the unsigned labels. An unknown number gives an empty name, which rootFile turns into
    // an empty path and the operations into a failure.
    switch (static_cast<quint32>(root)) {
    case 0x80000000u:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case 0x80000001u:
        return QStringLiteral("HKEY_CURRENT_USER");
    case 0x80000002u:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case 0x80000003u:
        return QStringLiteral("HKEY_USERS");
    default:
        return {};
    }
}

QStringList pathParts(const QString& keyName) {
    // Empty parts are dropped: "\A\\B\" means the same key as "A\B", and an empty key name gives
    // no parts at all, which stands for the root.
    return keyName.split(u'\\', Qt::SkipEmptyParts);
}

// One root's file, opened for one operation.
class Hive {
public:
    explicit Hive(const QString& file) : m_settings(file, QSettings::IniFormat) {}

    // The stored child group whose name matches, regardless of case.
    std::optional<QString> child(const QString& group, const QString& name) {
        for (const QString& stored : childGroups(group))
            if (decode(stored).compare(name, Qt::CaseInsensitive) == 0) return join(group, stored);
        return std::nullopt;
    }

    // The group of an existing key; the root is "".
    std::optional<QString> find(const QString& keyName) {
        QString group;
        for (const QString& part : pathParts(keyName)) {
            // Each level is searched inside the group found before it, and the result keeps the
            // stored spelling: asking for "software\app" can return "Software/App". One missing
            // level ends the search.
            const std::optional<QString> next = child(group, part);
            if (!next) return std::nullopt;
            group = *next;
        }
        return group;
    }

    QString create(const QString& keyName) {
        QString group;
        for (const QString& part : pathParts(keyName)) {
            // Levels that exist are reused in their stored spelling, so a path differing only in
            // case adds no second key. Only new levels get a marker.
            if (const std::optional<QString> next = child(group, part)) {
                group = *next;
            } else {
                group = join(group, encode(part));
                m_settings.setValue(join(group, kMarker), 1);
            }
        }
        return group;
    }

    QStringList childGroups(const QString& group) {
        // beginGroup and endGroup must stay paired: the other calls pass full paths, and a group
        // left open would be put in front of them.
        m_settings.beginGroup(group);
        QStringList groups = m_settings.childGroups();
        m_settings.endGroup();
        return groups;
    }

    QStringList valueEntries(const QString& group) {
        m_settings.beginGroup(group);
        QStringList keys = m_settings.childKeys();
        m_settings.endGroup();
        keys.removeIf([](const QString& k) { return !k.startsWith(u'v'); });
        return keys;
    }

    // The stored entry of a value, regardless of case.
    std::optional<QString> findValue(const QString& group, const QString& valueName) {
        // The leading v is cut off before decoding. A value with an empty name is stored as plain
        // "v" and is found the same way.
        for (const QString& entry : valueEntries(group))
            if (decode(entry.mid(1)).compare(valueName, Qt::CaseInsensitive) == 0) return join(group, entry);
        return std::nullopt;
    }

    QSettings& settings() { return m_settings; }

private:
    QSettings m_settings;
};

void sortNames(QStringList& names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

qsizetype dataBytes(const QString& stored) {
    // A number counts as 4 bytes, a text as its length in the local 8-bit encoding plus one. With
    // the limit of 500, a text of 499 bytes is still listed and one of 500 is not.
    if (stored.startsWith(kNumber)) return 4;
    if (stored.startsWith(kText)) return stored.mid(kText.size()).toLocal8Bit().size() + 1;
    return stored.size();
}

}  // namespace

cRegistro::cRegistro(const QString& folder) : m_folder(folder) {}

QString cRegistro::rootFile(qint32 lPredefinedKey) const {
    const QString name = rootName(lPredefinedKey);
    if (name.isEmpty()) return {};
    const QString folder = m_folder.isEmpty() ? programDir() : m_folder;
    return folder + QStringLiteral("/Registro ") + name + QStringLiteral(".ini");
}

bool cRegistro::CreateNewKey(qint32 lPredefinedKey, const QString& sNewKeyName) {
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return false;
    Hive hive(file);
    hive.create(sNewKeyName);
    // sync writes the file now, so that status can tell whether the write succeeded.
    hive.settings().sync();
    return hive.settings().status() == QSettings::NoError;
}

bool cRegistro::DeleteKey(qint32 lPredefinedKey, const QString& sKeyName) {
    const QString file = rootFile(lPredefinedKey);
    // The root itself cannot be deleted. Its group is "", and QSettings::remove with an empty name
    // would clear the whole file.
    if (file.isEmpty() || pathParts(sKeyName).isEmpty()) return false;
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    // A key that still has sub-keys is refused, since remove would take the whole branch with it.
    if (!group || !hive.childGroups(*group).isEmpty()) return false;
    hive.settings().remove(*group);
    hive.settings().sync();
    return hive.settings().status() == QSettings::NoError;
}

bool cRegistro::DeleteValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName) {
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return false;
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    if (!group) return false;
    const std::optional<QString> entry = hive.findValue(*group, sValueName);
    if (!entry) return false;
    // Only the value's entry goes; the marker stays, so a created key outlives its last value.
    hive.settings().remove(*entry);
    hive.settings().sync();
    return hive.settings().status() == QSettings::NoError;
}

qint32 cRegistro::EnumKey(qint32 lPredefinedKey, const QString& sKeyName, QStringList& vSubKeys) {
    vSubKeys.clear();
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return -1;
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    if (!group) return -1;
    for (const QString& stored : hive.childGroups(*group)) vSubKeys.append(decode(stored));
    sortNames(vSubKeys);
    return qint32(vSubKeys.size());
}

qint32 cRegistro::EnumValue(qint32 lPredefinedKey, const QString& sKeyName, QStringList& vValues) {
    vValues.clear();
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return -1;
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    if (!group) return -1;
    QStringList entries = hive.valueEntries(*group);
    // Sorted by decoded name, because percent signs in the stored form would put names with
    // encoded characters out of order.
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        return decode(a.mid(1)).compare(decode(b.mid(1)), Qt::CaseInsensitive) < 0;
    });
    qint32 result = qint32(entries.size());
    for (const QString& entry : entries) {
        // A value whose data does not fit the read buffer is not listed.
        if (dataBytes(hive.settings().value(join(*group, entry)).toString()) > kEnumDataBytes) {
            // The oversized value keeps its place as an empty string and the loop goes on: a, an
            // oversized b and c give "a", "", "c" and a result of -1. The list can therefore be
            // filled although the result is -1.
            result = -1;
            vValues.append(QString());
        } else {
            vValues.append(decode(entry.mid(1)));
        }
    }
    return result;
}

bool cRegistro::SetValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName,
                         const QVariant& vValueSetting, qint32 lValueType) {
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return false;
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    if (!group) return false;
    QString stored;
    try {
        if (lValueType == 1)
            stored = kText + CStr(vValueSetting);
        else if (lValueType == 4)
            stored = kNumber + QString::number(CLng(vValueSetting));
        else
            return true;
    } catch (const std::exception&) {
        // A setting that cannot be converted to the requested kind ends here, before anything is
        // written.
        return false;
    }
    // An existing entry is overwritten under its stored spelling, whatever kind it held; a new
    // name in another case would leave two entries for one value.
    const std::optional<QString> existing = hive.findValue(*group, sValueName);
    hive.settings().setValue(existing ? *existing : join(*group, u'v' + encode(sValueName)), stored);
    hive.settings().sync();
    return hive.settings().status() == QSettings::NoError;
}

QVariant cRegistro::QueryValue(qint32 lPredefinedKey, const QString& sKeyName, const QString& sValueName) {
    const QString file = rootFile(lPredefinedKey);
    if (file.isEmpty()) return {};
    Hive hive(file);
    const std::optional<QString> group = hive.find(sKeyName);
    if (!group) return {};
    const std::optional<QString> entry = hive.findValue(*group, sValueName);
    if (!entry) return {};
    const QString stored = hive.settings().value(*entry).toString();
    // The prefix alone decides the kind, so a text that reads "dword:5" is stored as "sz:dword:5"
    // and comes back as text.
    if (stored.startsWith(kText)) return stored.mid(kText.size());
    if (stored.startsWith(kNumber)) {
        bool ok = false;
        const qint32 n = stored.mid(kNumber.size()).toInt(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    return {};
}

}  // namespace pellavo::printing
