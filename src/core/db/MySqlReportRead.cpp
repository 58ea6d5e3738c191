// The report session's read on a server: the guard's questions to the
// session, the report's prepare and its columns, the column probes of the
// date rewrite, and the statement's rows read as they come within the
// bounds, under the clock and "Cancelar".
#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>
#include <poll.h>
#include <sys/socket.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QScopeGuard>
#include <QtCore/QScopedValueRollback>
#include <algorithm>
#include <exception>
#include <optional>

#include "core/db/MySqlConnectionClass.h"
#include "core/db/MySqlReportGuard.h"
#include "core/db/MySqlValues.h"
#include "core/db/ReadOnly.h"
#include "core/db/ReportSql.h"
#include "core/db/SqlText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace mysqlconn {

std::vector<QStringList> MySqlConnection::guardRows(const QByteArray& sql) {
    m_lastCode = 0;
    const Result r = query(sql);
    std::vector<QStringList> out;
    out.reserve(size_t(r.rows.size()));
    for (qsizetype i = 0; i < r.rows.size(); ++i) {
        QStringList row;
        for (int k = 0; k < r.columns.size(); ++k) row << r.rows.at(i, k).toString();
        out.push_back(std::move(row));
    }
    return out;
}

void MySqlConnection::abandon() noexcept {
    if (m_db) {
        static const QByteArray readOnly = QByteArrayLiteral("SET SESSION TRANSACTION READ ONLY");
        mysql_real_query(m_db, readOnly.constData(), static_cast<unsigned long>(readOnly.size()));
    }
    m_lost = true;
}

bool MySqlConnection::quietly(const QByteArray& sql) noexcept {
    if (!m_db || m_lost) return false;
    if (mysql_real_query(m_db, sql.constData(), static_cast<unsigned long>(sql.size())) == 0) return true;
    m_lost = true;
    return false;
}

// The report session's prepares wait for the server without blocking: the
// server may take long over a long text, or wait for a lock another session
// holds on a table it names. The read's clock and "Cancelar" are looked at
// and the screen breathes (the TextWatch of the read being prepared; with
// none, the read's time limit bounds the wait). A prepare stopped is ended
// on the server (or the session cut when that cannot be done in time), its
// answer read, and the stop raised.
bool MySqlConnection::prepareWatched(MYSQL_STMT* st, const QByteArray& text) {
    if (!m_readOnly) return mysql_stmt_prepare(st, text.constData(), static_cast<unsigned long>(text.size())) == 0;
    int err = 0;
    int status = mysql_stmt_prepare_start(&err, st, text.constData(), static_cast<unsigned long>(text.size()));
    if (!status) return err == 0;
    QElapsedTimer clock, sinceKill;
    clock.start();
    const qint64 limitMs = qint64(std::max(1, m_bounds.seconds)) * 1000 + kGraceMs;
    const unsigned long thread = mysql_thread_id(m_db);
    std::exception_ptr stopped;
    bool severed = false;
    const auto sever = [&] {
        severed = true;
        m_lost = true;
        ::shutdown(mysql_get_socket(m_db), SHUT_RDWR);
    };
    while (status) {
        pollfd p{mysql_get_socket(m_db), 0, 0};
        if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
        if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
        if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
        const int n = ::poll(&p, 1, kSliceMs);
        int ready = 0;
        if (n > 0) {
            if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                ready = status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
            if (p.revents & POLLIN) ready |= MYSQL_WAIT_READ;
            if (p.revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
            if (p.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
        } else if (n < 0 && errno != EINTR && !severed) {
            sever();
        }
        if (ready) {
            status = mysql_stmt_prepare_cont(&err, st, ready);
            continue;
        }
        if (stopped) {
            if (!severed && sinceKill.elapsed() >= kGraceMs) sever();  // the server did not end it in time
            continue;
        }
        try {
            if (m_preparing) {
                const QScopedValueRollback<bool> breathing(m_breathing, true);
                m_preparing->look();
            } else if (clock.elapsed() >= limitMs) {
                raise(err::ReadTimedOut, readTimedOutText(std::max(1, m_bounds.seconds)));
            }
        } catch (const VbError&) {
            stopped = std::current_exception();
            sinceKill.start();
            if (!killQuery(thread, 1)) sever();
        }
    }
    if (stopped) std::rethrow_exception(stopped);
    return err == 0;
}

MySqlConnection::Prepared MySqlConnection::prepareReport(const QString& one) {
    Prepared p;
    if (m_readOnly) {
        p.scan = m_guard.checkText(one);
        checkExpressions(p.scan);
    }
    const QByteArray text = one.toUtf8();
    if (m_readOnly) checkPacket(text.size());
    // On a read-only session what preparing tells is refused after what the
    // server says of its names (a procedure's CALL has no result set).
    guarded(true, [&] {
        p.names.clear();
        p.refusal.clear();
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st) fail();
        StmtGuard guard{st};
        bool prepared = false;
        try {
            prepared = prepareWatched(st, text);
        } catch (...) {
            m_guard.viewsUnknown();  // stopped: what it opened is not known
            throw;
        }
        if (!prepared) {
            // What it opened before it failed is not known.
            m_guard.viewsUnknown();
            fail(mysql_stmt_errno(st), mysql_stmt_error(st));
        }
        p.opening = m_guard.openings();
        MYSQL_RES* meta = mysql_stmt_result_metadata(st);
        if (!meta) {
            if (m_readOnly) p.refusal = readOnlyRefusedText();
            return Result{};
        }
        ResGuard metaGuard{meta};
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < n; ++i) {
            const MYSQL_FIELD& f = fields[i];
            if (m_readOnly && p.refusal.isEmpty()) {
                // Where the column comes from, past aliases and derived names.
                p.refusal = reportsql::secretResultColumn(QString::fromUtf8(f.org_table, int(f.org_table_length)),
                                                          QString::fromUtf8(f.org_name, int(f.org_name_length)));
            }
            p.names << QString::fromUtf8(f.name, int(f.name_length));
        }
        return Result{};
    });
    return p;
}

