#include "core/db/AccessRows.h"

#include <QtCore/QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

using sqltext::beforeGap;
using sqltext::beforeToken;
using sqltext::is;
using sqltext::Tok;


using Select = sqltext::SelectMap::Select;

// A count worked out as the local file works it: a whole number or a
// Double; Null when it has none (a division by zero).
struct Value {
    enum Kind : unsigned char { Null, Whole, Real } kind = Null;
    qint64 whole = 0;
    double real = 0;
    double asReal() const { return kind == Whole ? double(whole) : real; }
};

class Rows {
public:
    Rows(sqltext::Statement& st, bool mysql) : m_st(st), m_mysql(mysql), m_pass(st.pass()) {}

    void render() {
        m_map = sqltext::selectMap(m_st.tokens(), m_pass);
        std::vector<size_t> tied;  // SQLite: TOP with ORDER BY
        for (size_t i = 0; i < selects().size(); ++i) {
            const Select& q = selects()[i];
            if (q.limit >= 0) counts(q);
            if (q.top < 0) continue;
            top(q);
            if (!m_mysql && q.order >= 0) tied.push_back(i);
        }
        if (m_edits.empty() && tied.empty()) return;
        qsizetype lastEnd = -1;
        for (size_t i : tied) {
            const Select& q = selects()[i];
            m_pass.step(q.end - q.select);
            if (q.select < lastEnd)
                refuseTop(QStringLiteral("TOP con ORDER BY dentro de otra consulta con TOP y ORDER BY"));
            lastEnd = std::max(lastEnd, q.end);
        }
        // Each ranking read before anything is written: what it refuses
        // writes nothing.
        std::vector<Ranking> ranks;
        for (size_t i : tied) ranks.push_back(ranking(selects()[i]));
        for (size_t r = 0; r < tied.size(); ++r) tiedCount(selects()[tied[r]], ranks[r]);
        sqltext::TokenWriter out(m_st);
        sqltext::writeEdited(out, m_edits);
        out.finish();
    }

private:
    const std::vector<Select>& selects() const { return m_map.selects; }
    qsizetype size() const { return m_st.size(); }
    QStringView text(qsizetype k) const { return m_st.text(k); }
    Tok kind(qsizetype k) const { return m_st[k].kind; }
    bool word(qsizetype k, QStringView w) const { return k >= 0 && k < size() && m_st[k].isWord(w); }
    // Access's words only as typed, never the program's.
    bool typedWord(qsizetype k, QStringView w) const { return k >= 0 && k < size() && m_st[k].typedWord(w); }

    [[noreturn]] static void refuseTop(const QString& what) { raise(err::ReadOnlyRefused, topRefusedText(what)); }
    // A count past what the engines take: an overflow, as the local file
    // says it of arithmetic past its whole numbers.
    [[noreturn]] static void overflow() { raise(err::Overflow, vbErrorDescription(err::Overflow)); }
    // Token k: a whole number written in figures (0 to 9), as the engines
    // read one.
    bool figures(qsizetype k) const {
        const QStringView t = text(k);
        return kind(k) == Tok::Number &&
               std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    }

    bool compound(const Select& q) const { return q.compound; }

    // TOP n: its words left out, and the rows taken at the select's end.
    void top(const Select& q) {
        const qsizetype countAt = q.top + 1;
        const QStringView count = text(countAt);
        const bool whole = figures(countAt);
        if (word(q.top + 2, u"percent"))
            refuseTop(QStringLiteral("TOP con PERCENT (una parte de las filas en por ciento), que el programa no "
                                     "calcula: escriba la cantidad de filas"));
        if (!whole) refuseTop(QStringLiteral("TOP sin una cantidad de filas escrita como número entero"));
        // Past the whole numbers both engines hold.
        bool fits = false;
        (void)count.toLongLong(&fits);
        if (!fits) overflow();
        if (compound(q))
            refuseTop(QStringLiteral("TOP en una parte de una consulta unida con UNION: póngala entre paréntesis "
                                     "como subconsulta (SELECT * FROM (SELECT TOP …) AS t)"));
        if (q.limit >= 0) refuseTop(QStringLiteral("TOP y LIMIT en la misma consulta"));
        // TOP n and the blanks after it.
        const qsizetype next = countAt + 1;
        m_edits.edit(beforeToken(q.top), next < size() ? beforeToken(next) : beforeGap(next));
        if (m_mysql) {
            if (q.open > 0 && (word(q.open - 1, u"in") || word(q.open - 1, u"any") || word(q.open - 1, u"all") ||
                               word(q.open - 1, u"some")))
                refuseTop(QStringLiteral("TOP en una subconsulta de IN, ANY, ALL o SOME, donde el servidor MySQL no "
                                         "admite LIMIT"));
            if (q.order >= 0)
                m_edits.edit(beforeGap(q.end), beforeGap(q.end)).words(u" FETCH FIRST ").words(count).words(u" ROWS WITH TIES");
            else
                m_edits.edit(beforeGap(q.end), beforeGap(q.end)).words(u" LIMIT ").words(count);
            return;
        }
        if (q.order < 0) {
            m_edits.edit(beforeGap(q.end), beforeGap(q.end)).words(u" LIMIT ").words(count);
            return;
        }
        if (q.distinct) refuseTop(QStringLiteral("TOP con DISTINCT y ORDER BY, que la base local no calcula así"));
    }

