/*
 * Measures the work done on an SQL text and raises when it is too long, too deep, writes too much,
 * runs late or is cancelled. Passes step their units into one root TextPass; once 8192 have
 * gathered, look() moves them to the thread's totals and asks the TextWatch. Those totals are
 * thread-local and also hold the engine's processor time, so a read's passes, watch and EngineWork
 * belong on one thread, and the watch must outlive its passes.
 */
#include "core/db/TextBounds.h"

#include <QtCore/QLocale>
#include <time.h>
#include <algorithm>
#include <limits>
#include <utility>

#include "core/db/ReadOnly.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

// How often a read's text lets the screen breathe.
constexpr qint64 kTextBreathMs = 20;

// The watches living on this thread (none while a read breathes): what the
// engines do meanwhile is counted as theirs. Only a measure of the thread's
// time: EngineWork sits around engine calls made far from any read's
// values (a recordset's steps, a probe's prepare), and the bounds, the
// clock and "Cancelar" are never read from here.
thread_local int t_watched = 0;
// textWorkDone(), and the engine's work under way (EngineWork).
thread_local TextWorkDone t_done;
thread_local int t_engineDepth = 0;
// Set by the outermost EngineWork, and meaningful only while the depth is above zero.
thread_local qint64 t_engineFrom = 0;


// Where this call's frame lies on the stack (the frame, never a copy of a
// local the checked build keeps elsewhere).
[[gnu::noinline]] const char* stackHere() {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<const char*>(__builtin_frame_address(0));
#else
    volatile char here = 0;
    return const_cast<const char*>(&here);
#endif
}

}  // namespace

QString thousands(qint64 n) { return QLocale(QLocale::Spanish, QLocale::Argentina).toString(n); }

QString textTooLongText(qsizetype chars, const QString& what, const QString& outcome) {
    return QStringLiteral("%1 tiene %2 caracteres, más que los %3 que puede tener una consulta de reporte, y %4. "
                          "Acórtela (por ejemplo, con menos columnas o condiciones).")
        .arg(what.isEmpty() ? QStringLiteral("La consulta del reporte") : what, thousands(chars),
             thousands(kLongestReportText), outcome.isEmpty() ? QStringLiteral("no se ejecuta") : outcome);
}

QString textTooDeepText() {
    return QStringLiteral("La consulta del reporte anida demasiados paréntesis, funciones u operaciones para leerla, "
                          "y no se ejecuta. Escríbala con menos niveles.");
}

QString textTooBigText() {
    return QStringLiteral("La consulta del reporte, escrita para la base de datos, quedaría demasiado larga (por "
                          "ejemplo, por Format dentro de Format), y no se ejecuta. Escríbala con menos niveles.");
}

// A text of exactly 65,536 characters still passes.
bool textTooLong(QStringView sql) { return sql.size() > kLongestReportText; }

void checkTextLength(QStringView sql, const QString& what, const QString& outcome) {
    if (textTooLong(sql)) raise(err::ReadOnlyRefused, textTooLongText(sql.size(), what, outcome));
}

TextPass::TextPass(qsizetype typed, const TextLimits& limits)
    : m_watch(limits.watch), m_base(stackHere()), m_stackBytes(limits.bounds.stackBytes), m_typed(typed) {
    // Takes over the units earlier passes left: after one that ended with 5,000, this pass looks
    // once 3,192 more are stepped.
    if (m_watch) m_sinceLook = std::exchange(m_watch->m_unlooked, 0);
    const TextBounds& b = limits.bounds;
    const qint64 most = std::numeric_limits<qint64>::max() / 4;
    // By default 10,000 typed characters allow 320,000, while 100 would give 3,200 and so get the
    // floor of 65,536.
    m_bound = std::max(b.growthFloor, std::min(most, qint64(typed)) * std::clamp<qint64>(b.growth, 1, 1024));
}

// Copies the statement's m_steps, not its address, so a pass made from another such pass still
// steps into the root. The typed length is 0, so only what is written counts against the bound.
TextPass::TextPass(TextPass& statement, qint64 bound, QString (*refusal)())
    : m_steps(statement.m_steps),
      m_refusal(refusal),
      m_watch(statement.m_watch),
      m_base(statement.m_base),
      m_stackBytes(statement.m_stackBytes),
      m_typed(0),
      m_bound(bound) {}

TextPass::~TextPass() {
    // A pass stepping into another holds no units of its own to hand on.
    if (m_steps != this) return;
    t_done.units += m_pending;
    if (m_watch) m_watch->m_unlooked += m_sinceLook;
}

void TextPass::deeper() const {
    const char* here = stackHere();
    // The distance is taken either way, as the stack may grow up or down.
    const qint64 used = here < m_base ? qint64(m_base - here) : qint64(here - m_base);
    if (used > m_stackBytes) raise(err::ReadOnlyRefused, textTooDeepText());
}

void TextPass::output(qint64 chars) const {
    if (chars > m_bound) tooBig();
}

void TextPass::tooBig() const { raise(err::ReadOnlyRefused, m_refusal ? m_refusal() : textTooBigText()); }

void TextPass::look() {
    t_done.units += m_pending;
    // Cleared before the watch is asked, because it may raise and the destructor would then count
    // these units twice.
    m_pending = 0;
    m_sinceLook = 0;
    if (m_watch) m_watch->look();
}

qint64 threadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

TextWorkDone textWorkDone() {
    TextWorkDone done = t_done;
    // Adds the running engine call's time so far, which its destructor has not yet stored.
    if (t_engineDepth > 0) done.engineNs += threadCpuNs() - t_engineFrom;
    return done;
}

EngineWork::EngineWork() {
    // Left uncounted for its whole life, so the destructor leaves the depth alone even if a watch
    // starts meanwhile.
    if (t_watched == 0) return;
    m_counted = true;
    // Only the outermost of nested calls starts the clock, so shared time is counted once.
    if (t_engineDepth++ == 0) t_engineFrom = threadCpuNs();
}

EngineWork::~EngineWork() {
    if (m_counted && --t_engineDepth == 0) t_done.engineNs += threadCpuNs() - t_engineFrom;
}

TextWatch::TextWatch(const ReadWatch& watch, qint64 limitMs, const QElapsedTimer& started)
    : m_watch(watch), m_limitMs(limitMs), m_started(started) {
    m_lastBreath.start();
    ++t_watched;
}

TextWatch::TextWatch(const ReadWatch& watch, int seconds)
    : m_watch(watch), m_limitMs(qint64(std::max(1, seconds)) * 1000) {
    m_started.start();
    m_lastBreath.start();
    ++t_watched;
}

TextWatch::~TextWatch() { --t_watched; }

TextWatch::Unwatched::Unwatched() : m_held(std::exchange(t_watched, 0)) {}

TextWatch::Unwatched::~Unwatched() { t_watched = m_held; }

void TextWatch::look() {
    // The limit is rounded up to whole seconds for the message: 1,500 ms reads as 2.
    if (m_started.elapsed() >= m_limitMs)
        raise(err::ReadTimedOut, readTimedOutText(int((m_limitMs + 999) / 1000)));
    if (m_watch.breathe && m_lastBreath.elapsed() >= kTextBreathMs) {
        m_lastBreath.start();
        const Unwatched unwatched;
        try {
            m_watch.breathe();
        } catch (...) {
        }
    }
    // Asked after the breath, so a cancel made during it stops the read at this same look.
    if (m_watch.cancelled && m_watch.cancelled()) raise(err::ReadCancelled, readCancelledText());
}

}  // namespace pellavo::db