// The views this prepare opens are views of the statement it is asked for
// (its FROM clauses and WITH clause, rewritten alike), which that
// statement's own prepare opens too: the guard, which counts the views
// opened since it last read the session's count as the statement's, counts
// nothing the statement does not open.
std::vector<ColumnKind> MySqlConnection::columnKindsOf(const QString& probe, TextPass& pass) {
    ensureUsable();
    // Nothing is prepared that the guard would not let the statement be.
    if (!reportsql::scanMySql(probe, backslashEscapes(), pass,
                             mariaDb() ? reportsql::Dialect::MariaDb : reportsql::Dialect::MySql)
             .refusal.isEmpty())
        return {};
    const QByteArray utf8 = probe.toUtf8();
    checkPacket(utf8.size());
    std::vector<ColumnKind> kinds;
    guarded(true, [&] {
        kinds.clear();
        MYSQL_STMT* st = mysql_stmt_init(m_db);
        if (!st) fail();
        StmtGuard guard{st};
        if (!prepareWatched(st, utf8)) {
            // The session's failures (lost, interrupted, a lock waited for
            // too long) are the read's; the text's own (a column of the
            // query around it, an alias) leave the columns untold.
            const unsigned code = mysql_stmt_errno(st);
            if (code >= CR_MIN_ERROR || code == ER_LOCK_WAIT_TIMEOUT || code == ER_LOCK_DEADLOCK ||
                code == ER_QUERY_INTERRUPTED || code == ER_STATEMENT_TIMEOUT || code == ER_OUTOFMEMORY ||
                code == ER_OUT_OF_RESOURCES)
                fail(code, mysql_stmt_error(st));
            return Result{};
        }
        MYSQL_RES* meta = mysql_stmt_result_metadata(st);
        if (!meta) return Result{};
        ResGuard metaGuard{meta};
        const unsigned n = mysql_num_fields(meta);
        const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
        for (unsigned i = 0; i < n; ++i) {
            switch (fields[i].type) {
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_NEWDATE:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_DATETIME2:
            case MYSQL_TYPE_TIMESTAMP:
            case MYSQL_TYPE_TIMESTAMP2: kinds.push_back(ColumnKind::Date); break;
            case MYSQL_TYPE_DECIMAL:
            case MYSQL_TYPE_NEWDECIMAL:
                // The company's Currency columns are DECIMAL(19,4); one of no
                // decimals holds whole numbers.
                kinds.push_back(fields[i].decimals > 0 ? ColumnKind::Currency : ColumnKind::Number);
                break;
            case MYSQL_TYPE_TINY:
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_INT24:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_FLOAT:
            case MYSQL_TYPE_DOUBLE:
            case MYSQL_TYPE_YEAR: kinds.push_back(ColumnKind::Number); break;
            case MYSQL_TYPE_VARCHAR:
            case MYSQL_TYPE_VAR_STRING:
            case MYSQL_TYPE_STRING:
            case MYSQL_TYPE_TINY_BLOB:
            case MYSQL_TYPE_MEDIUM_BLOB:
            case MYSQL_TYPE_LONG_BLOB:
            case MYSQL_TYPE_BLOB:
                // A text unless of the binary character set (63).
                kinds.push_back(fields[i].charsetnr == 63 ? ColumnKind::Other : ColumnKind::Text);
                break;
            default: kinds.push_back(ColumnKind::Other);
            }
        }
        return Result{};
    });
    return kinds;
}