    // Tokens [a, b) split at the select's commas.
    std::vector<std::pair<qsizetype, qsizetype>> split(const Select& q, qsizetype a, qsizetype b) const {
        std::vector<std::pair<qsizetype, qsizetype>> out;
        auto it = std::lower_bound(q.commas.begin(), q.commas.end(), a);
        qsizetype from = a;
        for (; it != q.commas.end() && *it < b; ++it) {
            out.emplace_back(from, *it);
            from = *it + 1;
        }
        out.emplace_back(from, b);
        return out;
    }

    // SQLite, TOP n with ORDER BY: LIMIT the count of the rows RANK()
    // puts at n or better, over the same rows and ORDER BY. The select is
    // read again inside, each of its items written once under a name (its
    // own alias, or one of ours when ORDER BY names it by number or alias),
    // and each other ORDER BY term once under a name of ours; the ranking
    // orders by those names. So the text grows with the typed one however
    // often ORDER BY names an item ("ORDER BY 1, 1, 1 …").
    struct Ranking {
        struct Item {
            qsizetype a, b;      // the expression
            qsizetype end;       // the item with its alias
            QStringView alias;   // unquoted, as written
            bool star;
            bool named = false;  // ORDER BY names it: written with a name
        };
        struct Term {
            qsizetype item;       // the item it names, or -1: a term of its own
            qsizetype core, end;  // the term's modifiers (ASC, NULLS LAST…): [core, end)
            qsizetype own = -1;   // a term of its own: its expression from here to core
            int number = 0;       // a term of its own: the number of its name
        };
        std::vector<Item> items;
        std::vector<Term> terms;
    };

    // How the ranking of select q reads its items and terms; refuses what
    // it cannot rank. The items' aliases are looked up in a hash, without
    // regard to case, the first item with a name winning.
    Ranking ranking(const Select& q) const {
        Ranking r;
        bool star = false;
        for (const sqltext::SelectMap::Item& item : q.items) {
            m_pass.step();
            Ranking::Item it{item.first, item.end, item.last, {}, item.last > item.first && text(item.last - 1) == u"*"};
            star = star || it.star;
            if (item.name >= 0) it.alias = sqltext::unquotedName(m_st[item.name]);
            r.items.push_back(it);
        }
        int own = 0;
        for (auto [a, b] : split(q, q.order + 2, q.end)) {
            m_pass.step(b - a + 1);
            qsizetype core = b;
            if (core - 1 > a && (word(core - 1, u"first") || word(core - 1, u"last")) && word(core - 2, u"nulls"))
                core -= 2;
            if (core - 1 > a && (word(core - 1, u"asc") || word(core - 1, u"desc"))) --core;
            std::optional<size_t> item;
            if (core == a + 1 && kind(a) == Tok::Number) {
                const qsizetype p = text(a).toLongLong();
                if (star)
                    refuseTop(QStringLiteral("TOP con ORDER BY por número de columna después de un *: nombre la "
                                             "columna en ORDER BY"));
                if (p >= 1 && p <= qsizetype(r.items.size())) item = size_t(p - 1);
            } else if (core == a + 1 && (kind(a) == Tok::Word || kind(a) == Tok::Name)) {
                // The first item of that name.
                const auto it = q.aliases.constFind(sqltext::NoCase{sqltext::unquotedName(m_st[a])});
                if (it != q.aliases.cend()) item = size_t(it.value());
            }
            if (item) {
                r.items[*item].named = true;
                r.terms.push_back({qsizetype(*item), core, b});
            } else {
                r.terms.push_back({-1, core, b, a, ++own});
            }
        }
        return r;
    }

