// Reading SQL text: its tokens, and what the columns of a select list are
// made of.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/TextBounds.h"

namespace pellavo::db {
class TextPass;
}

namespace pellavo::db::sqltext {

inline bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Whether `w` is `name`, or one of `names`, without regard to case.
inline bool is(QStringView w, QStringView name) { return w.compare(name, Qt::CaseInsensitive) == 0; }
inline bool oneOf(QStringView w, std::initializer_list<const char16_t*> names) {
    for (const char16_t* name : names)
        if (is(w, QStringView(name))) return true;
    return false;
}

// A name read where it lies, as a key of a hash that finds it without
// regard to case (as `is` compares): nothing is copied or folded ahead.
struct NoCase {
    QStringView text;
    friend bool operator==(NoCase a, NoCase b) { return is(a.text, b.text); }
};
size_t qHash(NoCase key, size_t seed = 0) noexcept;

// The end of a quoted run starting at i (opening quote q): the index after
// its closing quote, or -1 when it is not closed. Doubled quotes and, with
// `backslash` (MySQL), backslash escapes stay inside.
qsizetype quotedEnd(QStringView s, qsizetype i, QChar q, bool backslash);

// A quoted text as written ('…', "…", with its quotes) read as the engine
// reads it: its doubled quotes and, with `backslash`, its escapes (a
// backslash and the character after it are that character); nothing when
// its closing quote is missing. The one reading of a text's body for every
// rewrite and check.
std::optional<QString> textLiteral(QStringView quoted, bool backslash);

// Whether "--" at i begins a comment as report SQL reads it. Access has no
// comments: a "--" right before a sign, an opening bracket or a figure is
// two minus signs (10 --(3) is 13, 10 --3 too), as the server reads it;
// anything else after it ("-- " before a blank or the line's end, "--x")
// stays a comment, as texts written for the engines rely on.
bool dashComment(QStringView s, qsizetype i);

// Whether "#" at i begins a date or a time as Access reads it: the index
// after its closing "#" (found within 40 characters) when the body is one
// (dateLiteral), else -1.
qsizetype dateEnd(QStringView s, qsizetype i);

// The body of a #…# literal (what stands between the #s) as Jet reads it:
// month/day/year (blank, '/' or '-' between, the month first when that
// makes a date, else the day first), year-month-day, an optional time, or
// a time alone (that time of 30/12/1899); written as the quoted ISO text
// the rewrites give the engines ('yyyy-MM-dd' or 'yyyy-MM-dd HH:mm:ss').
// Nothing when it is neither a date nor a time.
std::optional<QString> dateLiteral(QStringView body);

enum class Tok : unsigned char {
    Word,       // name or keyword
    Number,
    Text,       // '…' or "…"
    Name,       // [name] or `name`
    Date,       // #…# holding a date or a time
    Param,      // ?
    Open,       // (
    Close,      // )
    Comma,
    Semicolon,
    Amp,        // &
    Compare,    // = < > <= >= <> != ==
    Other,      // + - * / \ ^ % . || and the rest
};

// A token of a statement: its text, right after the blanks and comments
// before it (its gap), both read where they lie, in the text as typed or in
// the words the program wrote.
struct Token {
    const QChar* at = nullptr;  // its text
    quint32 gapSize = 0;        // the gap: the characters right before `at`
    quint32 size = 0;
    Tok kind = Tok::Other;
    // The program's own words (a rewrite wrote them), never Access's: no
    // pass reads them as a function, an operator or a keyword of Access's.
    bool written = false;

