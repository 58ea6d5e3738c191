#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <utility>
#include <vector>

namespace pellavo::db {

// What the connection learned of a statement's text (its date columns, its
// exact sums), kept by that text: at most `mostEntries` texts and `mostBytes` of texts
// and answers, all forgotten at once when the next would pass either.
template <class Key, class Value>
struct KeptByText {
    QHash<Key, Value> entries;
    qint64 held = 0;
    int mostEntries = 256;
    qint64 mostBytes = qint64(16) << 20;

    static qint64 bytesOf(const QString& s) { return qint64(s.size()) * qint64(sizeof(QChar)); }
    static qint64 bytesOf(const QByteArray& b) { return b.size(); }
    static qint64 bytesOf(const std::vector<char>& v) { return qint64(v.size()); }

    bool isEmpty() const { return entries.isEmpty(); }
    void clear() {
        entries.clear();
        held = 0;
    }
    Value& keep(const Key& key, Value value) {
        const qint64 bytes = bytesOf(key) + bytesOf(value);
        if (entries.size() >= mostEntries || held + bytes > mostBytes) clear();
        held += bytes;
        return *entries.insert(key, std::move(value));
    }
};

}  // namespace pellavo::db
