// Bounds of the work on one SQL text: how long a report's text may be, how
// deep a recursion over it may go, how much its rewrites may write, and the
// clock and "Cancelar" of the read the text is prepared for. A statement is
// read once into tokens that every rewrite edits in turn (SqlText.h); all of
// them work under the statement's one TextPass, as does the server's check
// of the text they write:
//
//   TextPass pass(sql.size(), limits);         // the read's TextLimits, or none
//   for (…) { pass.step(); … }                 // the read's clock and "Cancelar"
//   void level(…) { TextPass::Recursion r(pass); … level(…); }  // the stack
//   pass.charge(chars);                        // what a rewrite writes, as it writes it
//
// Each raises err::ReadOnlyRefused with its Spanish text past its bound
// (ReadCancelled or ReadTimedOut as the read does), so a text that would
// crash, freeze or flood a desk is refused instead. The program's own
// statements are far inside every bound.
#pragma once
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringView>

namespace pellavo::db {

struct ReadWatch;
class TextWatch;

// Longest text of a report statement, in characters: what Access itself
// runs (statements of about 64,000 characters). Every report text is read
// as Access SQL on both engines, and a report shared between companies runs
// on either, so a longer text is refused on both.
inline constexpr qsizetype kLongestReportText = 65'536;

struct TextBounds {
    // Stack one pass's recursion over a text may take, in bytes: a quarter
    // of the smallest stack a program's thread gets (1 MB), whatever the
    // size of the frames (the checked build's are several times larger).
    qint64 stackBytes = 256 * 1024;
    // A rewritten text is at most this many times the typed one, or
    // growthFloor characters for a short one.
    qint64 growth = 32;
    qint64 growthFloor = 64 * 1024;
};

// What a pass over a text works within: its bounds, and the clock and
// "Cancelar" of the read it is prepared for (the read-only connection's,
// while it prepares a read). The program's own statements, which no one
// waits for, get the default bounds and no watch.
struct TextLimits {
    TextBounds bounds;
    TextWatch* watch = nullptr;
};

// A count as the messages write it, with points between its thousands
// ("1.000.000").
QString thousands(qint64 n);

// "La consulta del reporte tiene N caracteres, más que los 65.536 …".
// `what` names the text ("La consulta del reporte", "La consulta de la opción 2"),
// `outcome` says what happens to it ("no se ejecuta", "no se guarda").
QString textTooLongText(qsizetype chars, const QString& what = {}, const QString& outcome = {});
// A text whose brackets or expressions nest too deep to be read.
QString textTooDeepText();
// A text whose rewrite (Format inside Format, …) would pass its bound.
QString textTooBigText();

// Whether `sql` is longer than kLongestReportText.
bool textTooLong(QStringView sql);
// Raises err::ReadOnlyRefused with textTooLongText() when `sql` is too long.
void checkTextLength(QStringView sql, const QString& what = {}, const QString& outcome = {});

// One pass over a text (or one rewrite of it through several passes).
class TextPass {
public:
    // `typed`: the length of the text as typed, which the output's bound
    // follows; `limits`: its bounds, and the read's watch if any.
    explicit TextPass(qsizetype typed, const TextLimits& limits = {});
    // A pass over texts the program makes of a statement's words (the
    // engine's asks about its columns): its work is stepped in `statement`,
    // under its clock and "Cancelar" and within its stack, while what is
    // written of them is charged against `bound` characters of their own,
    // past which `refusal` is raised (err::ReadOnlyRefused); its stack
    // bound is the statement's.
    TextPass(TextPass& statement, qint64 bound, QString (*refusal)());
    ~TextPass();
    TextPass(const TextPass&) = delete;
    TextPass& operator=(const TextPass&) = delete;

    // One level of a recursion over the text, charged to the pass's stack
    // allowance: raises textTooDeepText() once the stack below the pass's
    // start passes its TextBounds::stackBytes.
    class Recursion {
    public:
        explicit Recursion(const TextPass& pass) { pass.deeper(); }
    };
    void deeper() const;