    QStringView text() const { return QStringView(at, qsizetype(size)); }
    QStringView gap() const { return QStringView(at - gapSize, qsizetype(gapSize)); }
    // Whether it is the word `w` (without regard to case).
    bool isWord(QStringView w) const { return kind == Tok::Word && text().compare(w, Qt::CaseInsensitive) == 0; }
    // Whether it is the one-character token `c`.
    bool is(char16_t c) const { return size == 1 && at->unicode() == c; }
    // Typed: read as the person wrote it.
    bool typedWord(QStringView w) const { return !written && isWord(w); }
};

// Reads `s` as Access reads report SQL, one token after the other, into
// `out`: blanks and comments ("--" as dashComment says, /* … */, and a "#"
// that opens no date, to the line's end as the server reads it) go to the
// gap of the token after them; '…' and "…" are texts (with `backslash`
// escapes, as the session reads them), [name] and `name` names, #…# a date
// or a time (dateEnd), words, numbers, brackets, commas and operators.
// `written` marks the tokens as the program's words. Returns the size of the
// blanks and comments after the last token.
qsizetype readTokens(QStringView s, bool backslash, bool written, std::vector<Token>& out);

// Tokens [from, to) as written, the gap before the first left out; tokens
// side by side that would read as others are written a blank apart.
QString joined(const std::vector<Token>& toks, qsizetype from, qsizetype to);

// The tokens of `s` (views into it), blanks and comments left out.
std::vector<Token> tokenize(QStringView s, bool backslash = false);
// Whether the last token is a quoted text or name left open (it runs to
// the end): the engine reads such a text otherwise, and no rewrite writes
// anything anew in it.
bool leftOpen(const std::vector<Token>& toks, bool backslash);


// One statement while the rewrites edit it: read once from the text as
// typed, following the session's backslashes, into one list of tokens that
// each rewrite, in its turn, reads and writes anew (TokenWriter); what they
// write is kept here, and charged to the statement's pass, whose bounds,
// clock and "Cancelar" every rewrite works under (TextBounds.h).
class Statement {
public:
    Statement(const QString& typed, bool backslash, TextPass& pass);
    // A statement the program makes of another's tokens and words of its
    // own (TokenWriter::copy, write), read by nothing as a string: empty
    // until a TokenWriter finishes it.
    Statement(bool backslash, TextPass& pass);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    const std::vector<Token>& tokens() const { return m_tokens; }
    qsizetype size() const { return qsizetype(m_tokens.size()); }
    const Token& operator[](qsizetype k) const { return m_tokens[size_t(k)]; }
    QStringView text(qsizetype k) const { return m_tokens[size_t(k)].text(); }
    // The blanks and comments after the last token.
    QStringView tail() const { return m_tail; }
    bool backslash() const { return m_backslash; }
    TextPass& pass() const { return m_pass; }
    const QString& typed() const { return m_typed; }

    // The first token at or after `from` that `meets` (called with its
    // index), or size(): a pass's look for what it writes anew, each token
    // it reads a step of the pass (a statement the asks make of another's
    // tokens may hold many times the text typed).
    template <class F>
    qsizetype find(F&& meets, qsizetype from = 0) const {
        for (qsizetype k = from; k < size(); ++k) {
            m_pass.step();
            if (meets(k)) return k;
        }
        return size();
    }

    // The statement as written now. Tokens the rewrites put side by side
    // that would read as other tokens so (two minus signs, which an engine
    // reads as a comment; two words) are written a blank apart.
    QString text() const;
    // Tokens [from, to) as written, the gap before the first left out.
    QString text(qsizetype from, qsizetype to) const;
    // The size of text(from, to), told before it is built; a step of the
    // pass for each token.
    qsizetype textSize(qsizetype from, qsizetype to) const;
    // Tokens [0, to) as written, with the gap before the first.
    QString textBefore(qsizetype to) const;
    // The characters it holds now that the text as typed, each part carried
    // to its place once, does not: the program's words, parts written again
    // and parts kept anew beside others. What its pass is charged for them
    // (TextPass::written) is at least as much: more only by what a rewrite
    // wrote that a later one left out.
    qint64 writtenSize() const;

private:
    friend class TokenWriter;
    // Keeps `parts` one after the other where they stay while the
    // statement lives.
    const QChar* keep(std::initializer_list<QStringView> parts);
    // Room for `size` characters where they stay.
    QChar* room(qsizetype size);

    QString m_typed;
    bool m_backslash;
    TextPass& m_pass;
    std::vector<Token> m_tokens;
    // A list a rewrite wrote over, for the next one to write into: no pass
    // takes memory of its own for what the statement holds.
    std::vector<Token> m_spare;
    QStringView m_tail;
    // What the program wrote, in blocks that never move.
    std::vector<std::unique_ptr<QChar[]>> m_blocks;
    qsizetype m_blockUsed = 0, m_blockSize = 0;
};

// Writes the list of tokens that follows a statement's present one, from
// its tokens (carried) and the program's words (written). What it holds
// beyond the text as typed is charged to the statement's pass as it is
// written, each character once: the program's words, a token or a gap
// carried again (a copy), and what is kept anew to stand side by side (a
// token or a gap of the text as typed put after words or a gap of
// another place); a token or a gap carried once to its place costs
// nothing, the list holding it already. finish() puts the list written in
// place of the one read.
class TokenWriter {
public:
    explicit TokenWriter(Statement& statement);
    TokenWriter(const TokenWriter&) = delete;
    TokenWriter& operator=(const TokenWriter&) = delete;

