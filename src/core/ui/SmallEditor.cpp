#include "core/ui/SmallEditor.h"

#include <algorithm>

#include "core/db/Connection.h"

namespace pellavo::ui {

QString EditorRow::idText(const QString& newRowText) const { return isNew ? newRowText : QString::number(id); }

void EditorRow::setValue(int i, const QVariant& v) {
    if (i < 0) return;
    while (values.size() <= i) values.append(QVariant());
    values[i] = v;
}

void EditorRows::clear() {
    m_rows.clear();
    m_deleted.clear();
}

EditorRow& EditorRows::addStored(qint64 id, const QVariantList& values) {
    m_rows.push_back({m_nextKey++, false, id, values});
    return m_rows.back();
}

EditorRow& EditorRows::addNew(const QVariantList& values) {
    m_rows.push_back({m_nextKey++, true, 0, values});
    return m_rows.back();
}

bool EditorRows::remove(int key) {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [key](const EditorRow& r) { return r.key == key; });
    if (it == m_rows.end()) return false;
    if (!it->isNew) m_deleted.push_back(it->id);
    m_rows.erase(it);
    return true;
}

EditorRow* EditorRows::find(int key) {
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [key](const EditorRow& r) { return r.key == key; });
    return it == m_rows.end() ? nullptr : &*it;
}

const EditorRow* EditorRows::find(int key) const { return const_cast<EditorRows*>(this)->find(key); }

void EditorRows::save(db::Connection& conn, const EditorWrite& write) {
    // Ids of the new rows stored, by key: given to the rows only once the
    // transaction has committed.
    std::vector<std::pair<int, qint64>> dados;
    db::runTransaction(conn, [&] {
        dados.clear();
        if (write.start) write.start(conn);
        if (write.remove)
            for (qint64 id : m_deleted) write.remove(conn, id);
        for (const EditorRow& r : m_rows) {
            if (!r.isNew) {
                if (write.update) write.update(conn, r);
            } else if (write.insert) {
                if (const std::optional<qint64> id = write.insert(conn, r)) dados.emplace_back(r.key, *id);
            }
        }
        if (write.finish) write.finish(conn);
    });
    for (const auto& [key, id] : dados) {
        if (EditorRow* r = find(key)) {
            r->isNew = false;
            r->id = id;
        }
    }
    m_deleted.clear();
}

}  // namespace pellavo::ui
