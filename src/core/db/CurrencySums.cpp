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
    Sums(sqltext::Statement& st) : m_st(st), m_pass(st.pass()), m_toks(st.tokens()) {
        m_pass.step(size());
        // The bracket each token stands in (an opening or closing bracket
        // in the one around it): -1 for the statement's own level; and the
        // SELECT each token belongs to (selectOf).
        m_parent.resize(m_toks.size(), -1);
        m_close.resize(m_toks.size(), qsizetype(m_toks.size()));
        m_select.resize(m_toks.size(), -1);
        struct Open {
            qsizetype at;
            qsizetype select;  // the SELECT of the level so far, or the one around it
        };
        std::vector<Open> open;
        qsizetype select = -1;  // of the statement's own level
        for (qsizetype k = 0; k < size(); ++k) {
            m_parent[size_t(k)] = open.empty() ? -1 : open.back().at;
            qsizetype& current = open.empty() ? select : open.back().select;
            if (isWord(k, u"select")) {
                m_select[size_t(k)] = current;
                current = k;
                continue;
            }
            m_select[size_t(k)] = current;
            if (m_toks[size_t(k)].kind == Tok::Open) {
                open.push_back({k, current});
            } else if (m_toks[size_t(k)].kind == Tok::Close && !open.empty()) {
                m_close[size_t(open.back().at)] = k;
                open.pop_back();
                m_parent[size_t(k)] = open.empty() ? -1 : open.back().at;
            }
        }
    }

    void rewrite(const DeclaredTypes& declaredTypes) const {
        // The summed columns, by the SELECT they belong to.
        struct Sum {
            qsizetype at;             // the sum's token
            qsizetype first, past;    // its column's tokens
        };
        std::map<qsizetype, std::vector<Sum>> bySelect;
        for (qsizetype k = 0; k + 1 < size(); ++k) {
            m_pass.step();
            if (!m_toks[size_t(k)].typedWord(u"sum") || m_toks[size_t(k + 1)].kind != Tok::Open) continue;
            if (k > 0 && text(k - 1) == u".") continue;
            const qsizetype close = m_close[size_t(k + 1)];
            if (close >= size() || !isColumn(k + 2, close)) continue;
            const qsizetype select = selectOf(k);
            if (select >= 0) bySelect[select].push_back({k, k + 2, close});
        }
        if (bySelect.empty()) return;

        // The statement's WITH clause, to its first SELECT's gap.
        qsizetype with = -1;
        if (size() > 0 && isWord(0, u"with")) {
            for (qsizetype k = 0; k < size(); k = nextAtLevel(k)) {
                m_pass.step();
                if (isWord(k, u"select")) {
                    with = k;
                    break;
                }
            }
        }
        const qsizetype withSize =
            with < 0 ? 0 : m_toks[0].gapSize + m_st.textSize(0, with) + m_toks[size_t(with)].gapSize;
        // The probes are charged to the statement's pass as what a rewrite
        // writes is, each before it is built: a text whose selects each hold
        // the ones inside them is not prepared again and again without end.
        std::vector<qsizetype> exact;
        for (const auto& [select, sums] : bySelect) {
            const auto [from, to] = fromClause(select);
            if (from < 0) continue;
            qsizetype probeSize = withSize + 7 + 1 + m_st.textSize(from, to);
            for (const Sum& s : sums) probeSize += m_st.textSize(s.first, s.past) + 2;
            m_pass.charge(probeSize - 2);
            m_pass.step(probeSize);
            QString probe;
            probe.reserve(probeSize - 2);
            if (with >= 0) probe += m_st.textBefore(with) + m_toks[size_t(with)].gap();
            probe += QStringLiteral("SELECT ");
            for (size_t i = 0; i < sums.size(); ++i) {
                if (i > 0) probe += QStringLiteral(", ");
                probe += span(sums[i].first, sums[i].past);
            }
            probe += u' ' + span(from, to);
            const QStringList types = declaredTypes(probe);
            if (types.size() != qsizetype(sums.size())) continue;
            for (qsizetype i = 0; i < types.size(); ++i)
                if (types[i].trimmed().compare(QLatin1String("currency"), Qt::CaseInsensitive) == 0)
                    exact.push_back(sums[size_t(i)].at);
        }
        if (exact.empty()) return;
        std::sort(exact.begin(), exact.end());

        sqltext::PlaceEdits edits(m_st);
        for (qsizetype k : exact) edits.edit(beforeToken(k), beforeGap(k + 1)).words(u"currency_sum");
        // Select items that hold one and have no name keep the name they had:
        // their text as typed, written as a quoted name where the edits go.
        for (qsizetype k = 0; k < size(); ++k) {
            m_pass.step();
            if (!isWord(k, u"select")) continue;
            for (const auto& item : selectItems(k)) {
                const qsizetype a = item.first, b = item.second;
                const auto x = std::lower_bound(exact.begin(), exact.end(), a);
                const bool holds = x != exact.end() && *x < b;
                if (!holds || named(a, b)) continue;
                edits.edit(beforeGap(b), beforeGap(b)).words(u" AS ").name(beforeToken(a), beforeGap(b));
            }
        }
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, edits);
        out.finish();
    }