    // Token k of the list read, with its gap (carry) or without it.
    void carry(qsizetype k) {
        gapOf(k);
        carryBare(k);
    }
    void carryBare(qsizetype k);
    // Tokens [from, to), with their gaps.
    void carry(qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to; ++k) carry(k);
    }
    // Token k's gap, before what is written next.
    void gapOf(qsizetype k);
    // A token of another statement (which outlives this one) with its gap,
    // or that gap alone: a copy, charged as it is written.
    void copy(const Token& t);
    void copyGap(const Token& t);
    // The program's words, read as tokens marked written; `charged`: their
    // characters were charged when the rewrite recorded them.
    void write(QStringView words, bool charged = false);
    void write(const QString& words) { write(QStringView(words)); }
    // Room for `tokens` tokens written in all.
    void reserve(qsizetype tokens) { m_out.reserve(size_t(tokens)); }
    // Tokens [from, to) of the list read, as they stand (the gaps between
    // them, the first one's left out), as the text of one quoted name
    // ("…", each " doubled): its size charged before it is built.
    void writeName(qsizetype from, qsizetype to);
    // The list written takes the place of the one read; with `tail`, the
    // blanks and comments after the last token read follow it.
    void finish(bool tail = true);

private:
    // Appends t; `free`: its characters of the text as typed, carried to
    // their place for the first time (charged if they are kept anew).
    void append(Token t, qsizetype free);
    // A gap before what is written next, after the one pending; `free` as
    // append's.
    void pend(QStringView gap, qsizetype free);
    bool typed(QStringView part) const;

    Statement& m_s;
    std::vector<Token> m_out;
    std::vector<bool> m_carried, m_gapCarried;
    QStringView m_pendingGap;
    // Of the pending gap, the characters of the text as typed carried for
    // the first time: charged once the gap is kept anew.
    qsizetype m_pendingFree = 0;
};

// Access's arithmetic operators, in its order: ^ binds tightest, then a
// sign (unary minus or plus), then * / and %, then \, then Mod, then + and
// -; all of them group from the left.
enum class ArithOp : unsigned char { None, Add, Sub, Mul, Div, Rem, IntDiv, Mod, Pow };
// The operator a token of one character is (Mod is a word); None else.
ArithOp arithOp(QStringView token);
// How tightly a binary operator binds: Pow 7 down to Add and Sub 2; None 0.
int arithPrecedence(ArithOp op);
constexpr int kSignPrecedence = 6;

// The clause words of report SQL and the roles each plays for the readers
// of a statement (compared without regard to case): they differ on purpose
// (JOIN, ON and AS stand inside a FROM clause, EXCEPT ends a FROM clause but
// not an operand of &).
enum ClauseRole : unsigned char {
    // Ends an arithmetic expression of Access SQL: everything binding
    // looser, the clause words around expressions, and MySQL's word
    // operators.
    kEndsExpression = 1,
    // Ends an operand of & (which binds looser than arithmetic and tighter
    // than comparisons).
    kEndsOperand = 2,
    // Ends the count of a LIMIT or OFFSET.
    kEndsCount = 4,
    // Ends a SELECT's FROM clause (as do a ";" and the end of its level).
    kEndsFrom = 8,
};
// The roles of `word` (ClauseRole bits); 0 for any other word.
unsigned clauseRoles(QStringView word);
inline bool endsExpression(QStringView word) { return clauseRoles(word) & kEndsExpression; }

// For each token, the token closing the bracket it opens; -1 for a token
// that opens none or one never closed. One pass over the tokens.
template <class T>
std::vector<qsizetype> closingBrackets(const std::vector<T>& toks) {
    std::vector<qsizetype> closing(toks.size(), -1);
    std::vector<qsizetype> open;
    for (qsizetype k = 0; k < qsizetype(toks.size()); ++k) {
        if (toks[size_t(k)].kind == Tok::Open) {
            open.push_back(k);
        } else if (toks[size_t(k)].kind == Tok::Close && !open.empty()) {
            closing[size_t(open.back())] = k;
            open.pop_back();
        }
    }
    return closing;
}

