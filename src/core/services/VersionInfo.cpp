/*
 * Reads the version out of a Windows executable by walking its headers and resource tree as plain
 * bytes, so no Windows call is needed. GetFileVersionInformation maps the file, readFixedInfo
 * follows the offsets through Bytes, and the numbers found become text. Separately,
 * installerVersion extracts a version from a file name, and parseVersion turns such text into
 * numbers that compareVersions can order.
 */
#include "core/services/VersionInfo.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace pellavo {

namespace {

// Bounds-checked little-endian reads over the mapped file.
class Bytes {
public:
    Bytes(const uchar* data, qint64 size) : m_data(data), m_size(size) {}
    bool has(qint64 offset, qint64 length) const {
        // The length is compared with what remains, since offset + length could overflow. With
        // size 100, offset 98 and length 4, only 2 bytes remain and the answer is false.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    std::optional<quint16> u16(qint64 offset) const {
        if (!has(offset, 2)) return std::nullopt;
        return static_cast<quint16>(m_data[offset] | (m_data[offset + 1] << 8));
    }
    std::optional<quint32> u32(qint64 offset) const {
        if (!has(offset, 4)) return std::nullopt;
        // Each byte is widened to unsigned before shifting, because a high byte moved up 24 places
        // could reach the sign bit of an int.
        return static_cast<quint32>(m_data[offset]) | (static_cast<quint32>(m_data[offset + 1]) << 8) |
               (static_cast<quint32>(m_data[offset + 2]) << 16) | (static_cast<quint32>(m_data[offset + 3]) << 24);
    }

private:
    const uchar* m_data;
    qint64 m_size;
};

constexpr quint32 kResourceVersion = 16;  // RT_VERSION
constexpr quint32 kFixedSignature = 0xFEEF04BD;
constexpr int kFixedSize = 52;

struct Section {
    quint32 virtualAddress, virtualSize, rawSize, rawPointer;
};

struct FixedInfo {
    quint32 fileMS, fileLS, productMS, productLS;
};

// Turns an address in the loaded image into a position in the file. With a section at 0x1000, raw
// size 0x200 and raw pointer 0x400, the address 0x1010 gives 0x410.
std::optional<qint64> rvaToOffset(const QList<Section>& sections, quint32 rva) {
    for (const Section& s : sections) {
        const quint32 span = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            const quint32 delta = rva - s.virtualAddress;
            // The section may be larger in memory than on disk; an address in that extra part has
            // no bytes in the file.
            if (delta >= s.rawSize) return std::nullopt;
            return static_cast<qint64>(s.rawPointer) + delta;
        }
    }
    return std::nullopt;
}

// The first entry of a resource directory with that id (any entry when id
// is 0), as its offset field; nullopt when there is none or it is cut.
std::optional<quint32> directoryEntry(const Bytes& b, qint64 directory, quint32 id) {
    const auto named = b.u16(directory + 12);
    const auto ids = b.u16(directory + 14);
    if (!named || !ids) return std::nullopt;
    const int count = *named + *ids;
    for (int i = 0; i < count; ++i) {
        // The directory header takes 16 bytes and each entry 8: the name or id, then the offset.
        const qint64 entry = directory + 16 + 8LL * i;
        const auto name = b.u32(entry);
        const auto offset = b.u32(entry + 4);
        if (!name || !offset) return std::nullopt;
        // The high bit of the first field marks an entry with a name instead of an id, so such an
        // entry can match only when id is 0.
        if (id == 0 || (!(*name & 0x80000000u) && *name == id)) return *offset;
    }
    return std::nullopt;
}

