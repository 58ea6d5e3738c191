#include "core/db/AccessOperators.h"

#include "core/db/AccessFunctions.h"
#include "core/db/ReadOnly.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

#include <QtCore/QRegularExpression>

#include <optional>
#include <span>
#include <vector>

namespace pellavo::db {

namespace {

using sqltext::oneOf;
using sqltext::Tok;
using sqltext::Token;

using Op = sqltext::ArithOp;

// How tightly the binary operators below ^ bind, in Access's order; ^ binds
// tighter than unary minus and is read apart (Parser::power).
int precedence(Op op) { return op == Op::Pow ? 0 : sqltext::arithPrecedence(op); }

// Clause words after which a quotient is a whole count (LIMIT, OFFSET), or
// no longer is.
bool opensCount(QStringView w) { return oneOf(w, {u"limit", u"offset"}); }
bool endsCount(QStringView w) { return sqltext::clauseRoles(w) & sqltext::kEndsCount; }

// Groups nested deeper than this are copied as written: SQLite refuses such
// depths itself, and on the server one that may hold Access's operators is
// refused (textTooDeepText).
constexpr int kMaxNesting = 200;
constexpr size_t kMaxTerms = 1000;

class Operators {
public:
    Operators(sqltext::Statement& st, bool mysql)
        : m_st(st), m_toks(st.tokens()), m_mysql(mysql), m_pass(st.pass()),
          m_closing(sqltext::closingBrackets(m_toks)), m_out(st) {}

    void render() {
        // A text left open is read otherwise than the engine reads it (a
        // MySQL session that takes no backslash escapes): nothing is
        // rewritten then.
        if (sqltext::leftOpen(m_toks, m_st.backslash())) return;
        m_pass.step(qsizetype(m_toks.size()));  // the brackets read
        refuseIntAndFix();
        renderLevel(0, qsizetype(m_toks.size()), false, 0);
        if (!m_refusal.isEmpty()) raise(err::ReadOnlyRefused, m_refusal);
        m_out.finish();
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
        size_t first, last;        // the elements it spans
        bool minusFirst = false;   // its text as written anew begins with "-"
    };

    // One level's items, with what the parser reads.
    struct Level {
        std::vector<Item> items;
        std::vector<Elem> elems;
        std::vector<Node> nodes;
        std::vector<size_t> signsEnd;  // for each element, the first after the run of + and - signs it begins
        bool count;  // inside LIMIT or OFFSET
        int depth;
    };

    static QStringView text(const Token& t) { return t.text(); }
    const Token& tok(qsizetype k) const { return m_toks[size_t(k)]; }

