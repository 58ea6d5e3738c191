// A tiny PE file built byte by byte for the version reader: DOS header, PE
// header with one ".rsrc" section, and a resource tree type 16 / id 1 /
// language 0 holding a VS_VERSIONINFO block with its fixed record.
#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QtEndian>

namespace pellavo::test {

struct TinyPe {
    quint32 fileMS = 0x00010000, fileLS = 0x0000000C;  // 1.0.0.12
    quint32 productMS = 0x00020001, productLS = 0x00030004;
    bool withVersion = true;      // else the resource tree holds an icon (type 3) only
    bool pe32Plus = false;

    static void put16(QByteArray& b, int at, quint16 v) { qToLittleEndian(v, b.data() + at); }
    static void put32(QByteArray& b, int at, quint32 v) { qToLittleEndian(v, b.data() + at); }

    QByteArray build() const {
        constexpr int kPe = 0x40, kRaw = 0x200, kRva = 0x1000;
        const int optSize = pe32Plus ? 240 : 224;
        // Resource section: three directories, a data entry, the block.
        QByteArray rs(88, '\0');
        auto dir = [&](int at, quint32 id, quint32 target) {
            put16(rs, at + 14, 1);
            put32(rs, at + 16, id);
            put32(rs, at + 20, target);
        };
        dir(0, withVersion ? 16 : 3, 0x80000000u | 24);
        dir(24, 1, 0x80000000u | 48);
        dir(48, 0, 72);
        // The block: header, key, padding, fixed record.
        QByteArray block(40 + 52, '\0');
        put16(block, 0, quint16(block.size()));
        put16(block, 2, 52);
        const char key[] = "VS_VERSION_INFO";
        for (int i = 0; i < int(sizeof key); ++i) put16(block, 6 + 2 * i, quint16(key[i]));
        put32(block, 40, 0xFEEF04BD);
        put32(block, 44, 0x00010000);
        put32(block, 48, fileMS);
        put32(block, 52, fileLS);
        put32(block, 56, productMS);
        put32(block, 60, productLS);
        put32(rs, 72, kRva + 88);
        put32(rs, 76, quint32(block.size()));
        rs += block;

        QByteArray f(kRaw, '\0');
        f[0] = 'M';
        f[1] = 'Z';
        put32(f, 0x3C, kPe);
        f.replace(kPe, 4, QByteArray("PE\0\0", 4));
        const int coff = kPe + 4;
        put16(f, coff, pe32Plus ? 0x8664 : 0x14c);
        put16(f, coff + 2, 1);
        put16(f, coff + 16, quint16(optSize));
        const int opt = coff + 20;
        put16(f, opt, pe32Plus ? 0x20b : 0x10b);
        const int countAt = opt + (pe32Plus ? 108 : 92);
        put32(f, countAt, 16);
        put32(f, countAt + 4 + 16, kRva);  // directory 2: resources
        put32(f, countAt + 4 + 20, quint32(rs.size()));
        const int sec = opt + optSize;
        f.replace(sec, 5, QByteArray(".rsrc"));
        put32(f, sec + 8, quint32(rs.size()));
        put32(f, sec + 12, kRva);
        put32(f, sec + 16, quint32(rs.size()));
        put32(f, sec + 20, kRaw);
        return f + rs;
    }
};

}  // namespace pellavo::test