private:
    qsizetype size() const { return qsizetype(m_toks.size()); }
    QStringView text(qsizetype k) const { return m_toks[size_t(k)].text(); }
    bool isWord(qsizetype k, QStringView w) const {
        return m_toks[size_t(k)].kind == Tok::Word && text(k).compare(w, Qt::CaseInsensitive) == 0;
    }
    bool isAnyWord(qsizetype k, std::initializer_list<const char16_t*> words) const {
        for (const char16_t* w : words)
            if (isWord(k, QStringView(w))) return true;
        return false;
    }
    QString span(qsizetype a, qsizetype b) const { return m_st.text(a, b); }

    // Tokens [a, b): a column, names joined by dots.
    bool isColumn(qsizetype a, qsizetype b) const {
        if (b <= a || (b - a) % 2 == 0) return false;
        for (qsizetype k = a; k < b; ++k) {
            const Tok kind = m_toks[size_t(k)].kind;
            if ((k - a) % 2 == 0 ? !(kind == Tok::Word || kind == Tok::Name) : text(k) != u".") return false;
        }
        return !isAnyWord(a, {u"distinct", u"all", u"null"});
    }

    // Where the level inside bracket `level` ends (its closing bracket).
    qsizetype levelEnd(qsizetype level) const { return level < 0 ? size() : m_close[size_t(level)]; }

    // The SELECT token k belongs to: the one before it in its level, or in
    // the level around a bracket holding none (a call's arguments).
    qsizetype selectOf(qsizetype k) const { return m_select[size_t(k)]; }

    // The token after k at k's level: past a whole bracket when k opens one.
    qsizetype nextAtLevel(qsizetype k) const {
        return m_toks[size_t(k)].kind == Tok::Open ? std::min(m_close[size_t(k)], size() - 1) + 1 : k + 1;
    }

    bool endsFrom(qsizetype k) const {
        return m_toks[size_t(k)].kind == Tok::Semicolon ||
               isAnyWord(k, {u"where", u"group", u"having", u"order", u"limit", u"window", u"union", u"except",
                             u"intersect"});
    }

    // The tokens of a SELECT's FROM clause, up to what follows it at its
    // level; from -1 without one.
    std::pair<qsizetype, qsizetype> fromClause(qsizetype select) const {
        const qsizetype level = m_parent[size_t(select)];
        const qsizetype end = levelEnd(level);
        qsizetype from = -1;
        qsizetype k = select + 1;
        for (; k < end; k = nextAtLevel(k)) {
            m_pass.step();
            if (from < 0 && isWord(k, u"from")) from = k;
            else if (k > select + 1 && (endsFrom(k) || isWord(k, u"select"))) break;
        }
        return {from, std::min(k, end)};
    }

    // The items of a SELECT's list, as token ranges.
    std::vector<std::pair<qsizetype, qsizetype>> selectItems(qsizetype select) const {
        std::vector<std::pair<qsizetype, qsizetype>> items;
        const qsizetype level = m_parent[size_t(select)];
        const qsizetype end = levelEnd(level);
        qsizetype k = select + 1;
        while (k < end && isAnyWord(k, {u"distinct", u"all"})) ++k;
        qsizetype start = k;
        for (; k < end; k = nextAtLevel(k)) {
            m_pass.step();
            // A SELECT of the same level begins a list of its own.
            if (isWord(k, u"from") || endsFrom(k) || isWord(k, u"select")) break;
            if (m_toks[size_t(k)].kind == Tok::Comma) {
                if (k > start) items.emplace_back(start, k);
                start = k + 1;
            }
        }
        k = std::min(k, end);
        if (k > start) items.emplace_back(start, k);
        return items;
    }

    // Whether the item [a, b) ends in a name of its own (AS name, or a name
    // right after the expression).
    bool named(qsizetype a, qsizetype b) const {
        if (b - a >= 3 && isWord(b - 2, u"as")) return true;
        if (b - a < 2) return false;
        const Tok last = m_toks[size_t(b - 1)].kind;
        const Tok before = m_toks[size_t(b - 2)].kind;
        const bool term = before == Tok::Word || before == Tok::Name || before == Tok::Number || before == Tok::Text ||
                          before == Tok::Close || before == Tok::Param;
        return term && (last == Tok::Word || last == Tok::Name || last == Tok::Text) && !isWord(b - 1, u"end") &&
               text(b - 2) != u".";
    }

    sqltext::Statement& m_st;
    TextPass& m_pass;
    const std::vector<Token>& m_toks;
    std::vector<qsizetype> m_parent;
    std::vector<qsizetype> m_close;
    std::vector<qsizetype> m_select;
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
