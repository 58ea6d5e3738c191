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
        struct Sum {
            qsizetype at;             // the sum's token
            qsizetype first, past;    // its column's tokens
        };
        std::map<int, std::vector<Sum>> bySelect;
        for (qsizetype k = 0; k + 1 < size(); ++k) {
            m_pass.step();
            if (!m_toks[size_t(k)].typedWord(u"sum") || m_toks[size_t(k + 1)].kind != Tok::Open) continue;
            if (k > 0 && text(k - 1) == u".") continue;
            const qsizetype close = m_brackets.closing[size_t(k + 1)];
            if (close < 0) continue;
            const auto [first, past] = innerColumn(k + 2, close);
            if (!isColumn(first, past)) continue;
            const int select = m_map.of[size_t(k)];
            if (select >= 0) bySelect[select].push_back({k, first, past});
        }
        if (bySelect.empty()) return;

        // The statement's WITH clause, to its first SELECT's gap.
        qsizetype with = -1;
        if (size() > 0 && isWord(0, u"with")) {
            for (const sqltext::SelectMap::Select& q : m_map.selects) {
                m_pass.step();
                if (q.level == 0) {
                    with = q.select;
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
            const sqltext::SelectMap::Select& q = m_map.selects[size_t(select)];
            if (q.from < 0) continue;
            const qsizetype from = q.from, to = q.fromEnd;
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
        for (const sqltext::SelectMap::Select& q : m_map.selects) {
            m_pass.step(qsizetype(q.items.size()));
            for (const sqltext::SelectMap::Item& item : q.items) {
                const qsizetype a = item.first, b = item.last;
                const auto x = std::lower_bound(exact.begin(), exact.end(), a);
                const bool holds = x != exact.end() && *x < b;
                if (!holds || item.name >= 0) continue;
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
    bool isWord(qsizetype k, QStringView w) const { return m_toks[size_t(k)].isWord(w); }
    QString span(qsizetype a, qsizetype b) const { return m_st.text(a, b); }

    // Tokens [a, b) without what keeps a Currency exact around a column:
    // brackets, a sign, CCur — (total), +total, -total, CCur(total).
    std::pair<qsizetype, qsizetype> innerColumn(qsizetype a, qsizetype b) const {
        for (;;) {
            m_pass.step();
            if (b - a >= 2 && m_toks[size_t(a)].kind == Tok::Open && m_brackets.closing[size_t(a)] == b - 1) {
                ++a;
                --b;
            } else if (b - a >= 2 && m_toks[size_t(a)].kind == Tok::Other && (text(a) == u"+" || text(a) == u"-")) {
                ++a;
            } else if (b - a >= 4 && m_toks[size_t(a)].typedWord(u"ccur") && (a == 0 || text(a - 1) != u".") &&
                       m_toks[size_t(a + 1)].kind == Tok::Open && m_brackets.closing[size_t(a + 1)] == b - 1) {
                a += 2;
                --b;
            } else {
                return {a, b};
            }
        }
    }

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

QString exactCurrencySums(const QString& sql, const DeclaredTypes& declaredTypes, const TextLimits& limits) {
    TextPass pass(sql.size(), limits);
    sqltext::Statement st(sql, false, pass);
    exactCurrencySums(st, declaredTypes);
    return st.text();
}

void exactCurrencySums(sqltext::Statement& st, const DeclaredTypes& declaredTypes) {
    // A text or name left open runs to the end: what would be written after
    // it would be read as part of it.
    if (sqltext::leftOpen(st.tokens(), st.backslash())) return;
    if (st.find([&](qsizetype k) { return st[k].typedWord(u"sum"); }) == st.size()) return;
    Sums(st).rewrite(declaredTypes);
}

}  // namespace pellavo::db