    // MySQL has no function whose result is a date for a date and a number
    // for a number: Int and Fix do not translate. Type names of a table's
    // columns (INT(11)) are not calls.
    void refuseIntAndFix() {
        if (!m_mysql) return;
        for (size_t k = 0; k < m_toks.size(); ++k) {
            m_pass.step();
            if (m_toks[k].kind != Tok::Word || m_toks[k].written) continue;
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

    std::vector<Item> itemsOf(qsizetype from, qsizetype to) const {
        return sqltext::levelItems(m_toks, m_closing, from, to);
    }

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
                // END too, which closes no operand here). The program's own
                // MOD is the engine's, no operation of Access's.
                if (!t.written && w.compare(u"mod", Qt::CaseInsensitive) == 0 &&
                    (afterOperand || (m_mysql && !(k + 1 < n && items[k + 1].group)))) {
                    elems.push_back({Elem::Operator, k, k, Op::Mod});
                    continue;
                }
                const bool call = k + 1 < n && items[k + 1].group;
                if (sqltext::endsExpression(w) && !(call && oneOf(w, {u"left", u"right", u"asc"}))) {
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
                    isTok(k + 2, Tok::Number) && tok(items[k + 1].first).gapSize == 0 &&
                    tok(items[k + 2].first).gapSize == 0) {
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
                } else if (const Op op = sqltext::arithOp(w); op != Op::None) {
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
    // operator with nothing after it. The recursion goes no deeper than the
    // operators' precedences: a run of signs is read in one step.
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
        int node(Node::Kind kind, size_t elem, int a = -1, int b = -1) {
            Node x{kind, elem, a, b, elem, elem};
            const Op op = m_lv.elems[elem].op;
            if (kind == Node::Unary) {
                x.last = m_lv.nodes[size_t(a)].last;
                x.minusFirst = op == Op::Sub;
            } else if (kind == Node::Binary) {
                m_translates = m_translates || op == Op::Pow || op == Op::IntDiv || op == Op::Mod;
                x.first = m_lv.nodes[size_t(a)].first;
                x.last = m_lv.nodes[size_t(b)].last;
                x.minusFirst = op != Op::Pow && op != Op::IntDiv && op != Op::Mod && m_lv.nodes[size_t(a)].minusFirst;
            }
            m_lv.nodes.push_back(x);
            return int(m_lv.nodes.size()) - 1;
        }
        std::optional<int> primary() {
            if (m_pos >= m_lv.elems.size() || m_lv.elems[m_pos].kind != Elem::Operand) return std::nullopt;
            return node(Node::Leaf, m_pos++);
        }
        // Signs before what `operand` reads, each applied to what follows
        // it; a run of more than kMaxNesting + 1 of them reads as nothing.
        std::optional<int> signs(std::optional<int> (Parser::*operand)()) {
            const size_t start = m_pos;
            const size_t end = m_lv.signsEnd[start];
            if (end - start > size_t(kMaxNesting) + 1) return std::nullopt;
            m_pos = end;
            std::optional<int> c = (this->*operand)();
            if (!c) {
                m_pos = start;
                return std::nullopt;
            }
            for (size_t k = end; k > start; --k) c = node(Node::Unary, k - 1, *c);
            return c;
        }
        // Unary signs bind looser than ^: -2^2 is -(2^2).
        std::optional<int> unary() { return signs(&Parser::power); }
        // a ^ b ^ c is (a ^ b) ^ c; an exponent may carry its own sign (2 ^ -1).
        std::optional<int> power() {
            std::optional<int> lhs = primary();
            if (!lhs) return std::nullopt;
            while (m_pos < m_lv.elems.size() && m_lv.elems[m_pos].kind == Elem::Operator &&
                   m_lv.elems[m_pos].op == Op::Pow) {
                const size_t op = m_pos++;
                const std::optional<int> rhs = signs(&Parser::primary);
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

    // An element's first token.
    qsizetype firstOf(const Level& lv, size_t elem) const { return lv.items[lv.elems[elem].first].first; }

    // An item, its first token without its gap.
    void writeItem(const Level& lv, const Item& it) {
        if (!it.group) {
            m_out.carryBare(it.first);
            return;
        }
        const Token& last = tok(it.last);
        const bool closed = it.last > it.first && last.kind == Tok::Close;
        if (lv.depth >= kMaxNesting) {
            // SQLite refuses such depths itself; the server would read
            // Access's operators there otherwise.
            if (m_mysql && m_refusal.isEmpty() && mayHoldAccessOperators(it.first, it.last + 1))
                m_refusal = textTooDeepText();
            m_out.carryBare(it.first);
            m_out.carry(it.first + 1, it.last + 1);
            return;
        }
        // A bracket inside LIMIT counts too, unless it is a query of its own.
        const bool query = it.last > it.first + 1 && tok(it.first + 1).kind == Tok::Word &&
                           oneOf(text(tok(it.first + 1)), {u"select", u"with"});
        const bool count = lv.count && !query;
        m_out.carryBare(it.first);
        if (closed) {
            renderLevel(it.first + 1, it.last, count, lv.depth + 1);
            m_out.carry(it.last);
        } else {
            renderLevel(it.first + 1, it.last + 1, count, lv.depth + 1);
        }
    }

    // An element as written (its brackets rewritten), its first token
    // without its gap; a / of Access's on SQLite with "* 1.0" before it.
    void writeElem(const Level& lv, size_t e) {
        const Elem& el = lv.elems[e];
        for (size_t k = el.first; k <= el.last; ++k) {
            if (k > el.first) m_out.gapOf(lv.items[k].first);
            writeItem(lv, lv.items[k]);
        }
    }

    // The gap before element e, then e.
    void writeGapAndElem(const Level& lv, size_t e) {
        const Elem& el = lv.elems[e];
        const qsizetype first = firstOf(lv, e);
        m_out.gapOf(first);
        if (el.kind == Elem::Operator && el.op == Op::Div && !m_mysql && !lv.count && !tok(first).written) {
            const QStringView gap = tok(first).gap();
            m_out.write(!gap.isEmpty() && gap.back().isSpace() ? u"* 1.0 " : u"*1.0");
        }
        writeElem(lv, e);
    }

    // The text of leaf n when it is a number written as such, of at most
    // three tokens (1e-5 comes as 1e, -, 5, nothing between them); else
    // nothing.
    std::optional<QString> numberOf(const Level& lv, int n) const {
        const Node& x = lv.nodes[size_t(n)];
        if (x.kind != Node::Leaf) return std::nullopt;
        const Elem& el = lv.elems[x.elem];
        if (el.kind != Elem::Operand || lv.items[el.first].group || tok(lv.items[el.first].first).kind != Tok::Number)
            return std::nullopt;
        QString number;
        for (size_t k = el.first; k <= el.last; ++k) {
            if (lv.items[k].group || (k > el.first && tok(lv.items[k].first).gapSize > 0)) return std::nullopt;
            number += text(tok(lv.items[k].first));
        }
        return number;
    }

    // Whether the server's a ^ b (node x) always has a value, read from its
    // tokens: a base that is a number written as such (no negative one), or
    // an exponent that is a whole number written as such, with its sign
    // right before it.
    bool powerHasValue(const Level& lv, const Node& x) const {
        static const QRegularExpression kBase(QStringLiteral("^[0-9]*[.]?[0-9]+([eE][-+]?[0-9]+)?$"));
        if (const std::optional<QString> base = numberOf(lv, x.a); base && kBase.match(*base).hasMatch()) return true;
        int exponent = x.b;
        const Node& b = lv.nodes[size_t(exponent)];
        if (b.kind == Node::Unary) {
            const Node& digits = lv.nodes[size_t(b.a)];
            if (digits.kind != Node::Leaf || tok(firstOf(lv, digits.elem)).gapSize > 0) return false;
            exponent = b.a;
        }
        const std::optional<QString> whole = numberOf(lv, exponent);
        return whole && !whole->isEmpty() && std::all_of(whole->begin(), whole->end(), [](QChar c) {
                   return c >= u'0' && c <= u'9';
               });
    }

    // An expression's tree written anew, one node after the other from a
    // stack of its own: the tree may be as deep as the expression is long.
    // Its first element goes without its gap (written before it); inside a
    // call written anew (POW(a, b)), its operands go without theirs.
    void writeTree(const Level& lv, int root) {
        struct Frame {
            int node;
            int stage;
            bool withGap;  // the subtree's first element with the gap before it
            bool plain = false;  // the server's ^: always has a value
        };
        std::vector<Frame> stack{{root, 0, false}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            const Node& x = lv.nodes[size_t(f.node)];
            m_pass.step();
            if (x.kind == Node::Leaf) {
                if (f.withGap) writeGapAndElem(lv, x.elem);
                else writeElem(lv, x.elem);
                stack.pop_back();
                continue;
            }
            if (x.kind == Node::Unary) {
                if (f.stage++ > 0) {
                    stack.pop_back();
                    continue;
                }
                if (f.withGap) writeGapAndElem(lv, x.elem);
                else writeElem(lv, x.elem);
                stack.push_back({x.a, 0, true});
                continue;
            }
            const Op op = lv.elems[x.elem].op;
            const bool call = op == Op::Pow || op == Op::IntDiv || op == Op::Mod;
            const int stage = f.stage++;
            const int a = x.a, b = x.b;
            const bool withGap = f.withGap;
            if (op == Op::Pow && m_mysql) {
                // A negative number to a fraction has no value, error 5 as
                // in Access (POW would give the server's out-of-range error,
                // Access's overflow): IF((a) < 0 AND (b) <> FLOOR(b), error,
                // POW(a, b)), each operand written again where the test of
                // its value reads it (charged as it is written), or POW(a, b)
                // when it always has one. The blanks before the expression go
                // before what it becomes.
                static const QString kTest = QStringLiteral("), %1, POW(").arg(mySqlAccessError(err::InvalidProcedureCall));
                if (stage == 0) {
                    f.plain = powerHasValue(lv, x);
                    if (withGap) m_out.gapOf(firstOf(lv, x.first));
                }
                const bool plain = f.plain;
                const int steps = plain ? 3 : 6;
                static const char16_t* const kPlain[] = {u"POW(", u", ", u")"};
                static const char16_t* const kTested[] = {u"IF((", u") < 0 AND (", u") <> FLOOR(", nullptr, u", ", u"))"};
                if (stage == 3 && !plain) m_out.write(kTest);
                else m_out.write(QStringView(plain ? kPlain[stage] : kTested[stage]));
                if (stage + 1 == steps) {
                    stack.pop_back();
                    continue;
                }
                // The operands in order: a, b (POW); a, b, b, a, b (tested).
                static const bool kExponent[] = {false, true, true, false, true};
                stack.push_back({kExponent[stage] ? b : a, 0, false});
                continue;
            }
            switch (stage) {
            case 0:
                if (call && withGap) m_out.gapOf(firstOf(lv, x.first));
                if (op == Op::Pow) m_out.write(u"vbpow(");
                else if ((op == Op::IntDiv || op == Op::Mod) && !m_mysql) m_out.write(op == Op::Mod ? u"vbmod(" : u"vbidiv(");
                else if (op == Op::Mod) m_out.write(u"MOD(ROUND((");
                else if (op == Op::IntDiv) m_out.write(u"(ROUND((");
                // ROUND((x) * POW(2, 971) / POW(2, 971)): past 2^53 the
                // server no longer holds every whole number, an error there
                // (mySqlExactDouble).
                stack.push_back({a, 0, !call && withGap});
                break;
            case 1:
                if (op == Op::Pow || ((op == Op::IntDiv || op == Op::Mod) && !m_mysql)) {
                    m_out.write(u", ");
                } else if (op == Op::Mod) {
                    m_out.write(u") * POW(2, 971) / POW(2, 971)), NULLIF(ROUND((");
                } else if (op == Op::IntDiv) {
                    m_out.write(u") * POW(2, 971) / POW(2, 971)) DIV NULLIF(ROUND((");
                } else {
                    writeGapAndElem(lv, x.elem);
                }
                stack.push_back({b, 0, !call});
                break;
            default:
                if (op == Op::Pow || ((op == Op::IntDiv || op == Op::Mod) && !m_mysql)) m_out.write(u")");
                else if (op == Op::Mod || op == Op::IntDiv) m_out.write(u") * POW(2, 971) / POW(2, 971)), 0))");
                stack.pop_back();
                break;
            }
        }
    }

    // An operator left as written: MySQL would read a ^ as its exclusive or.
    void refuseLeft(const Level& lv, size_t e) {
        const Elem& el = lv.elems[e];
        if (m_mysql && m_refusal.isEmpty() && el.kind == Elem::Operator &&
            (el.op == Op::Pow || el.op == Op::IntDiv || el.op == Op::Mod))
            m_refusal = accessArithmeticRefusedText(text(tok(lv.items[el.first].first)).toString());
    }

    // Tokens [from, to) of one level, written to m_out.
    void renderLevel(qsizetype from, qsizetype to, bool count, int depth) {
        const TextPass::Recursion recursion(m_pass);
        Level lv;
        lv.items = itemsOf(from, to);
        lv.elems = elemsOf(lv.items);
        lv.count = count;
        lv.depth = depth;
        m_pass.step(qsizetype(lv.elems.size()));
        lv.signsEnd.resize(lv.elems.size() + 1);
        lv.signsEnd.back() = lv.elems.size();
        for (size_t k = lv.elems.size(); k-- > 0;) {
            const Elem& el = lv.elems[k];
            const bool sign = el.kind == Elem::Operator && (el.op == Op::Add || el.op == Op::Sub);
            lv.signsEnd[k] = sign ? lv.signsEnd[k + 1] : k;
        }
        const auto plain = [&](size_t e) { writeGapAndElem(lv, e); };
        size_t e = 0;
        while (e < lv.elems.size()) {
            const Elem& el = lv.elems[e];
            if (el.kind == Elem::Boundary) {
                const Token& t = tok(lv.items[el.first].first);
                if (!lv.items[el.first].group && t.kind == Tok::Word) {
                    if (opensCount(t.text())) lv.count = true;
                    else if (endsCount(t.text())) lv.count = false;
                }
                plain(e++);
                continue;
            }
            Parser p(lv, e);
            const std::optional<int> root = p.expression(1);
            // An expression of Access's operators too long to write anew is
            // refused: neither engine reads them as Access does.
            if (root && p.translates() && p.pos() - e > kMaxTerms) {
                if (m_refusal.isEmpty()) m_refusal = textTooDeepText();
                for (size_t k = e; k < p.pos(); ++k) plain(k);
                e = p.pos();
                continue;
            }
            if (!root) {
                refuseLeft(lv, e);
                plain(e++);
                continue;
            }
            if (p.translates()) {
                m_out.gapOf(firstOf(lv, e));
                writeTree(lv, *root);
            } else {
                for (size_t k = e; k < p.pos(); ++k) plain(k);
            }
            e = p.pos();
        }
    }

    // Whether tokens [from, to) hold an operation of Access's that this
    // rewrite writes anew, as typed.
    bool mayHoldAccessOperators(qsizetype from, qsizetype to) const {
        return db::mayHoldAccessOperators(std::span<const Token>(m_toks).subspan(size_t(from), size_t(to - from)),
                                          m_mysql, &m_pass);
    }

    sqltext::Statement& m_st;
    const std::vector<Token>& m_toks;
    bool m_mysql;
    TextPass& m_pass;
    std::vector<qsizetype> m_closing;
    sqltext::TokenWriter m_out;
    QString m_refusal;
};

}  // namespace

namespace {

// Whether tokens `name` and `open` are a call of the word `name` typed.
bool typedCall(const Token& name, const Token& open, QStringView w) {
    return name.typedWord(w) && open.kind == Tok::Open;
}

}  // namespace

bool mayHoldAccessOperators(std::span<const Token> toks, bool mysql, TextPass* pass) {
    for (size_t k = 0; k < toks.size(); ++k) {
        if (pass) pass->step();
        const Token& t = toks[k];
        if (t.written) continue;
        if (t.kind == Tok::Other && (t.is(u'^') || t.is(u'\\') || (!mysql && t.is(u'/')))) return true;
        if (t.isWord(u"mod")) return true;
        if (mysql && k + 1 < toks.size() && (typedCall(t, toks[k + 1], u"int") || typedCall(t, toks[k + 1], u"fix")))
            return true;
    }
    return false;
}

void rewriteAccessOperators(sqltext::Statement& st, Engine engine) {
    const bool mysql = engine == Engine::MySql;
    if (!mayHoldAccessOperators(st.tokens(), mysql, &st.pass())) return;
    Operators(st, mysql).render();
}

}  // namespace pellavo::db