// An item of one level of brackets: a token alone, or a group from its ( to
// its ) (to the last token when it is never closed).
struct Item {
    qsizetype first, last;
    bool group;
};
// The items of tokens [from, to); `closing` is closingBrackets(toks), read
// once for the whole text, so a recursion over the levels reads each token
// once, however deep.
template <class T>
std::vector<Item> levelItems(const std::vector<T>& toks, const std::vector<qsizetype>& closing, qsizetype from,
                             qsizetype to) {
    std::vector<Item> items;
    for (qsizetype t = from; t < to; ++t) {
        if (toks[size_t(t)].kind != Tok::Open) {
            items.push_back({t, t, false});
            continue;
        }
        const qsizetype e = closing[size_t(t)];
        if (e < 0 || e >= to) {  // not closed: the rest is this group
            items.push_back({t, to - 1, true});
            break;
        }
        items.push_back({t, e, true});
        t = e;
    }
    return items;
}

// Each bracket's closing token and the commas of its own level, read in one
// pass over the tokens.
struct Brackets {
    std::vector<qsizetype> closing;     // as closingBrackets
    std::vector<qsizetype> firstComma;  // per opening token: the first comma of its level, or -1
    std::vector<qsizetype> nextComma;   // per comma: the next comma of its level, or -1
    bool allClosed = true;              // no bracket is left open
    // The arguments of the closed bracket opened at `open`, as token ranges
    // [first, past) between its commas: none for "()".
    std::vector<std::pair<qsizetype, qsizetype>> arguments(qsizetype open) const;
};
template <class T>
Brackets brackets(const std::vector<T>& toks) {
    const size_t n = toks.size();
    Brackets b;
    b.closing.assign(n, -1);
    b.firstComma.assign(n, -1);
    b.nextComma.assign(n, -1);
    struct Open {
        size_t at;
        qsizetype lastComma;
    };
    std::vector<Open> open;
    for (size_t k = 0; k < n; ++k) {
        const Tok t = toks[k].kind;
        if (t == Tok::Open) {
            open.push_back({k, -1});
        } else if (t == Tok::Close && !open.empty()) {
            b.closing[open.back().at] = qsizetype(k);
            open.pop_back();
        } else if (t == Tok::Comma && !open.empty()) {
            Open& o = open.back();
            if (o.lastComma < 0) b.firstComma[o.at] = qsizetype(k);
            else b.nextComma[size_t(o.lastComma)] = qsizetype(k);
            o.lastComma = qsizetype(k);
        }
    }
    b.allClosed = open.empty();
    return b;
}

// The SELECTs of a statement, read from its tokens as they stand when a
// pass starts: where each one's list, FROM clause and other clauses are, its
// items and the names they take, and how deep it stands in brackets. A
// SELECT runs to the bracket closing its level, a ";", a UNION, EXCEPT or
// INTERSECT of its level, or the next SELECT of its level; its clauses are
// read at its own level only (a FROM inside EXTRACT( … ) is none).
struct SelectMap {
    struct Item {
        qsizetype first, last;  // its tokens [first, last), its name with them
        qsizetype end;          // the end of its expression: before AS name, or before the name
        qsizetype name = -1;    // its name's token, or -1
    };
    struct Select {
        qsizetype select = -1;  // the SELECT token
        qsizetype open = -1;    // the bracket it stands in; -1 at the statement's level
        int level = 0;          // the brackets around it
        qsizetype top = -1;     // TOP as typed, followed by its count (a number); -1 when none
        qsizetype list = -1;    // its list's first token: after DISTINCT, DISTINCTROW or ALL, and TOP n
        qsizetype listEnd = -1;  // the token after its list: FROM, a word ending a FROM clause, or its end
        qsizetype from = -1;    // FROM right after its list, or -1
        qsizetype fromEnd = -1;  // the token after its FROM clause
        qsizetype order = -1;   // ORDER of ORDER BY, or -1
        qsizetype limit = -1, offset = -1;  // LIMIT and OFFSET as typed, or -1
        qsizetype end = -1;     // the token after its last
        bool distinct = false;  // DISTINCT or DISTINCTROW
        bool compound = false;  // a part of a UNION, EXCEPT or INTERSECT
        std::vector<qsizetype> commas;  // of its level, in order
        std::vector<Item> items;
        // Each name an item takes (unquotedName), found without regard to
        // case, to the first item taking it.
        QHash<NoCase, int> aliases;
    };
    std::vector<Select> selects;  // in the order of their SELECT tokens
    // Per token: the select whose tokens it stands among, the innermost (the
    // SELECTs in brackets inside it have theirs); -1 outside every SELECT.
    std::vector<int> of;
    // The select whose SELECT token is `k`, or -1.
    int at(qsizetype k) const;
};
// The map of the tokens; its work stepped in `pass`.
SelectMap selectMap(const std::vector<Token>& toks, TextPass& pass);
// A name as written without its brackets, backquotes or quotes (a view of
// the token): what the engines compare, without regard to case (NoCase).
QStringView unquotedName(const Token& t);