QStringList MySqlConnection::preparedColumns(const QString& sql) {
    ensureUsable();
    const QString& one = sql;
    const Prepared p = prepareReport(one);
    if (m_readOnly) {
        m_guard.checkServer(one, p.scan);
        if (!p.refusal.isEmpty()) raise(err::ReadOnlyRefused, p.refusal);
    }
    return p.names;
}

// Rows are read as they come (the server streams them), up to the bound.
// Inside the guard's compound statement (MariaDB) a statement with more is
// read on to its end, its rows past the bound dropped as they come, so that
// the server's check after the read judges the rows kept (the server gives
// one row past the bound unless the statement's own LIMIT asks more); what
// cannot be read to that check within the clock, or is stopped, shows
// nothing. Elsewhere such a statement is cut and ended on the server (KILL
// QUERY through a connection of its own) before what is left of its result
// is freed, since freeing an unfinished result reads all of it. Every wait for
// the server goes through the non-blocking calls, so that the person
// waiting sees the screen breathe and can stop the statement, which is then
// ended on the server the same way; so is one that outlives the time limit
// (the server's own limit ends it first where the server has one). A
// statement that stops is never run again.
ReadRows MySqlConnection::readBounded(const QByteArray& text, const ReadWatch& watch, const ReadBudget& budget) {
    ensureUsable();
    if (m_reading) raise(err::AdoProvider, readBusyText());
    const QString one = QString::fromUtf8(text);
    m_guard.startRead(budget.laterRead);
    // Checked and run on the session it was prepared on: a session opened
    // again meanwhile (the server ended the last one) prepares it anew.
    Prepared p;
    int prepares = 0, turnedDown = 0, unseen = 0;
    // After the server turned the compound statement down: checked by the
    // look-ups (once), and sent bare when it runs no such statement; a
    // looked-up read turned down is prepared again (`again`) for new
    // look-ups, which count the views its prepare opens.
    bool longWay = false, bare = false, again = false;
    // The check a bare resend keeps (kept: whether there is one).
    bool kept = false;
    Check checked = Check::InStatement;
    // A run cut at its byte bound and sent again for its rows (CutAgain),
    // on the read's one clock.
    std::optional<qint64> cutRows;
    QElapsedTimer sinceFirstRun;
    for (;;) {
        if (prepares == 0 || again || m_guard.openings() != p.opening) {
            if (!std::exchange(again, false) && ++prepares > kReportPrepares)
                raise(err::AdoProvider, QStringLiteral("Se perdió la conexión con el servidor MySQL una y otra vez "
                                                       "mientras se revisaba la consulta del reporte."));
            p = prepareReport(one);
            if (!p.refusal.isEmpty()) {
                m_guard.checkServer(one, p.scan);
                raise(err::ReadOnlyRefused, p.refusal);
            }
            if (mysql::reportReadHook()) mysql::reportReadHook()(mysql::ReportReadStep::Prepared, mysql_thread_id(m_db));
        }
        const Check check =
            kept ? checked : longWay ? Check::LookedUp : m_guard.checkOf(p.scan, budget.laterRead);
        if (check == Check::LookedUp && !kept) {
            try {
                m_guard.checkServer(one, p.scan, longWay);
            } catch (const VbError& e) {
                // Preparing it opened a view none of its names was when they
                // were looked up: a name read otherwise than the server reads
                // it, or one another connection made a view meanwhile, which
                // the next checks find as it is (a few at most).
                if (e.description() != unseenViewRefusedText() || ++unseen >= kReadsTurnedDown) throw;
                again = true;
                longWay = true;
                continue;
            }
        }
        m_guard.refreshHidden();
        if (m_guard.openings() != p.opening) {
            kept = false;
            continue;
        }
        const bool wrapped = !bare && m_guard.textReleasesLocks();
        if (mysql::reportReadHook()) mysql::reportReadHook()(mysql::ReportReadStep::Sending, mysql_thread_id(m_db));
        try {
            std::optional<qint64> viewsAfter;
            const qint64 rows = std::min(budget.rowsUnder(m_bounds), cutRows.value_or(budget.rowsUnder(m_bounds)));
            const QByteArray sent = wrapped ? m_guard.textToSend(one, check, p.scan, rows + 1) : one.toUtf8();
            // The report's own size is said, beside what the check around it leaves it.
            const qint64 own = one.toUtf8().size();
            checkPacket(own, sent.size() - own);
            if (!sinceFirstRun.isValid()) sinceFirstRun.start();
            const qint64 spent = cutRows ? sinceFirstRun.elapsed() : 0;
            ReadRows out = stream(sent, watch, budget, wrapped, &viewsAfter, spent, wrapped && !cutRows);
            m_guard.readEnded(check, p.scan, wrapped ? viewsAfter : std::nullopt);
            return out;
        } catch (const CutAgain& c) {
            cutRows = c.rows;
            m_guard.viewsUnknown();
            continue;
        } catch (const GuardRetry& r) {
            // Sent bare, a looked-up read keeps its look-ups. Turned down by
            // the server's check (what it reads changed since the look-ups,
            // or as it ran), it is looked up again, a few times at most.
            if (r.bare && check != Check::InStatement) {
                kept = true;
                checked = check;
            }
            if (!r.bare) {
                kept = false;
                if (r.afterRead) m_guard.viewsUnknown();
                if (check != Check::InStatement) {
                    if (++turnedDown >= kReadsTurnedDown) raise(err::ReadOnlyRefused, mysqlguard::changedWhileReadRefusedText());
                    again = true;
                }
            }
            longWay = true;
            bare = bare || r.bare;
        } catch (...) {
            m_guard.viewsUnknown();
            throw;
        }
    }
}

