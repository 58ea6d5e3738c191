#include "core/db/AccessOperators.h"

#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/vb/VbError.h"

#include <optional>
#include <vector>

namespace pellavo::db {

namespace {

using sqltext::Tok;
using sqltext::Token;
using sqltext::tokenize;

enum class Op : unsigned char { None, Add, Sub, Mul, Div, Rem, IntDiv, Mod, Pow };

// How tightly the binary operators below ^ bind, in Access's order; ^ binds
// tighter than unary minus and is read apart (Parser::power).
int precedence(Op op) {
    switch (op) {
    case Op::Mul:
    case Op::Div:
    case Op::Rem: return 4;
    case Op::IntDiv: return 3;
    case Op::Mod: return 2;
    case Op::Add:
    case Op::Sub: return 1;
    default: return 0;
    }
}

bool oneOf(QStringView w, std::initializer_list<const char16_t*> words) {
    for (const char16_t* k : words)
        if (w.compare(QStringView(k), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Clause words after which a quotient is a whole count (LIMIT, OFFSET), or
// no longer is.
bool opensCount(QStringView w) { return oneOf(w, {u"limit", u"offset"}); }
bool endsCount(QStringView w) {
    return oneOf(w, {u"select", u"from", u"where", u"group", u"having", u"order", u"union", u"except", u"intersect",
                     u"window", u"on", u"join", u"set", u"values", u"returning", u"top"});
}

Op operatorOf(QStringView t) {
    if (t.size() != 1) return Op::None;
    switch (t[0].unicode()) {
    case u'+': return Op::Add;
    case u'-': return Op::Sub;
    case u'*': return Op::Mul;
    case u'/': return Op::Div;
    case u'%': return Op::Rem;
    case u'\\': return Op::IntDiv;
    case u'^': return Op::Pow;
    default: return Op::None;
    }
}

// Groups nested deeper than this are copied as written (the engines refuse
// such depths themselves).
constexpr int kMaxNesting = 200;
constexpr size_t kMaxTerms = 1000;

class Operators {
public:
    Operators(QStringView s, bool mysql) : m_s(s), m_mysql(mysql), m_toks(tokenize(s, mysql)) {}

    QString render() {
        // A text left open is read otherwise than the engine reads it (a
        // MySQL session that takes no backslash escapes): nothing is
        // rewritten then.
        for (const Token& t : m_toks)
            if (t.kind == Tok::Text && sqltext::quotedEnd(m_s, t.begin, m_s[t.begin], m_mysql) < 0)
                return m_s.toString();
        refuseIntAndFix();
        QString out = renderLevel(0, qsizetype(m_toks.size()), 0, m_s.size(), false, 0);
        if (!m_refusal.isEmpty()) raise(err::ReadOnlyRefused, m_refusal);
        return out;
    }

private:
    using Item = sqltext::Item;  // tokens; a bracketed group spans ( … )
    struct Elem {
        enum Kind : unsigned char { Operand, Operator, Boundary } kind;
        size_t first, last;  // items
        Op op = Op::None;
    };
    struct Node {
        enum Kind : unsigned char { Leaf, Unary, Binary } kind;
        size_t elem;  // the operand, or the operator
        int a = -1, b = -1;
    };

    // One level's items, with what the parser reads.
    struct Level {
        std::vector<Item> items;
        std::vector<Elem> elems;
        std::vector<Node> nodes;
        bool count;  // inside LIMIT or OFFSET
        int depth;
    };

    QStringView text(const Token& t) const { return m_s.mid(t.begin, t.end - t.begin); }
    const Token& tok(qsizetype k) const { return m_toks[size_t(k)]; }

    // MySQL has no function whose result is a date for a date and a number
    // for a number: Int and Fix do not translate. Type names of a table's
    // columns (INT(11)) are not calls.
    void refuseIntAndFix() {
        if (!m_mysql) return;
        for (size_t k = 0; k < m_toks.size(); ++k) {
            if (m_toks[k].kind != Tok::Word) continue;
            if (k == 0 && oneOf(text(m_toks[k]), {u"create", u"alter"})) return;
            if (k + 1 >= m_toks.size() || m_toks[k + 1].kind != Tok::Open) continue;
            if (k > 0 && text(m_toks[k - 1]) == u".") continue;
            const QStringView w = text(m_toks[k]);
            if (oneOf(w, {u"int", u"fix"}))
                raise(err::ReadOnlyRefused, accessArithmeticRefusedText(w.compare(u"int", Qt::CaseInsensitive) == 0
                                                                           ? QStringLiteral("Int")
                                                                           : QStringLiteral("Fix")));
        }
    }

    std::vector<Item> itemsOf(qsizetype from, qsizetype to) const { return sqltext::levelItems(m_toks, from, to); }

    // What each item is to the arithmetic: operands (a name, a.b, a call
    // with its arguments, a number, a text, a bracket), operators, and
    // everything else, which ends an expression.
    std::vector<Elem> elemsOf(const std::vector<Item>& items) const {
        std::vector<Elem> elems;
        const size_t n = items.size();
        const auto isTok = [&](size_t k, Tok kind) {
            return k < n && !items[k].group && tok(items[k].first).kind == kind;
        };
        const auto textOf = [&](size_t k) { return text(tok(items[k].first)); };
        for (size_t k = 0; k < n; ++k) {
            const bool afterOperand = !elems.empty() && elems.back().kind == Elem::Operand;
            if (items[k].group) {
                // A bracket right after a name is that function's arguments.
                if (afterOperand && isTok(elems.back().last, Tok::Word)) {
                    elems.back().last = k;
                    continue;
                }
                elems.push_back({Elem::Operand, k, k});
                continue;
            }
            const Token& t = tok(items[k].first);
            switch (t.kind) {
            case Tok::Word: {
                const QStringView w = text(t);
                // MySQL reserves MOD: bare, it is always the operator (after
                // END too, which closes no operand here).
                if (w.compare(u"mod", Qt::CaseInsensitive) == 0 &&
                    (afterOperand || (m_mysql && !(k + 1 < n && items[k + 1].group)))) {
                    elems.push_back({Elem::Operator, k, k, Op::Mod});
                    continue;
                }
                const bool call = k + 1 < n && items[k + 1].group;
                if (sqltext::endsExpression(w) && !(call && oneOf(w, {u"left", u"right"}))) {
                    elems.push_back({Elem::Boundary, k, k});
                    continue;
                }
                elems.push_back({Elem::Operand, k, k});
                continue;
            }
            case Tok::Number: {
                // 1e-5 comes as 1e, -, 5.
                const QStringView w = text(t);
                if ((w.endsWith(u'e') || w.endsWith(u'E')) && w.front().isDigit() && k + 2 < n &&
                    isTok(k + 1, Tok::Other) && (textOf(k + 1) == u"-" || textOf(k + 1) == u"+") &&
                    isTok(k + 2, Tok::Number) && tok(items[k + 1].first).begin == t.end &&
                    tok(items[k + 2].first).begin == tok(items[k + 1].first).end) {
                    elems.push_back({Elem::Operand, k, k + 2});
                    k += 2;
                    continue;
                }
                elems.push_back({Elem::Operand, k, k});
                continue;
            }
            case Tok::Text:
            case Tok::Name:
            case Tok::Param: elems.push_back({Elem::Operand, k, k}); continue;
            case Tok::Other: {
                const QStringView w = text(t);
                if (w == u".") {  // a.b, a.*
                    const bool named = isTok(k + 1, Tok::Word) || isTok(k + 1, Tok::Name) ||
                                       (isTok(k + 1, Tok::Other) && textOf(k + 1) == u"*");
                    if (afterOperand && k + 1 < n && named) {
                        elems.back().last = k + 1;
                        ++k;
                        continue;
                    }
                } else if (w == u"#") {
                    // #…# that is not a date stays as written.
                    size_t j = k + 1;
                    while (j < n && !(isTok(j, Tok::Other) && textOf(j) == u"#")) ++j;
                    if (j < n && tok(items[j].first).begin - t.begin <= 40 && j > k + 1) {
                        elems.push_back({Elem::Boundary, k, j});
                        k = j;
                        continue;
                    }
                } else if (const Op op = operatorOf(w); op != Op::None) {
                    elems.push_back({Elem::Operator, k, k, op});
                    continue;
                }
                elems.push_back({Elem::Boundary, k, k});
                continue;
            }
            default: elems.push_back({Elem::Boundary, k, k}); continue;
            }
        }
        return elems;
    }

    // Precedence climbing over a level's elements from `pos`. A failing
    // branch gives back what it took, so an expression ends before an
    // operator with nothing after it.
    class Parser {
    public:
        Parser(Level& lv, size_t pos) : m_lv(lv), m_pos(pos) {}
        size_t pos() const { return m_pos; }
        // Whether the expression holds ^, \ or Mod, which are written anew.
        bool translates() const { return m_translates; }

        std::optional<int> expression(int minPrec) {
            std::optional<int> lhs = unary();
            if (!lhs) return std::nullopt;
            while (m_pos < m_lv.elems.size() && m_lv.elems[m_pos].kind == Elem::Operator) {
                const int prec = precedence(m_lv.elems[m_pos].op);
                if (prec == 0 || prec < minPrec) break;
                const size_t op = m_pos++;
                const std::optional<int> rhs = expression(prec + 1);
                if (!rhs) {
                    m_pos = op;
                    break;
                }
                lhs = node(Node::Binary, op, *lhs, *rhs);
            }
            return lhs;
        }

    private:
        bool sign() const {
            if (m_pos >= m_lv.elems.size() || m_lv.elems[m_pos].kind != Elem::Operator) return false;
            const Op op = m_lv.elems[m_pos].op;
            return op == Op::Add || op == Op::Sub;
        }
        int node(Node::Kind kind, size_t elem, int a = -1, int b = -1) {
            if (kind == Node::Binary) {
                const Op op = m_lv.elems[elem].op;
                m_translates = m_translates || op == Op::Pow || op == Op::IntDiv || op == Op::Mod;
            }
            m_lv.nodes.push_back({kind, elem, a, b});
            return int(m_lv.nodes.size()) - 1;
        }
        std::optional<int> primary() {
            if (m_pos >= m_lv.elems.size() || m_lv.elems[m_pos].kind != Elem::Operand) return std::nullopt;
            return node(Node::Leaf, m_pos++);
        }
        // Signs before what `operand` reads, each applied to what follows it.
        std::optional<int> signs(int chain, std::optional<int> (Parser::*operand)()) {
            if (!sign()) return (this->*operand)();
            if (chain > kMaxNesting) return std::nullopt;
            const size_t op = m_pos++;
            const std::optional<int> c = signs(chain + 1, operand);
            if (!c) {
                m_pos = op;
                return std::nullopt;
            }
            return node(Node::Unary, op, *c);
        }
        // Unary signs bind looser than ^: -2^2 is -(2^2).
        std::optional<int> unary() { return signs(0, &Parser::power); }
        // a ^ b ^ c is (a ^ b) ^ c; an exponent may carry its own sign (2 ^ -1).
        std::optional<int> power() {
            std::optional<int> lhs = primary();
            if (!lhs) return std::nullopt;
            while (m_pos < m_lv.elems.size() && m_lv.elems[m_pos].kind == Elem::Operator &&
                   m_lv.elems[m_pos].op == Op::Pow) {
                const size_t op = m_pos++;
                const std::optional<int> rhs = signs(0, &Parser::primary);
                if (!rhs) {
                    m_pos = op;
                    break;
                }
                lhs = node(Node::Binary, op, *lhs, *rhs);
            }
            return lhs;
        }

        Level& m_lv;
        size_t m_pos;
        bool m_translates = false;
    };

    qsizetype beginOf(const Level& lv, size_t elem) const { return tok(lv.items[lv.elems[elem].first].first).begin; }
    qsizetype endOf(const Level& lv, size_t elem) const { return tok(lv.items[lv.elems[elem].last].last).end; }

    size_t firstElem(const Level& lv, int n) const {
        const Node& x = lv.nodes[size_t(n)];
        return x.kind == Node::Binary ? firstElem(lv, x.a) : x.elem;
    }
    size_t lastElem(const Level& lv, int n) const {
        const Node& x = lv.nodes[size_t(n)];
        if (x.kind == Node::Leaf) return x.elem;
        return lastElem(lv, x.kind == Node::Unary ? x.a : x.b);
    }

    QString itemText(const Level& lv, const Item& it) const {
        const Token& first = tok(it.first);
        if (!it.group) return text(first).toString();
        const Token& last = tok(it.last);
        const bool closed = it.last > it.first && last.kind == Tok::Close;
        if (lv.depth >= kMaxNesting) return m_s.mid(first.begin, last.end - first.begin).toString();
        // A bracket inside LIMIT counts too, unless it is a query of its own.
        const bool query = it.last > it.first + 1 && tok(it.first + 1).kind == Tok::Word &&
                           oneOf(text(tok(it.first + 1)), {u"select", u"with"});
        const bool count = lv.count && !query;
        QString out = QStringLiteral("(");
        if (closed) {
            out += renderLevel(it.first + 1, it.last, first.end, last.begin, count, lv.depth + 1);
            out += u')';
        } else {
            out += renderLevel(it.first + 1, it.last + 1, first.end, last.end, count, lv.depth + 1);
        }
        return out;
    }

    // An element as written (its brackets rewritten), a / on SQLite with
    // "* 1.0" before it.
    QString elemText(const Level& lv, size_t e) const {
        const Elem& el = lv.elems[e];
        QString out;
        if (el.kind == Elem::Operator && el.op == Op::Div && !m_mysql && !lv.count) {
            const qsizetype b = beginOf(lv, e);
            out += b > 0 && m_s[b - 1].isSpace() ? u"* 1.0 " : u"*1.0";
        }
        for (size_t k = el.first; k <= el.last; ++k) {
            if (k > el.first) {
                const qsizetype prev = tok(lv.items[k - 1].last).end;
                out += m_s.mid(prev, tok(lv.items[k].first).begin - prev);
            }
            out += itemText(lv, lv.items[k]);
        }
        return out;
    }

    QString between(const Level& lv, size_t before, size_t after) const {
        const qsizetype a = endOf(lv, before);
        return m_s.mid(a, beginOf(lv, after) - a).toString();
    }

    QString renderNode(const Level& lv, int n) const {
        const Node& x = lv.nodes[size_t(n)];
        if (x.kind == Node::Leaf) return elemText(lv, x.elem);
        if (x.kind == Node::Unary) {
            const QString operand = renderNode(lv, x.a);
            QString sign = elemText(lv, x.elem) + between(lv, x.elem, firstElem(lv, x.a));
            if (sign.endsWith(u'-') && operand.startsWith(u'-')) sign += u' ';
            return sign + operand;
        }
        const QString a = renderNode(lv, x.a);
        const QString b = renderNode(lv, x.b);
        const Op op = lv.elems[x.elem].op;
        switch (op) {
        case Op::Pow:
            return (m_mysql ? QStringLiteral("POW(") : QStringLiteral("vbpow(")) + a + u", " + b + u')';
        case Op::IntDiv:
        case Op::Mod:
            if (!m_mysql)
                return (op == Op::Mod ? QStringLiteral("vbmod(") : QStringLiteral("vbidiv(")) + a + u", " + b + u')';
            {
                const QString whole = QStringLiteral("ROUND((%1) + 0e0)");
                const QString divisor = QStringLiteral("NULLIF(%1, 0)").arg(whole.arg(b));
                return op == Op::Mod ? QStringLiteral("MOD(%1, %2)").arg(whole.arg(a), divisor)
                                     : QStringLiteral("(%1 DIV %2)").arg(whole.arg(a), divisor);
            }
        default:
            return a + between(lv, lastElem(lv, x.a), x.elem) + elemText(lv, x.elem) +
                   between(lv, x.elem, firstElem(lv, x.b)) + b;
        }
    }

    // An operator left as written: MySQL would read a ^ as its exclusive or.
    void refuseLeft(const Level& lv, size_t e) const {
        const Elem& el = lv.elems[e];
        if (m_mysql && m_refusal.isEmpty() && el.kind == Elem::Operator &&
            (el.op == Op::Pow || el.op == Op::IntDiv || el.op == Op::Mod))
            m_refusal = accessArithmeticRefusedText(text(tok(lv.items[el.first].first)).toString());
    }

    // Tokens [from, to) of one level; the level's text runs [start, stop).
    QString renderLevel(qsizetype from, qsizetype to, qsizetype start, qsizetype stop, bool count, int depth) const {
        Level lv;
        lv.items = itemsOf(from, to);
        lv.elems = elemsOf(lv.items);
        lv.count = count;
        lv.depth = depth;
        QString out;
        qsizetype at = start;  // text before `at` is written
        const auto gapTo = [&](qsizetype b) {
            out += m_s.mid(at, b - at);
            at = b;
        };
        const auto plain = [&](size_t e) {
            gapTo(beginOf(lv, e));
            out += elemText(lv, e);
            at = endOf(lv, e);
        };
        size_t e = 0;
        while (e < lv.elems.size()) {
            const Elem& el = lv.elems[e];
            if (el.kind == Elem::Boundary) {
                const QStringView w = text(tok(lv.items[el.first].first));
                if (!lv.items[el.first].group && tok(lv.items[el.first].first).kind == Tok::Word) {
                    if (opensCount(w)) lv.count = true;
                    else if (endsCount(w)) lv.count = false;
                }
                plain(e++);
                continue;
            }
            Parser p(lv, e);
            const std::optional<int> root = p.expression(1);
            // An expression too long to write anew (the engines refuse such
            // depths themselves) is left as written.
            if (root && p.translates() && p.pos() - e > kMaxTerms) {
                for (size_t k = e; k < p.pos(); ++k) {
                    refuseLeft(lv, k);
                    plain(k);
                }
                e = p.pos();
                continue;
            }
            if (!root) {
                refuseLeft(lv, e);
                plain(e++);
                continue;
            }
            if (p.translates()) {
                gapTo(beginOf(lv, e));
                out += renderNode(lv, *root);
                at = endOf(lv, p.pos() - 1);
            } else {
                for (size_t k = e; k < p.pos(); ++k) plain(k);
            }
            e = p.pos();
        }
        out += m_s.mid(at, stop - at);
        return out;
    }

    QStringView m_s;
    bool m_mysql;
    std::vector<Token> m_toks;
    mutable QString m_refusal;
};

}  // namespace

bool mayHoldAccessOperators(QStringView sql, Engine engine) {
    const bool mysql = engine == Engine::MySql;
    return sql.contains(u'^') || sql.contains(u'\\') || (!mysql && sql.contains(u'/')) ||
           sql.contains(u"mod", Qt::CaseInsensitive) ||
           (mysql && (sql.contains(u"int", Qt::CaseInsensitive) || sql.contains(u"fix", Qt::CaseInsensitive)));
}

QString rewriteAccessOperators(const QString& sql, Engine engine) {
    if (!mayHoldAccessOperators(sql, engine)) return sql;
    return Operators(sql, engine == Engine::MySql).render();
}

}  // namespace pellavo::db