// Places count the spots between a statement's tokens twice: beforeGap(k)
// comes before token k's gap, beforeToken(k) right before token k (after
// its gap); beforeGap(size()) is the end, before the blanks and comments
// after the last token.
constexpr qsizetype beforeGap(qsizetype k) { return 2 * k; }
constexpr qsizetype beforeToken(qsizetype k) { return 2 * k + 1; }

// What one pass writes anew in a statement, recorded as it reads the
// statement and written when it ends (writeEdited), so that the next pass
// reads what it wrote. Each edit puts, in place of places [from, to) (at
// `from` when they are equal), its pieces in order: the program's words,
// charged to the statement's pass as they are recorded (and again whenever
// a span holding the edit writes it again); spans of the statement's places
// written again, with the edits inside them, charged as they are written
// (TokenWriter); and spans written as they stand as the text of a quoted
// name (TokenWriter::writeName). Several edits at one place are written by
// their `order`, those of one order as they were recorded.
class PlaceEdits {
public:
    explicit PlaceEdits(const Statement& statement);
    PlaceEdits(const PlaceEdits&) = delete;
    PlaceEdits& operator=(const PlaceEdits&) = delete;

    // A new edit in place of places [from, to); the pieces added after it
    // are what it writes.
    PlaceEdits& edit(qsizetype from, qsizetype to, qint64 order = 0);
    // The program's words; with `doubled`, each of those characters
    // written twice (a quote inside a quoted text).
    PlaceEdits& words(QStringView words, QChar doubled = QChar());
    // Places [from, to) written again.
    PlaceEdits& span(qsizetype from, qsizetype to);
    // Places [from, to) as they stand, as the text of one quoted name.
    PlaceEdits& name(qsizetype from, qsizetype to);
    bool empty() const { return m_edits.empty(); }

private:
    friend void writeEdited(TokenWriter& out, PlaceEdits& edits);
    enum class Kind : unsigned char { Words, Span, Name };
    struct Piece {
        Kind kind;
        qsizetype from, to;  // Words: characters of m_words; else places
    };
    struct PlaceEdit {
        qsizetype from, to;
        qint64 order;
        size_t first, count;  // its pieces
    };
    const Statement& m_s;
    std::vector<PlaceEdit> m_edits;
    std::vector<Piece> m_pieces;
    QString m_words;
};
// Writes the whole statement to `out` ([0, beforeGap(size()) + 1)): its
// places as they stand but where an edit puts its pieces; an edit inside
// places another edit replaces is written only where a span of that one
// writes them. Without recursion, whatever the nesting; every edit and token
// written is a step of the statement's pass.
void writeEdited(TokenWriter& out, PlaceEdits& edits);

// Where the values of a select list's columns come from, for an engine that
// gives expression results no declared type.
struct ColumnOrigin {
    bool date = false;       // a date function's result
    QStringList columns;     // a date when one of these columns is declared a date
    QStringList subqueries;  // a date when the first column of one of these is
    QString star;            // "*" or "t.*": the columns that gives, none made here
};
struct SelectOrigins {
    QString prefix;  // text before the first SELECT (a WITH clause)
    QString from;    // the FROM clause up to WHERE, GROUP BY and the like; empty without one
    std::vector<ColumnOrigin> columns;  // one per select-list item
};
// Functions whose result is a date: DATEADD, DATESERIAL, DATEVALUE, CDATE,
// NOW, DATE, TIME, DATETIME, and VBDATEADD and VBDATESUB (a date plus or
// minus days in report SQL, see AccessDates.h). MIN, MAX, NZ, COALESCE, IFNULL, INT, FIX,
// CHOOSE (its choices), SWITCH (its values), IIF
// (its two results) and NULLIF give a date when their arguments do; anything
// else is not a date. Empty columns when the text is not a SELECT. Read
// within `limits` (a read's, when the text is its statement's).
SelectOrigins selectOrigins(QStringView sql, const TextLimits& limits = {});
// The same of a statement's tokens as they stand (its first SELECT of the
// statement's level), read with their map: nothing is read again.
SelectOrigins selectOrigins(const Statement& statement);
// What the origins hold, in bytes, as a memo counts them.
qint64 heldBytes(const SelectOrigins& origins);

}  // namespace pellavo::db::sqltext