// Every offset comes from the file itself, so each read is checked before its value is used, and a
// cut or unexpected structure ends in nullopt.
std::optional<FixedInfo> readFixedInfo(const Bytes& b) {
    // An empty optional differs from any value, so a file too short for these two bytes leaves
    // here as well.
    if (b.u16(0) != quint16(0x5A4D)) return std::nullopt;  // "MZ"
    const auto peOffset = b.u32(0x3C);
    if (!peOffset || b.u32(*peOffset) != quint32(0x00004550)) return std::nullopt;  // "PE\0\0"
    const qint64 coff = *peOffset + 4;
    const auto sectionCount = b.u16(coff + 2);
    const auto optionalSize = b.u16(coff + 16);
    if (!sectionCount || !optionalSize) return std::nullopt;
    const qint64 opt = coff + 20;
    const auto magic = b.u16(opt);
    if (!magic) return std::nullopt;
    // The directory count sits 92 bytes into a 32-bit optional header and 108 into a 64-bit one,
    // where some fields are wider.
    qint64 countAt = 0;
    if (*magic == 0x10b) countAt = 92;
    else if (*magic == 0x20b) countAt = 108;
    else return std::nullopt;
    const auto dirCount = b.u32(opt + countAt);
    // Resources are the third directory, so at least three 8-byte entries must be declared and fit
    // in the optional header.
    if (!dirCount || *dirCount < 3 || countAt + 4 + 3 * 8 > *optionalSize) return std::nullopt;
    const auto resourceRva = b.u32(opt + countAt + 4 + 2 * 8);
    if (!resourceRva || *resourceRva == 0) return std::nullopt;

    QList<Section> sections;
    // The section table starts where the optional header ends by its declared size, and each of
    // its rows takes 40 bytes.
    const qint64 table = opt + *optionalSize;
    for (int i = 0; i < *sectionCount; ++i) {
        const qint64 s = table + 40LL * i;
        const auto vsize = b.u32(s + 8), va = b.u32(s + 12), rsize = b.u32(s + 16), raw = b.u32(s + 20);
        if (!vsize || !va || !rsize || !raw) return std::nullopt;
        sections.append({*va, *vsize, *rsize, *raw});
    }
    const auto root = rvaToOffset(sections, *resourceRva);
    if (!root) return std::nullopt;

    // Type, then name: directories; then the language's leaf.
    qint64 at = *root;
    for (quint32 id : {kResourceVersion, 0u}) {
        const auto entry = directoryEntry(b, at, id);
        if (!entry || !(*entry & 0x80000000u)) return std::nullopt;
        // Offsets in the tree count from its root, not from the directory that holds them; the
        // high bit only says that the target is another directory.
        at = *root + (*entry & 0x7FFFFFFFu);
    }
    const auto leaf = directoryEntry(b, at, 0);
    if (!leaf || (*leaf & 0x80000000u)) return std::nullopt;
    const qint64 dataEntry = *root + *leaf;
    // Unlike the tree's offsets, this is an image address and has to go through the section table
    // again.
    const auto dataRva = b.u32(dataEntry);
    const auto dataSize = b.u32(dataEntry + 4);
    if (!dataRva || !dataSize) return std::nullopt;
    const auto data = rvaToOffset(sections, *dataRva);
    if (!data || !b.has(*data, *dataSize)) return std::nullopt;

    // VS_VERSIONINFO: length, value length, type, "VS_VERSION_INFO" in
    // UTF-16 with its NUL, padding to 32 bits, then the fixed record.
    const auto valueLength = b.u16(*data + 2);
    if (!valueLength || *valueLength < kFixedSize) return std::nullopt;
    static const char key[] = "VS_VERSION_INFO";
    // The size of key includes its NUL, so the terminator is compared too.
    for (int i = 0; i < int(sizeof key); ++i)
        if (b.u16(*data + 6 + 2 * i) != quint16(static_cast<uchar>(key[i]))) return std::nullopt;
    qint64 fixed = *data + 6 + 2 * qint64(sizeof key);
    // The padding is counted from the start of the block: 6 + 2 * 16 = 38 bytes, rounded up to 40.
    fixed = (fixed - *data + 3) / 4 * 4 + *data;
    if (fixed + kFixedSize > *data + *dataSize) return std::nullopt;
    if (b.u32(fixed) != kFixedSignature) return std::nullopt;
    // The checks on the block and on the record's 52 bytes guarantee that these four reads have a
    // value.
    return FixedInfo{*b.u32(fixed + 8), *b.u32(fixed + 12), *b.u32(fixed + 16), *b.u32(fixed + 20)};
}

}  // namespace

QString Texto_Version(quint32 word) {
    return QString::number(word >> 16) + u'.' + QString::number(word & 0xFFFFu);
}

QString GetFileVersionInformation(const QString& path, qint32 kind) {
    if (kind != 0 && kind != 1) return kSinVersion;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return kSinVersion;
    const uchar* mapped = file.map(0, file.size());
    // Declared outside the branch because mapped may point into it until readFixedInfo has
    // returned.
    QByteArray copy;
    if (!mapped) {
        copy = file.readAll();
        mapped = reinterpret_cast<const uchar*>(copy.constData());
    }
    const std::optional<FixedInfo> info = readFixedInfo(Bytes(mapped, copy.isEmpty() ? file.size() : copy.size()));
    if (!info) return kSinVersion;
    const quint32 ms = kind == 0 ? info->fileMS : info->productMS;
    const quint32 ls = kind == 0 ? info->fileLS : info->productLS;
    // The low word is printed whole, not split in halves: 0x0003000C gives 196620.
    return Texto_Version(ms) + u'.' + QString::number(static_cast<qint32>(ls));
}

std::optional<QList<qint64>> parseVersion(const QString& text) {
    // Nine digits at most per part keep every number well within qint64, so the conversion below
    // cannot fail.
    static const QRegularExpression form(QStringLiteral("^\\d{1,9}(\\.\\d{1,9})*$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch()) return std::nullopt;
    QList<qint64> parts;
    for (const QString& p : t.split(u'.')) parts.append(p.toLongLong());
    return parts;
}

// Parts compare as numbers, not as text: 1.10 is above 1.9, and 1.2 equals 1.2.0.
int compareVersions(const QList<qint64>& a, const QList<qint64>& b) {
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? a[i] : 0;
        const qint64 y = i < b.size() ? b[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<QString> installerVersion(const QString& name, const QString& tag) {
    // An empty tag is refused first, since every name contains the empty text.
    if (tag.isEmpty() || !name.contains(QLatin1String(".exe")) || !name.contains(tag)) return std::nullopt;
    QString rest = name;
    rest.remove(QStringLiteral(".exe"));
    rest.remove(tag);
    rest = rest.trimmed();
    // Parsing serves only as a check; the text itself is returned, so "3.2.06" keeps its zero.
    if (!parseVersion(rest)) return std::nullopt;
    return rest;
}

}  // namespace pellavo