    // The name the ranking gives item i, or a term of its own.
    void name(const Ranking& r, size_t i) {
        const Ranking::Item& it = r.items[i];
        if (it.alias.isEmpty()) m_edits.words(QStringLiteral("pellavo_c%1").arg(i + 1));
        else m_edits.words(u"\"").words(it.alias, u'"').words(u"\"");
    }
    void name(const Ranking& r, const Ranking::Term& term) {
        if (term.item >= 0) name(r, size_t(term.item));
        else m_edits.words(QStringLiteral("pellavo_o%1").arg(term.number));
    }

    // Tokens [a, b) written again, with the edits made in them.
    void again(qsizetype a, qsizetype b) {
        if (a < b) m_edits.span(beforeToken(a), beforeGap(b));
    }

    // The ranking of select q, written at its end: what it writes of the
    // statement again is charged as it is written.
    void tiedCount(const Select& q, const Ranking& r) {
        m_edits.edit(beforeGap(q.end), beforeGap(q.end))
            .words(u" LIMIT (SELECT COUNT(*) FROM (SELECT RANK() OVER (ORDER BY ");
        for (size_t t = 0; t < r.terms.size(); ++t) {
            const Ranking::Term& term = r.terms[t];
            m_pass.step(term.end - term.core + 1);
            if (t > 0) m_edits.words(u", ");
            name(r, term);
            if (term.core < term.end) {
                m_edits.words(u" ");
                again(term.core, term.end);
            }
        }
        m_edits.words(u") AS pellavo_rango FROM (SELECT ");
        for (size_t k = 0; k < r.items.size(); ++k) {
            const Ranking::Item& it = r.items[k];
            m_pass.step(it.end - it.a + 1);
            if (k > 0) m_edits.words(u", ");
            again(it.a, it.end);
            if (it.named && it.alias.isEmpty()) {
                m_edits.words(u" AS ");
                name(r, k);
            }
        }
        for (const Ranking::Term& term : r.terms) {
            if (term.own < 0) continue;
            m_edits.words(u", ");
            again(term.own, term.core);
            m_edits.words(u" AS ");
            name(r, term);
        }
        m_edits.words(u" ");
        again(q.listEnd, q.order);
        m_edits.words(u")) WHERE pellavo_rango <= ").words(text(q.top + 1)).words(u")");
    }

    // Each count of LIMIT (LIMIT n, LIMIT m, n, LIMIT n OFFSET m) written as
    // arithmetic: on MySQL its whole number; on both, a count past the whole
    // numbers is an overflow and one that is not whole is refused, in
    // Spanish.
    void counts(const Select& q) {
        qsizetype from = q.limit + 1;
        bool limit = true;  // the count being read is LIMIT's (else OFFSET's)
        auto comma = std::lower_bound(q.commas.begin(), q.commas.end(), from);
        while (from < q.end) {
            qsizetype to = q.end;
            if (comma != q.commas.end() && *comma < to) to = *comma;
            if (q.offset > from && q.offset < to) to = q.offset;
            m_pass.step(to - from);
            for (qsizetype k = from; k < to; ++k)
                if (word(k, u"for") || word(k, u"lock") || word(k, u"into") || word(k, u"procedure")) to = k;
            const bool offsetFollows = to < q.end && to == q.offset;
            const bool commaFollows = comma != q.commas.end() && to == *comma;
            // LIMIT m, n: m is the offset.
            count(from, to, limit && !commaFollows);
            if (offsetFollows) {
                from = to + 1;
                limit = false;
            } else if (commaFollows) {
                from = to + 1;
                ++comma;
            } else {
                break;
            }
        }
    }