ReadRows MySqlConnection::stream(const QByteArray& sql, const ReadWatch& watch, const ReadBudget& budget,
                                 bool wrapped, std::optional<qint64>* viewsAfter, qint64 spentMs, bool mayCutAgain) {
    checkPacket(sql.size());
    applyServerLimit();
    const ReadBounds bounds = m_bounds;
    const int seconds = std::max(1, bounds.seconds);
    // Where the server ends the statement itself, its error comes first.
    // What preparing the text and the earlier runs took is already spent
    // (the preparing's clock runs on from the read's start).
    const TextWatch* preparing = m_preparing;
    const qint64 deadlineMs =
        qint64(seconds) * 1000 + (m_serverLimits ? kGraceMs : 0) - (preparing ? preparing->elapsedMs() : spentMs);
    const qint64 limit = budget.rowsUnder(bounds);
    const qint64 byteLimit = budget.bytesUnder(bounds);

    m_reading = true;
    // Cleared when nothing of the statement ran, or when the guard's
    // compound statement ran to its end, letting go of them itself.
    bool mayHoldLocks = true;
    const auto done = qScopeGuard([&] {
        m_reading = false;
        m_breathing = false;
        if (mayHoldLocks) m_guard.releaseUserLocks();
    });
    enum class Stop { None, Cancelled, TimedOut, Cut };
    Stop stop = Stop::None;
    bool killed = false;
    bool severed = false;
    QElapsedTimer clock, lastBreath, lastLook, sinceKill;
    clock.start();
    const unsigned long thread = mysql_thread_id(m_db);

    // The socket is shut: whatever the library waits for ends in a lost connection.
    const auto sever = [&] {
        severed = true;
        m_lost = true;
        ::shutdown(mysql_get_socket(m_db), SHUT_RDWR);
    };
    const auto kill = [&] {
        if (killed) return;
        killed = true;
        sinceKill.start();
        // Someone is waiting (a press of "Cancelar", the time limit): a
        // server that does not take the KILL within about a second is given
        // up on, and the session cut instead.
        if (!killQuery(thread, 1)) sever();
    };
    // The person waiting and the clock; the statement is stopped once.
    const auto look = [&] {
        lastLook.start();
        if (watch.breathe && (!lastBreath.isValid() || lastBreath.elapsed() >= kBreathMs)) {
            lastBreath.start();
            m_breathing = true;
            const TextWatch::Unwatched unwatched;
            try {
                watch.breathe();
            } catch (...) {
            }
            m_breathing = false;
        }
        if (stop == Stop::None) {
            if (watch.cancelled && watch.cancelled()) stop = Stop::Cancelled;
            else if (clock.elapsed() >= deadlineMs) stop = Stop::TimedOut;
            if (stop != Stop::None) kill();
        } else if (killed && !severed && sinceKill.elapsed() >= kGraceMs) {
            sever();  // the server did not end it in time
        }
    };
    // Waits until the socket is ready for what the library asks.
    const auto wait = [&](int status) -> int {
        pollfd p{mysql_get_socket(m_db), 0, 0};
        if (status & MYSQL_WAIT_READ) p.events |= POLLIN;
        if (status & MYSQL_WAIT_WRITE) p.events |= POLLOUT;
        if (status & MYSQL_WAIT_EXCEPT) p.events |= POLLPRI;
        for (;;) {
            p.revents = 0;
            const int n = ::poll(&p, 1, kSliceMs);
            if (n > 0) {
                // A closed or failed socket: let the library try and find out.
                if (p.revents & (POLLHUP | POLLERR | POLLNVAL))
                    return status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE | MYSQL_WAIT_EXCEPT);
                int ready = 0;
                if (p.revents & POLLIN) ready |= MYSQL_WAIT_READ;
                if (p.revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
                if (p.revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
                if (ready) return ready;
            } else if (n < 0 && errno != EINTR) {
                sever();
            }
            look();
        }
    };
    // Rows past the bound, read on to the check after the read and dropped
    // (a bound reached only once the time limit had passed is no cut).
    bool readingOn = false, cutInTime = false;
    // How long the rows up to the cut took, and since when the rest is
    // dropped; `cutAgain` once it is ended to be sent again.
    qint64 toCutMs = 0;
    QElapsedTimer readingOnFor;
    bool cutAgain = false;
    // A failure as the person waiting should read it; the session is
    // opened again before its next statement when it was lost.
    const auto failed = [&](unsigned code, const QByteArray& message) {
        if (connectionLost(code)) m_lost = true;
        if (stop == Stop::Cancelled) raise(err::ReadCancelled, readCancelledText());
        if (stop == Stop::TimedOut)
            raise(err::ReadTimedOut, cutInTime ? cutUncheckedText(seconds) : readTimedOutText(seconds));
        if (code == CR_NET_PACKET_TOO_LARGE) raise(mysql::adoErrorNumber(code), valueTooBigText(bounds.valueBytes));
        // The server's own limit ended it while it was read on.
        if (cutInTime && code == ER_STATEMENT_TIMEOUT)
            raise(err::ReadTimedOut,
                  cutUncheckedText(seconds) + QStringLiteral(" (") + serverMessage(code, message.constData()) + u')');
        try {
            fail(code, message.constData());
        } catch (const ConnectionLost& lost) {
            raise(err::AdoProvider, reportLostText() + lost.detail());
        }
    };

    int err = 0;
    int status = mysql_real_query_start(&err, m_db, sql.constData(), static_cast<unsigned long>(sql.size()));
    while (status) status = mysql_real_query_cont(&err, m_db, wait(status));
    if (err) {
        const unsigned code = mysql_errno(m_db);
        if (wrapped && stop == Stop::None) {
            const auto retry = m_guard.retry(code, QString::fromUtf8(mysql_error(m_db)));
            if (retry != mysqlguard::ReportGuard::Retry::No) {
                mayHoldLocks = false;
                throw GuardRetry{retry == mysqlguard::ReportGuard::Retry::Bare};
            }
        }
        failed(code, mysql_error(m_db));
    }
    MYSQL_RES* res = mysql_use_result(m_db);
    if (!res) {
        if (mysql_field_count(m_db) != 0) failed(mysql_errno(m_db), mysql_error(m_db));
        // What the compound statement has left to say is not read: the
        // session is opened again.
        if (wrapped) m_lost = true;
        raise(err::ReadOnlyRefused, readOnlyRefusedText());
    }

    Result r = rowsResult(res);
    const unsigned n = mysql_num_fields(res);
    unsigned code = 0;
    QByteArray message;
    qint64 bytes = 0;
    for (;;) {
        if (stop != Stop::None) break;
        MYSQL_ROW row = nullptr;
        status = mysql_fetch_row_start(&row, res);
        while (status) status = mysql_fetch_row_cont(&row, res, wait(status));
        if (!row) {
            code = mysql_errno(m_db);
            message = mysql_error(m_db);
            break;
        }
        // The clock, not the count, says when to look (rows that come just
        // inside the wait's slice never let it run out).
        const auto lookNow = [&] {
            if (!lastLook.isValid() || lastLook.elapsed() >= kBreathMs) look();
        };
        if (readingOn) {
            lookNow();
            continue;
        }
        const unsigned long* lengths = mysql_fetch_lengths(res);
        qint64 rowBytes = heldRowBytes(n);
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) rowBytes += mysql::heldBytes(r.columns.at(i), lengths[i]);
        if (r.rows.size() >= limit || bytes + rowBytes > byteLimit) {
            if (wrapped) {
                // The rest is dropped as the result is freed, below: read
                // there a packet at a time, without taking each row apart.
                readingOn = true;
                cutInTime = clock.elapsed() < qint64(seconds) * 1000;
                toCutMs = clock.elapsed();
                readingOnFor.start();
                lookNow();
                break;
            }
            stop = Stop::Cut;
            break;
        }
        bytes += rowBytes;
        QVariant* values = r.rows.appendRow();
        for (unsigned i = 0; i < n; ++i)
            if (row[i]) values[i] = mysql::decodeText(r.columns.at(i), row[i], lengths[i]);
        lookNow();
    }
    const bool late = clock.elapsed() >= qint64(seconds) * 1000;
    if (stop != Stop::None) kill();
    if (code == CR_SERVER_LOST && stop == Stop::None && !severed) {
        // The library drops the connection when a row is longer than its
        // largest packet, and says only that the connection was lost. Lost
        // in the middle of the rows while the server still answers is that
        // (a server that ends a session says why; one that went away does
        // not answer).
        killed = true;
        if (killQuery(thread, 1)) code = CR_NET_PACKET_TOO_LARGE;
    }
    // The session is opened again before its next statement.
    if (code == CR_NET_PACKET_TOO_LARGE) m_lost = true;
    // What is left of an unfinished result is read and dropped here, the
    // person waiting and the clock looked at as it comes.
    status = mysql_free_result_start(res);
    while (status) {
        if (!lastLook.isValid() || lastLook.elapsed() >= kBreathMs) look();
        // A cut at the byte bound long before the row bound leaves the
        // server much to make and send: past what the run to the cut took
        // (a second at least), it is ended and sent again for those rows.
        if (readingOn && mayCutAgain && !cutAgain && stop == Stop::None && r.rows.size() + 1 < limit &&
            readingOnFor.elapsed() > std::max<qint64>(1000, toCutMs)) {
            cutAgain = true;
            kill();
        }
        status = mysql_free_result_cont(res, wait(status));
    }
    // The rest of the compound statement: the user locks let go, its last
    // result (the count of views opened, and whether the session's time
    // limit stopped anything in it), and its end.
    std::optional<qint64> counted;
    bool reachedEnd = false, limitHit = false;
    if (wrapped && !severed && !m_lost) {
        bool ended = code == 0 && stop == Stop::None;
        while (mysql_more_results(m_db)) {
            int next = 0;
            status = mysql_next_result_start(&next, m_db);
            while (status) status = mysql_next_result_cont(&next, m_db, wait(status));
            if (next > 0) {
                if (ended) {
                    code = mysql_errno(m_db);
                    message = mysql_error(m_db);
                }
                ended = false;
                if (connectionLost(mysql_errno(m_db))) m_lost = true;
                break;
            }
            if (next < 0) break;
            if (MYSQL_RES* extra = mysql_use_result(m_db)) {
                MYSQL_ROW row = nullptr;
                status = mysql_fetch_row_start(&row, extra);
                while (status) status = mysql_fetch_row_cont(&row, extra, wait(status));
                bool number = false;
                const qint64 n = row && row[0] ? QByteArray(row[0]).toLongLong(&number) : 0;
                counted = number ? std::optional<qint64>(n) : std::nullopt;
                // Its second column: the statements of the block that the
                // session's time limit stopped.
                limitHit = limitHit || !row || mysql_num_fields(extra) < 2 || !row[1] ||
                           QByteArray(row[1]).toLongLong() != 0;
                status = mysql_free_result_start(extra);
                while (status) status = mysql_free_result_cont(extra, wait(status));
            }
        }
        if (ended) mayHoldLocks = false;
        if (ended && viewsAfter) *viewsAfter = counted;
        reachedEnd = ended;
    }
    if (cutAgain && stop == Stop::None && !severed && !m_lost) throw CutAgain{qint64(r.rows.size())};
    // Rows read on to the check after the read are shown only once the
    // compound statement has run to its end: a session lost or cut before
    // it shows nothing.
    if (wrapped && readingOn && stop == Stop::None && code == 0 && !reachedEnd) {
        m_lost = true;
        raise(err::AdoProvider, reportLostText().trimmed());
    }
    // The server ends some statements at its own limit without an error
    // (BENCHMARK answers 0), and rows may come once the limit has passed:
    // what arrives that late is a stopped read, never a result.
    if (code == 0 && (late || limitHit) && (stop == Stop::None || stop == Stop::Cut)) stop = Stop::TimedOut;
    // The guard's check after the read said no: its rows are dropped.
    if (wrapped && stop == Stop::None && code != 0 &&
        m_guard.retry(code, QString::fromUtf8(message)) == mysqlguard::ReportGuard::Retry::LongWay)
        throw GuardRetry{false, true};
    if (stop == Stop::Cancelled || stop == Stop::TimedOut || code != 0) failed(code, message);
    ReadRows out;
    out.cut = stop == Stop::Cut || readingOn;
    out.bytes = bytes;
    out.rows = std::make_unique<MySqlRecordset>(weak_from_this(), std::move(r), false);
    return out;
}

}  // namespace mysqlconn