    // `units` more of the text's work done (tokens, characters, nodes):
    // every so often the read's clock and "Cancelar" are looked at (the
    // TextWatch of its limits), and the screen breathes.
    void step(qsizetype units = 1) {
        TextPass& p = *m_steps;
        p.m_pending += units;
        p.m_work += units;
        p.m_sinceLook += units;
        if (p.m_sinceLook >= kStepUnits) p.look();
    }
    // The units of work stepped so far, by every pass over the text.
    qint64 work() const { return m_steps->m_work; }

    // Raises textTooBigText() when a rewritten text of `chars` characters
    // passes outputBound().
    void output(qint64 chars) const;
    qint64 outputBound() const { return m_bound; }

    // `chars` more characters written by a rewrite of the statement (its
    // own words, or a part of the statement written again): raises
    // textTooBigText() once the text as typed and everything every rewrite
    // of it wrote pass outputBound() together.
    void charge(qint64 chars) {
        m_written += chars;
        if (m_typed + m_written > m_bound) tooBig();
    }
    // What the rewrites wrote so far.
    qint64 written() const { return m_written; }

private:
    static constexpr qsizetype kStepUnits = 8192;
    void look();

    [[noreturn]] void tooBig() const;

    TextPass* m_steps = this;  // where the work is stepped
    QString (*m_refusal)() = nullptr;  // past the bound; textTooBigText() when none
    TextWatch* m_watch = nullptr;  // of the read the text is prepared for
    const char* m_base;
    qint64 m_stackBytes;
    qint64 m_typed;
    qint64 m_bound;
    qsizetype m_pending = 0;  // not yet in textWorkDone()
    // Since the clock was last looked at: what a pass of the same read
    // left unlooked at is carried on to the next (many short passes, one
    // for each subquery, look as one long one does).
    qsizetype m_sinceLook = 0;
    qint64 m_work = 0;
    qint64 m_written = 0;
};

// What the work on texts came to on this thread so far: the units every
// pass stepped (TextPass::step), and the thread's processor time the
// engines took, while a read was watched (a TextWatch lived on the thread),
// preparing and running its statements (EngineWork), which is theirs and
// not the program's.
struct TextWorkDone {
    qint64 units = 0;
    qint64 engineNs = 0;
};
TextWorkDone textWorkDone();
// This thread's processor time, in nanoseconds.
qint64 threadCpuNs();

// While one lives on the thread of a watched read, the thread's time is
// the engine's: around an engine's preparing or running of a statement.
class EngineWork {
public:
    EngineWork();
    ~EngineWork();
    EngineWork(const EngineWork&) = delete;
    EngineWork& operator=(const EngineWork&) = delete;

private:
    bool m_counted = false;
};

// The clock and the person waiting of a read, for the passes over its text
// (given in their TextLimits): past the read's time limit a pass raises
// err::ReadTimedOut, after a "Cancelar" err::ReadCancelled, with the read's
// texts, and the screen breathes every few tens of milliseconds. What the
// engines do while one lives on its thread is counted as their work
// (EngineWork), but not what runs while it breathes.
class TextWatch {
public:
    // `limitMs` counted from `started`.
    TextWatch(const ReadWatch& watch, qint64 limitMs, const QElapsedTimer& started);
    // A clock of its own, starting now, of `seconds`.
    TextWatch(const ReadWatch& watch, int seconds);
    ~TextWatch();
    TextWatch(const TextWatch&) = delete;
    TextWatch& operator=(const TextWatch&) = delete;

    // While one lives (a read breathing), what the engines do is not counted
    // as the read's: the program's own statements run then are no part of
    // it.
    class Unwatched {
    public:
        Unwatched();
        ~Unwatched();
        Unwatched(const Unwatched&) = delete;
        Unwatched& operator=(const Unwatched&) = delete;

    private:
        int m_held;
    };
    qint64 elapsedMs() const { return m_started.elapsed(); }
    // Raises when the read is late or stopped; lets the screen breathe.
    void look();

private:
    friend class TextPass;
    const ReadWatch& m_watch;
    qsizetype m_unlooked = 0;  // the work the passes that ended left unlooked at
    qint64 m_limitMs;
    QElapsedTimer m_started;
    QElapsedTimer m_lastBreath;
};

}  // namespace pellavo::db