    // Tokens [a, b): a count of LIMIT (`limit`) or OFFSET.
    void count(qsizetype a, qsizetype b, bool limit) {
        const QString clause = limit ? QStringLiteral("LIMIT") : QStringLiteral("OFFSET");
        if (a >= b) return;
        if (b == a + 1 && kind(a) == Tok::Param) return;
        // One number as written: both engines take it up to the server's
        // most, 18446744073709551615 (LIMIT 95, 18446744073709551615 reads
        // from the 96th row to the end). The local file's whole numbers end
        // at 9223372036854775807: past it the count is written as that,
        // which reads every row, or skips every row, alike.
        if (b == a + 1 && figures(a)) {
            bool fits = false;
            (void)text(a).toLongLong(&fits);
            if (fits) return;
            (void)text(a).toULongLong(&fits);
            if (!fits) overflow();
            if (!m_mysql)
                m_edits.edit(beforeToken(a), beforeGap(b)).words(QString::number(std::numeric_limits<qint64>::max()));
            return;
        }
        m_pass.step(b - a);
        for (qsizetype k = a; k < b; ++k) {
            const Tok t = kind(k);
            if (t == Tok::Number || t == Tok::Open || t == Tok::Close || typedWord(k, u"mod")) continue;
            if (t == Tok::Other && sqltext::arithOp(text(k)) != sqltext::ArithOp::None) continue;
            // The local file reads a subquery or a column there itself.
            if (!m_mysql) return;
            raise(err::ReadOnlyRefused, limitRefusedText(clause, false));
        }
        const std::optional<Value> v = evaluate(a, b);
        // What the local file works out alike (a division by zero) it says itself.
        if (!m_mysql && (!v || v->kind == Value::Null)) return;
        if (!v || v->kind == Value::Null || (v->kind == Value::Real && v->real != std::trunc(v->real)))
            raise(err::ReadOnlyRefused, limitRefusedText(clause, true));
        // A whole count past the server's (and the local file's) whole
        // numbers: an overflow, as the local file says it.
        constexpr double kPast = 9223372036854775808.0;  // 2^63
        if (v->kind == Value::Real && (v->real >= kPast || v->real < -kPast)) overflow();
        // The local file works out a whole count alike.
        if (!m_mysql) return;
        qint64 n = v->kind == Value::Whole ? v->whole : qint64(v->real);
        QString written = QString::number(n);
        // As the local file reads them: a negative LIMIT is every row, a
        // negative OFFSET none.
        if (n < 0) written = limit ? QStringLiteral("18446744073709551615") : QStringLiteral("0");
        m_edits.edit(beforeToken(a), beforeGap(b)).words(written);
    }