bool mySqlReadRows(Connection& conn, const QString& sql, const ReadWatch& watch, const ReadBudget& budget,
                   ReadRows& out) {
    auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn);
    if (!c) return false;
    if (!c->readOnly()) raise(err::AdoProvider, QStringLiteral("La conexión no es de sólo lectura."));
    c->ensureOpen();
    // Preparing the text (its rewrites, the check of what it reads) runs
    // under the read's clock and "Cancelar", which the statement's own run
    // then goes on with.
    TextWatch preparing(watch, c->bounds().seconds);
    const QScopedValueRollback<TextWatch*> watched(c->preparing(), &preparing);
    out = c->readBounded(c->serverText(sql).toUtf8(), watch, budget);
    return true;
}

ReadBounds* mySqlReadBounds(Connection& conn) {
    auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn);
    return c && c->readOnly() ? &c->bounds() : nullptr;
}

std::function<void(mysql::ReportReadStep, unsigned long)>& mysql::reportReadHook() {
    static std::function<void(ReportReadStep, unsigned long)> hook;
    return hook;
}

qint64 mysql::sessionQuestions(Connection& conn) {
    auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn);
    return c ? c->questions() : -1;
}

qint64 mysql::sessionStatus(Connection& conn, const QString& variable) {
    auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn);
    return c ? c->status(variable) : -1;
}

void mysql::readAsOnMySql(Connection& conn, ViewsCount views) {
    if (auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn)) c->readAsOnMySql(views == ViewsCount::Counted);
}

bool mySqlPreparedColumns(Connection& conn, const QString& sql, const ReadWatch& watch, QStringList& out) {
    auto* c = dynamic_cast<mysqlconn::MySqlConnection*>(&conn);
    if (!c) return false;
    TextWatch preparing(watch, c->bounds().seconds);
    const QScopedValueRollback<TextWatch*> watched(c->preparing(), &preparing);
    out = c->preparedColumns(c->statement(sql));
    return true;
}

}  // namespace pellavo::db
