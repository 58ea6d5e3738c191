#include "core/db/CurrencySums.h"

#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"

#include <algorithm>
#include <map>
#include <vector>

namespace pellavo::db {

namespace {

using sqltext::beforeGap;
using sqltext::beforeToken;
using sqltext::Tok;
using sqltext::Token;

class Sums {
public:
    explicit Sums(sqltext::Statement& st)
        : m_st(st), m_pass(st.pass()), m_toks(st.tokens()), m_brackets(sqltext::brackets(m_toks)),
          m_map(sqltext::selectMap(m_toks, m_pass)) {
        m_pass.step(size());
    }

    void rewrite(const DeclaredTypes& declaredTypes) const {
        // The summed columns, by the SELECT they belong to.
        std::map<int, std::vector<std::pair<qsizetype, QString>>> bySelect;  // select -> (sum token, column)
        for (qsizetype k = 0; k + 1 < size(); ++k) {
            if (!m_toks[size_t(k)].typedWord(u"sum") || m_toks[size_t(k + 1)].kind != Tok::Open) continue;
            if (k > 0 && text(k - 1) == u".") continue;
            const qsizetype close = m_brackets.closing[size_t(k + 1)];
            if (close < 0 || !isColumn(k + 2, close)) continue;
            const int select = m_map.of[size_t(k)];
            if (select >= 0) bySelect[select].emplace_back(k, span(k + 2, close));
        }
        if (bySelect.empty()) return;

        QString with;
        if (size() > 0 && isWord(0, u"with")) {
            for (const sqltext::SelectMap::Select& q : m_map.selects)
                if (q.level == 0) {
                    with = m_st.textBefore(q.select) + m_toks[size_t(q.select)].gap();
                    break;
                }
        }
        // The probes are charged to the statement's pass as what a rewrite
        // writes is: a text whose selects each hold the ones inside them is
        // not prepared again and again without end.
        std::vector<qsizetype> exact;
        for (const auto& [select, sums] : bySelect) {
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(select)];
            if (q.from < 0) continue;
            const QString from = span(q.from, q.fromEnd);
            QStringList columns;
            for (const auto& s : sums) columns << s.second;
            const QString probe = with + QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + u' ' + from;
            m_pass.charge(probe.size());
            m_pass.step(probe.size());
            const QStringList types = declaredTypes(probe);
            if (types.size() != columns.size()) continue;
            for (qsizetype i = 0; i < types.size(); ++i)
                if (types[i].trimmed().compare(QLatin1String("currency"), Qt::CaseInsensitive) == 0)
                    exact.push_back(sums[size_t(i)].first);
        }
        if (exact.empty()) return;
        std::sort(exact.begin(), exact.end());

        std::vector<sqltext::PlaceEdit> edits;
        for (qsizetype k : exact) edits.push_back({beforeToken(k), beforeGap(k + 1), QStringLiteral("currency_sum")});
        // Select items that hold one and have no name keep the name they had.
        for (const sqltext::SelectMap::Select& q : m_map.selects) {
            m_pass.step(qsizetype(q.items.size()));
            for (const sqltext::SelectMap::Item& item : q.items) {
                const qsizetype a = item.first, b = item.last;
                const auto x = std::lower_bound(exact.begin(), exact.end(), a);
                const bool holds = x != exact.end() && *x < b;
                if (!holds || item.name >= 0) continue;
                // The names of items holding others are written again at each
                // level: charged as they are written.
                const QString name = span(a, b).replace(QLatin1Char('"'), QLatin1String("\"\""));
                edits.push_back({beforeGap(b), beforeGap(b), QStringLiteral(" AS \"%1\"").arg(name)});
            }
        }
        std::stable_sort(edits.begin(), edits.end(),
                         [](const sqltext::PlaceEdit& x, const sqltext::PlaceEdit& y) { return x.from < y.from; });
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, m_st, edits, 0, beforeGap(size()) + 1);
        out.finish();
    }

private:
    qsizetype size() const { return qsizetype(m_toks.size()); }
    QStringView text(qsizetype k) const { return m_toks[size_t(k)].text(); }
    bool isWord(qsizetype k, QStringView w) const { return m_toks[size_t(k)].isWord(w); }
    QString span(qsizetype a, qsizetype b) const { return m_st.text(a, b); }

    // Tokens [a, b): a column, names joined by dots.
    bool isColumn(qsizetype a, qsizetype b) const {
        if (b <= a || (b - a) % 2 == 0) return false;
        for (qsizetype k = a; k < b; ++k) {
            const Tok kind = m_toks[size_t(k)].kind;
            if ((k - a) % 2 == 0 ? !(kind == Tok::Word || kind == Tok::Name) : text(k) != u".") return false;
        }
        return !(isWord(a, u"distinct") || isWord(a, u"all") || isWord(a, u"null"));
    }

    sqltext::Statement& m_st;
    TextPass& m_pass;
    const std::vector<Token>& m_toks;
    sqltext::Brackets m_brackets;
    sqltext::SelectMap m_map;
};

}  // namespace

QString exactCurrencySums(const QString& sql, const DeclaredTypes& declaredTypes) {
    TextPass pass(sql.size());
    sqltext::Statement st(sql, false, pass);
    exactCurrencySums(st, declaredTypes);
    return st.text();
}

void exactCurrencySums(sqltext::Statement& st, const DeclaredTypes& declaredTypes) {
    // A text or name left open runs to the end: what would be written after
    // it would be read as part of it.
    if (sqltext::leftOpen(st.tokens(), st.backslash())) return;
    if (std::none_of(st.tokens().begin(), st.tokens().end(), [](const Token& t) { return t.typedWord(u"sum"); }))
        return;
    Sums(st).rewrite(declaredTypes);
}

}  // namespace pellavo::db