    // Arithmetic of numbers in tokens [a, b), as the local file works it:
    // Access's precedence (^, then signs, then * / %, then \, then Mod,
    // then + and -), whole numbers staying whole but for ^. Without
    // recursion: operators wait on a stack.
    std::optional<Value> evaluate(qsizetype a, qsizetype b) const {
        using Op = sqltext::ArithOp;
        // An operator waiting on the stack: binary, a sign, or an opening bracket.
        struct Pending {
            Op op;
            enum Kind : unsigned char { Binary, Sign, Open } kind;
        };
        const auto precedence = [](const Pending& p) {
            return p.kind == Pending::Sign ? sqltext::kSignPrecedence : sqltext::arithPrecedence(p.op);
        };
        std::vector<Value> values;
        std::vector<Pending> ops;
        const auto apply = [&](const Pending& p) -> bool {
            if (p.kind == Pending::Sign) {
                if (values.empty()) return false;
                Value& x = values.back();
                // The negation of the least whole number is no whole number
                // (a Double, as the local file takes it).
                if (p.op == Op::Sub && x.kind == Value::Whole && x.whole == std::numeric_limits<qint64>::min()) {
                    x.kind = Value::Real;
                    x.real = -double(x.whole);
                } else if (p.op == Op::Sub && x.kind == Value::Whole) {
                    x.whole = -x.whole;
                } else if (p.op == Op::Sub && x.kind == Value::Real) {
                    x.real = -x.real;
                }
                return true;
            }
            if (p.kind != Pending::Binary) return false;
            const Op op = p.op;
            if (values.size() < 2) return false;
            const Value y = values.back();
            values.pop_back();
            Value& x = values.back();
            if (x.kind == Value::Null || y.kind == Value::Null) {
                x.kind = Value::Null;
                return true;
            }
            const bool whole = x.kind == Value::Whole && y.kind == Value::Whole;
            const auto real = [&](double r) {
                x.kind = std::isfinite(r) ? Value::Real : Value::Null;
                x.real = r;
            };
            // \ and Mod: each side to a whole number, halves to even.
            const auto toWhole = [](const Value& v) { return v.kind == Value::Whole ? double(v.whole) : std::nearbyint(v.real); };
            switch (op) {
            case Op::Pow: real(std::pow(x.asReal(), y.asReal())); break;
            case Op::Mul:
            case Op::Add:
            case Op::Sub: {
                qint64 r = 0;
                const bool overflow = !whole || (op == Op::Mul   ? __builtin_mul_overflow(x.whole, y.whole, &r)
                                                 : op == Op::Add ? __builtin_add_overflow(x.whole, y.whole, &r)
                                                                 : __builtin_sub_overflow(x.whole, y.whole, &r));
                if (!overflow) x.whole = r;
                else
                    real(op == Op::Mul   ? x.asReal() * y.asReal()
                         : op == Op::Add ? x.asReal() + y.asReal()
                                         : x.asReal() - y.asReal());
                break;
            }
            case Op::Div:
                if (y.asReal() == 0) x.kind = Value::Null;
                else if (whole && y.whole == -1 && x.whole == std::numeric_limits<qint64>::min()) real(-x.asReal());
                else if (whole) x.whole = y.whole == -1 ? -x.whole : x.whole / y.whole;
                else real(x.asReal() / y.asReal());
                break;
            case Op::Rem:
            case Op::IntDiv:
            case Op::Mod: {
                const double l = op == Op::Rem ? std::trunc(x.asReal()) : toWhole(x);
                const double r = op == Op::Rem ? std::trunc(y.asReal()) : toWhole(y);
                if (r == 0 || std::fabs(l) >= 9.2e18 || std::fabs(r) >= 9.2e18) {
                    x.kind = Value::Null;
                    break;
                }
                const qint64 li = qint64(l), ri = qint64(r);
                x.kind = Value::Whole;
                x.whole = op == Op::IntDiv ? (ri == -1 ? -li : li / ri) : (ri == -1 ? 0 : li % ri);
                break;
            }
            default: return false;
            }
            return true;
        };
        // A binary operator first works out what binds at least as tightly
        // before it (all of them group from the left); a sign applies to
        // what follows it.
        const auto push = [&](const Pending& p) -> bool {
            if (p.kind == Pending::Binary)
                while (!ops.empty() && ops.back().kind != Pending::Open && precedence(ops.back()) >= precedence(p)) {
                    if (!apply(ops.back())) return false;
                    ops.pop_back();
                }
            ops.push_back(p);
            return true;
        };
        bool operand = true;  // an operand (or a sign, or a bracket) comes next
        m_pass.step(b - a);
        for (qsizetype k = a; k < b; ++k) {
            const QStringView t = text(k);
            const Tok kind = this->kind(k);
            if (kind == Tok::Number) {
                if (!operand) return std::nullopt;
                Value v;
                bool ok = false;
                const qint64 w = t.toLongLong(&ok);
                if (ok) {
                    v.kind = Value::Whole;
                    v.whole = w;
                } else {
                    v.kind = Value::Real;
                    v.real = t.toDouble(&ok);
                    if (!ok) return std::nullopt;
                }
                values.push_back(v);
                operand = false;
            } else if (kind == Tok::Open) {
                if (!operand) return std::nullopt;
                ops.push_back({Op::None, Pending::Open});
            } else if (kind == Tok::Close) {
                if (operand) return std::nullopt;
                while (!ops.empty() && ops.back().kind != Pending::Open) {
                    if (!apply(ops.back())) return std::nullopt;
                    ops.pop_back();
                }
                if (ops.empty()) return std::nullopt;
                ops.pop_back();
            } else if (operand) {
                const Op op = sqltext::arithOp(t);
                if (op != Op::Add && op != Op::Sub) return std::nullopt;
                if (!push({op, Pending::Sign})) return std::nullopt;
            } else {
                // The count holds only these operators and the word Mod.
                const Op op = sqltext::arithOp(t);
                if (!push({op == Op::None ? Op::Mod : op, Pending::Binary})) return std::nullopt;
                operand = true;
            }
        }
        if (operand) return std::nullopt;
        while (!ops.empty()) {
            if (ops.back().kind == Pending::Open || !apply(ops.back())) return std::nullopt;
            ops.pop_back();
        }
        if (values.size() != 1) return std::nullopt;
        return values.back();
    }

    sqltext::Statement& m_st;
    bool m_mysql;
    TextPass& m_pass;
    sqltext::SelectMap m_map;
    sqltext::PlaceEdits m_edits{m_st};
};

}  // namespace

void rewriteAccessRows(sqltext::Statement& st, Engine engine) {
    // Access's TOP, or a LIMIT, as typed.
    if (st.find([&](qsizetype k) { return st[k].typedWord(u"top") || st[k].typedWord(u"limit"); }) == st.size())
        return;
    Rows(st, engine == Engine::MySql).render();
}

}  // namespace pellavo::db
