// SQLite engine of the connection layer: the local company database (kind
// "Acces"), one file the user can copy (rollback journal, no WAL).
//
// Recordsets stream: while the caller moves forward, values are read from the
// live statement when asked for. Rows are kept only when needed: the first
// kReadAhead rows at open (so small results release the file at once), and
// every remaining row when the caller moves back, asks RecordCount, edits, or
// the connection is about to write (so that a cursor never sees its own
// connection's later changes). Rows passed over while streaming are fetched
// again by re-running the statement when the caller moves back to them.
//
// A read-only connection (typed report SQL) reads a statement's rows at once
// instead, up to the row bound, while its progress check watches the time
// limit and the person waiting (see readRows in ReadOnly.h).
#include <sqlite3.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QScopeGuard>
#include <QtCore/QScopedValueRollback>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/db/CrashSeam.h"
#include "core/db/AccessSql.h"
#include "core/db/Connection.h"
#include "core/db/CurrencySums.h"
#include "core/db/FailedNest.h"
#include "core/db/ReadOnly.h"
#include "core/db/RecordsetBase.h"
#include "core/db/SqliteFunctions.h"
#include "core/db/SqliteSecrets.h"
#include "core/db/SqliteConnection.h"
#include "core/db/SqlText.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/db/KeptByText.h"
#include "core/db/TextBounds.h"
#include "core/vb/VbError.h"

namespace pellavo::db {

namespace {

constexpr int kReadAhead = 64;
constexpr int kStatementCache = 32;
constexpr int kBusyTimeoutMs = 3000;
// Engine steps between two looks at a read-only connection's read: its
// deadline and the person waiting (a few tens of microseconds of work).
constexpr int kProgressOps = 4096;
// Statements longer than this are prepared again at each use rather than
// kept: a report's rewritten text may run to megabytes, and so may its program.
constexpr qsizetype kKeptStatementMost = 64 * 1024;


// Waits for another desk's lock up to the time-out. SQLite's own wait naps
// ever longer between tries (up to a tenth of a second): a desk kept waiting
// wakes too late for the short gaps between another desk's saves, and may
// wait out the whole time-out while that desk saves again and again. Short
// naps of a random length give every waiting desk its turn.
int waitForLock(void* timeoutMs, int count) {
    thread_local QElapsedTimer waited;  // one wait at a time on a thread
    if (count == 0) waited.start();
    if (waited.elapsed() >= reinterpret_cast<intptr_t>(timeoutMs)) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200 + QRandomGenerator::global()->bounded(1800)));
    return 1;
}

void setLockWait(sqlite3* db, int ms = kBusyTimeoutMs) {
    sqlite3_busy_handler(db, waitForLock, reinterpret_cast<void*>(intptr_t(ms)));
}

}  // namespace

Kind kindOfDeclType(const char* decl) {
    if (!decl || !*decl) return Kind::Dynamic;
    const QByteArray u = QByteArray(decl).toUpper();
    if (u == "YESNO" || u.contains("BOOL") || u == "BIT") return Kind::YesNo;
    if (u.contains("DATE") || u.contains("TIME")) return Kind::Date;
    if (u.contains("CHAR") || u.contains("TEXT") || u.contains("CLOB") || u.contains("MEMO") || u.contains("STRING"))
        return Kind::Text;
    if (u.contains("BIGINT")) return Kind::BigInt;
    if (u.contains("INT") || u.contains("COUNTER") || u == "LONG" || u == "BYTE" || u == "SHORT") return Kind::Integer;
    if (u.contains("REAL") || u.contains("FLOA") || u.contains("DOUB") || u.contains("CURRENCY") ||
        u.contains("MONEY") || u.contains("DEC") || u.contains("NUMERIC") || u == "SINGLE" || u == "NUMBER")
        return Kind::Real;
    if (u.contains("BLOB") || u.contains("BINARY") || u.contains("IMAGE")) return Kind::Blob;
    return Kind::Dynamic;
}

int adoNumber(int rc) {
    switch (rc & 0xff) {
    case SQLITE_ERROR:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return err::AdoSyntax;
    default: return err::AdoProvider;  // constraints, locks, I/O, not a database
    }
}

bool isSchemaStatement(const QByteArray& sql) {
    const QByteArray head = sql.trimmed().left(6).toLower();
    return head.startsWith("create") || head.startsWith("alter") || head.startsWith("drop");
}

// Only blanks, semicolons and comments after the first statement.
bool onlyTrailing(sqlite3* db, const char* tail) {
    while (tail && *tail) {
        sqlite3_stmt* extra = nullptr;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, tail, -1, &extra, &next) != SQLITE_OK) return false;
        if (extra) {
            sqlite3_finalize(extra);
            return false;
        }
        if (next == tail) break;
        tail = next;
    }
    return true;
}

namespace {


inline QVariant intVariant(qint64 v) {
    return (v >= INT_MIN && v <= INT_MAX) ? QVariant(int(v)) : QVariant(qlonglong(v));
}

// Copies ASCII text to UTF-16; false when the text is not all ASCII.
inline bool widenAscii(const char* p, int n, char16_t* out) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    if (n >= 16) {
        __m128i high = zero;
        auto block = [&](int i) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            high = _mm_or_si128(high, x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(x, zero));
        };
        int i = 0;
        for (; i + 16 <= n; i += 16) block(i);
        if (i < n) block(n - 16);  // the last 16 bytes again, overlapping
        return _mm_movemask_epi8(high) == 0;
    }
    if (n >= 8) {
        const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i y = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 8), _mm_unpacklo_epi8(y, zero));
        return _mm_movemask_epi8(_mm_or_si128(x, y)) == 0;
    }
#endif
    unsigned char high = 0;
    for (int i = 0; i < n; ++i) {
        high |= static_cast<unsigned char>(p[i]);
        out[i] = static_cast<unsigned char>(p[i]);
    }
    return high < 0x80;
}

// The text as a QString: ASCII, the usual case for names, codes and dates,
// is widened directly; anything else goes through the UTF-8 decoder.
inline QString stringOf(const char* p, int n) {
    if (n == 0) return QString::fromUtf8(p, 0);
    QString s(n, Qt::Uninitialized);
    if (widenAscii(p, n, reinterpret_cast<char16_t*>(s.data()))) return s;
    return QString::fromUtf8(p, n);
}

inline QVariant textValue(const char* p, int n, Kind k) {
    if (k == Kind::Date) {
        QVariant d = dateFromIsoText(p, n);
        if (d.isValid()) return d;
    } else if (k == Kind::YesNo) {
        const QByteArray t = QByteArray::fromRawData(p, n).trimmed().toLower();
        if (t == "true" || t == "-1" || t == "1") return QVariant(-1);
        if (t == "false" || t == "0") return QVariant(0);
    }
    return stringOf(p, n);
}

inline QVariant integerValue(qint64 i, Kind k) {
    switch (k) {
    case Kind::YesNo: return QVariant(i ? -1 : 0);
    case Kind::Real: return QVariant(double(i));
    case Kind::BigInt: return QVariant(qlonglong(i));
    default: return intVariant(i);
    }
}

inline QVariant realValue(double d, Kind k) {
    if (k == Kind::YesNo) return QVariant(d != 0 ? -1 : 0);
    return QVariant(d);
}

inline QVariant blobValue(sqlite3_value* v) {
    const char* p = static_cast<const char*>(sqlite3_value_blob(v));
    return QByteArray(p, sqlite3_value_bytes(v));
}

inline QVariant readValue(sqlite3_value* v, Kind k) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL: return QVariant();
    case SQLITE_INTEGER: return integerValue(sqlite3_value_int64(v), k);
    case SQLITE_FLOAT: return realValue(sqlite3_value_double(v), k);
    case SQLITE_TEXT:
        return textValue(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v), k);
    default: return blobValue(v);
    }
}

// One column of the current row; a single call into SQLite for the value.
inline QVariant readColumn(sqlite3_stmt* st, int c, Kind k) { return readValue(sqlite3_column_value(st, c), k); }

// Short texts of one column seen lately, with the value made from them: a
// column of feed, pen or operator names repeats a few texts over many rows,
// and a hit costs no allocation. A column whose texts rarely repeat turns
// its cache off.
class TextCache {
public:
    static constexpr int kMaxLen = 38;

    // The value kept for this text, or null.
    const QVariant* find(const char* p, int n) {
        const quint64 h = hashOf(p, n);
        Slot* set = &m_slots[(h >> 57) * 2];
        ++m_lookups;
        for (int way = 0; way < 2; ++way) {
            Slot& s = set[way];
            if (s.len == n && std::memcmp(s.bytes, p, size_t(n)) == 0) {
                ++m_hits;
                return &s.value;
            }
        }
        return nullptr;
    }
    const QVariant& keep(const char* p, int n, QVariant value) {
        const quint64 h = hashOf(p, n);
        Slot* set = &m_slots[(h >> 57) * 2];
        Slot& s = set[0].len < 0 ? set[0] : set[1].len < 0 ? set[1] : set[h & 1];
        s.len = qint16(n);
        std::memcpy(s.bytes, p, size_t(n));
        s.value = std::move(value);
        return s.value;
    }
    // Worth keeping once enough texts were looked up.
    bool paysOff() const { return m_lookups < 512 || m_hits * 4 >= m_lookups; }

private:
    static constexpr int kSlots = 256;  // 128 sets of two
    struct alignas(64) Slot {
        qint16 len = -1;
        char bytes[kMaxLen];
        QVariant value;
    };
    static quint64 hashOf(const char* p, int n) {
        constexpr quint64 k = 0x9E3779B97F4A7C15ull;
        quint64 h = quint64(n) * k;
        quint64 w;
        if (n >= 8) {
            for (int i = 0; i + 8 < n; i += 8) {
                std::memcpy(&w, p + i, 8);
                h = (h ^ w) * k;
            }
            std::memcpy(&w, p + n - 8, 8);  // the last 8 bytes, overlapping
        } else {
            w = 0;
            for (int i = 0; i < n; ++i) w = (w << 8) | quint8(p[i]);
        }
        return (h ^ w) * k;
    }
    Slot m_slots[kSlots];
    quint32 m_lookups = 0;
    quint32 m_hits = 0;
};

QString quoteName(const QString& name) { return u'"' + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"'; }

}  // namespace


class SqliteRecordset final : public RecordsetBase {
public:
    SqliteRecordset(std::shared_ptr<SqliteConnection> conn, LockType lock) : m_conn(std::move(conn)), m_lock(lock) {}
    ~SqliteRecordset() override {
        try {
            close();
        } catch (...) {
        }
    }

    void start(const QString& sql, const Params& params);
    // The connection goes: drop the statement, the recordset is closed.
    void invalidate();
    // Keeps every remaining row and lets the statement go.
    void materialise();
    // Reads every remaining row at once, keeping the first n; true when the
    // statement had more. The statement is let go either way.
    bool readUpTo(qint64 n);
    // A bounded read keeps at most these rows and this memory as held (see
    // ReadBounds), the read-ahead of start() too; set before start().
    void limitTo(qint64 rows, qint64 bytes) {
        m_rowLimit = rows;
        m_byteLimit = bytes;
    }
    qint64 bytesKept() const { return m_bytes; }
    bool streaming() const { return m_stmt != nullptr; }

    bool isOpen() const override { return m_open; }
    void close() override;
    bool eof() const override {
        if (!m_open) return true;
        if (m_edit == Edit::Adding) return false;
        return m_total >= 0 && m_pos >= m_total;
    }
    bool bof() const override {
        if (!m_open) return true;
        if (m_edit == Edit::Adding) return false;
        return m_pos < 0 || (m_total >= 0 && m_total == m_deletedCount);
    }
    void moveNext() override;
    void movePrevious() override;
    void moveFirst() override;
    void moveLast() override;
    qint64 recordCount() override;
    QVariant value(int index) const override {
        if (m_stmt && m_pos == m_stmtRow && m_edit == Edit::None && unsigned(index) < unsigned(m_cols))
            return liveValue(index);
        return slowValue(index);
    }
    void addNew() override;
    void setValue(int index, const QVariant& value) override;
    void update() override;
    void cancelUpdate() override;
    void deleteCurrent() override;

private:
    enum class Edit { None, Editing, Adding };

    qint64 bufRows() const { return qint64(m_deleted.size()); }
    bool inBuffer(qint64 r) const { return r >= m_bufBase && r < m_bufBase + bufRows(); }
    void appendStmtRow();
    // Whether the row the statement stands on fits the limits; what it
    // costs as held is counted when it does.
    bool takeRow() {
        if (m_rowLimit >= 0 && m_bufBase + bufRows() >= m_rowLimit) return false;
        if (m_byteLimit < 0) return true;
        qint64 b = heldRowBytes(m_cols);
        for (int i = 0; i < m_cols; ++i) {
            const int t = sqlite3_column_type(m_stmt, i + m_offset);
            if (t == SQLITE_TEXT) b += heldTextBytes(sqlite3_column_bytes(m_stmt, i + m_offset));
            else if (t == SQLITE_BLOB) b += heldBlobBytes(sqlite3_column_bytes(m_stmt, i + m_offset));
        }
        if (m_bytes + b > m_byteLimit) return false;
        m_bytes += b;
        return true;
    }
    void releaseStmt();
    void stepStmt();
    void loadPrefix();
    void restart();
    void requireOpen() const {
        if (!m_open) raise(err::ObjectClosed);
    }
    void requireEditable() const;
    void requireCurrent() const;
    void flushEdit() {
        if (m_edit != Edit::None) update();
    }
    QVariant slowValue(int index) const;
    [[gnu::always_inline]] QVariant liveValue(int index) const {
        sqlite3_value* v = sqlite3_column_value(m_stmt, index + m_offset);
        const Kind k = m_kinds[size_t(index)];
        switch (sqlite3_value_type(v)) {
        case SQLITE_NULL: return QVariant();
        case SQLITE_INTEGER: return integerValue(sqlite3_value_int64(v), k);
        case SQLITE_FLOAT: return realValue(sqlite3_value_double(v), k);
        case SQLITE_TEXT: {
            const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
            const int n = sqlite3_value_bytes(v);
            if (n <= TextCache::kMaxLen && m_cacheState[size_t(index)] != CacheOff) return cachedText(index, p, n);
            return textValue(p, n, k);
        }
        default: return blobValue(v);
        }
    }
    QVariant cachedText(int index, const char* p, int n) const;
    qint64 currentRowid() const;
    int keyField();
    QVariant insertEarly();
    void readRowByRowid(qint64 rowid, std::vector<QVariant>& out);
    QByteArray insertSql(Params& params) const;
    bool updateSql(qint64 rowid, QByteArray& sql, Params& params) const;
    void clearPending() {
        std::fill(m_pendingSet.begin(), m_pendingSet.end(), char(0));
        for (QVariant& v : m_pending) v = QVariant();
    }

    std::shared_ptr<SqliteConnection> m_conn;
    LockType m_lock;
    bool m_open = false;
    QByteArray m_sql;
    Params m_params;
    int m_cols = 0;
    int m_offset = 0;     // 1 when column 0 is the hidden rowid
    int m_rowidCol = -1;  // statement column holding the rowid of editable rows
    std::vector<Kind> m_kinds;
    enum : char { CacheUnused, CacheOn, CacheOff };
    mutable std::vector<char> m_cacheState;
    mutable std::vector<std::unique_ptr<TextCache>> m_caches;

    // Live statement, positioned on row m_stmtRow; the buffer then ends there.
    sqlite3_stmt* m_stmt = nullptr;
    qint64 m_stmtRow = 0;
    // Kept rows [m_bufBase, m_bufBase + bufRows()).
    std::vector<QVariant> m_buf;
    std::vector<qint64> m_rowids;
    std::vector<char> m_deleted;
    qint64 m_bufBase = 0;
    qint64 m_rowLimit = -1;   // limitTo
    qint64 m_byteLimit = -1;
    qint64 m_bytes = 0;
    qint64 m_total = -1;  // rows of the result once known
    qint64 m_pos = 0;     // -1 = BOF, m_total = EOF
    qint64 m_deletedCount = 0;

    // Editing.
    bool m_editable = false;
    QString m_table;
    int m_keyField = -2;  // -2 not looked up yet, -1 none
    Edit m_edit = Edit::None;
    std::vector<QVariant> m_pending;
    std::vector<char> m_pendingSet;
    qint64 m_addedRowid = -1;
    std::vector<QVariant> m_addedRow;
    qint64 m_posBeforeAdd = 0;
};

// ---------------------------------------------------------------------------
// Connection

void SqliteConnection::close() {
    if (!m_db) return;
    const auto open = m_recordsets;
    for (SqliteRecordset* rs : open) rs->invalidate();
    m_recordsets.clear();
    for (sqlite3_stmt* st : std::as_const(m_cache)) sqlite3_finalize(st);
    m_cache.clear();
    sqlite3_close_v2(m_db);  // an open transaction is rolled back
    m_db = nullptr;
    m_level = 0;
    m_nest.clear();
}

QByteArray SqliteConnection::statementText(const QString& sql,
                                           std::shared_ptr<const sqltext::SelectOrigins>* origins) const {
    bool blank = true;
    for (QChar c : sql)
        if (!c.isSpace()) {
            blank = false;
            break;
        }
    if (blank) raise(err::AdoEmptyCommand, QStringLiteral("El texto de la instrucción está vacío."));
    // Report SQL past its length is refused before anything reads it.
    if (m_readOnly) checkTextLength(sql);
    if (!m_accessSql) return sql.toUtf8();
    // Report SQL: the exact sums are the rewrite's last step (setReadOnly).
    // The program's own statements get them after: the origins of the
    // rewrite's tokens hold for them (a sum is no date either way).
    std::shared_ptr<const sqltext::SelectOrigins> kept;
    const QString written = m_rewrites.rewrite(sql, kept, textLimits());
    if (origins) *origins = std::move(kept);
    if (m_readOnly) return written.toUtf8();
    return exactSums(written).toUtf8();
}

QStringList SqliteConnection::declaredTypes(const QString& probe) const {
    QStringList types;
    const QByteArray text = probe.toUtf8();
    sqlite3_stmt* st = nullptr;
    const EngineWork engine;
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st, nullptr) == SQLITE_OK && st)
        for (int i = 0; i < sqlite3_column_count(st); ++i) types << QString::fromUtf8(sqlite3_column_decltype(st, i));
    sqlite3_finalize(st);
    return types;
}

QString SqliteConnection::exactSums(const QString& sql) const {
    if (!sql.contains(QLatin1String("sum"), Qt::CaseInsensitive)) return sql;
    if (const auto it = m_currencySums.entries.constFind(sql); it != m_currencySums.entries.cend()) return it.value();
    return m_currencySums.keep(sql,
                               exactCurrencySums(sql, [this](const QString& probe) { return declaredTypes(probe); }));
}

sqlite3_stmt* SqliteConnection::tryAcquire(const QByteArray& sql) {
    const auto it = m_cache.constFind(sql);
    if (it != m_cache.cend()) {
        sqlite3_stmt* st = it.value();
        m_cache.erase(it);
        return st;
    }
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    m_auth.denied = false;
    const EngineWork engine;
    if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, &tail) != SQLITE_OK || !st) {
        sqlite3_finalize(st);
        return nullptr;
    }
    if (m_readOnly && (!sqlite3_stmt_readonly(st) || sqlite3_column_count(st) <= 0 || !onlyTrailing(m_db, tail))) {
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

sqlite3_stmt* SqliteConnection::acquire(const QByteArray& sql) {
    requireUsable();
    sqlite3_stmt* st = nullptr;
    const auto it = m_cache.constFind(sql);
    if (it != m_cache.cend()) {
        st = it.value();
        m_cache.erase(it);
        if (!m_readOnly) return st;
    } else {
        const char* tail = nullptr;
        m_auth.denied = false;
        const int rc = [&] {
            const EngineWork engine;
            return sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, &tail);
        }();
        if (rc != SQLITE_OK) fail(rc);
        if (!st) raise(err::AdoEmptyCommand, QStringLiteral("El texto de la instrucción está vacío."));
        checkReadable(st, tail);
        if (!onlyTrailing(m_db, tail)) {
            sqlite3_finalize(st);
            raise(err::AdoSyntax, QStringLiteral("Se encontraron caracteres después del final de la instrucción SQL."));
        }
    }
    // A kept statement too: the schema may have changed since.
    if (m_readOnly && !sqlite3_stmt_isexplain(st)) {
        try {
            guardSecrets(sql);
        } catch (...) {
            sqlite3_finalize(st);
            throw;
        }
    }
    return st;
}

void SqliteConnection::release(sqlite3_stmt* st, const QByteArray& sql) {
    if (!st) return;
    if (!m_db) {
        sqlite3_finalize(st);
        return;
    }
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    if (sql.size() > kKeptStatementMost || m_cache.contains(sql)) {
        sqlite3_finalize(st);
        return;
    }
    if (m_cache.size() >= kStatementCache) {
        auto first = m_cache.begin();
        sqlite3_finalize(first.value());
        m_cache.erase(first);
    }
    m_cache.insert(sql, st);
}

// SQLite rolls the whole transaction back after some errors (disk full, I/O
// error, out of memory...): the nest has then failed. Another desk's lock
// (busy after the busy time-out) is a LockConflict. A failure of the file or
// the machine is said in Spanish (see SqliteErrors.h).
void SqliteConnection::fail(int rc) const {
    // The read-only twin's authorizer denied the statement (a denied
    // function fails as a plain error).
    if (m_readOnly && (std::exchange(m_auth.denied, false) || (rc & 0xff) == SQLITE_AUTH))
        raise(err::ReadOnlyRefused, readOnlyRefusedText());
    // Report SQL: a function of Access's that failed (an overflow, an
    // argument out of range) is its run-time error, said in Spanish.
    if (m_readOnly)
        if (const int number = sqliteFunctionError(m_db))
            raise(number, QString::fromUtf8(sqlite3_errmsg(m_db)));
    // Report SQL too deep or too long for the engine: said in Spanish, the
    // engine's words kept.
    if (m_readOnly && sqliteTooComplex(m_db))
        raise(adoNumber(rc), engineTooComplexText(Engine::Sqlite, sqliteEngineWords(m_db)));
    const bool busy = (rc & 0xff) == SQLITE_BUSY;
    QString msg = busy ? sqliteBusyText() : sqliteFailureText(m_db, rc);
    if (m_db && m_level > 0 && !m_nest.failed() && sqlite3_get_autocommit(m_db)) {
        m_nest.set(msg, busy);
        msg += FailedNest::endedByThisError();
    }
    if (busy) throw LockConflict(adoNumber(rc), msg);
    raise(adoNumber(rc), msg);
}

void SqliteConnection::bind(sqlite3_stmt* st, const Params& params) {
    const int expected = sqlite3_bind_parameter_count(st);
    if (expected != params.size())
        raise(err::AdoSyntax, QStringLiteral("La instrucción espera %1 parámetros y se dieron %2.")
                                  .arg(expected)
                                  .arg(params.size()));
    for (int i = 0; i < expected; ++i) {
        const QVariant& v = params[i];
        const int k = i + 1;
        int rc;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, k);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool: rc = sqlite3_bind_int(st, k, v.toBool() ? -1 : 0); break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::SChar:
            case QMetaType::UChar:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULong:
            case QMetaType::ULongLong: rc = sqlite3_bind_int64(st, k, v.toLongLong()); break;
            case QMetaType::Double:
            case QMetaType::Float: rc = sqlite3_bind_double(st, k, v.toDouble()); break;
            case QMetaType::QDate:
            case QMetaType::QDateTime:
            case QMetaType::QTime: {
                char buf[24];
                const int n = isoTextOfDate(v, buf);
                rc = n ? sqlite3_bind_text(st, k, buf, n, SQLITE_TRANSIENT) : sqlite3_bind_null(st, k);
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob64(st, k, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray u = v.toString().toUtf8();
                rc = sqlite3_bind_text64(st, k, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                                         SQLITE_UTF8);
            }
            }
        }
        if (rc != SQLITE_OK) fail(rc);
    }
}

void SqliteConnection::beforeWrite() {
    const auto open = m_recordsets;
    for (SqliteRecordset* rs : open)
        if (rs->streaming()) rs->materialise();
}

QString SqliteConnection::integerKey(const QString& table) {
    const QString k = table.toLower();
    const auto it = m_keys.constFind(k);
    if (it != m_keys.cend()) return it.value();
    StatementLease st(*this, QByteArrayLiteral("select name, type, pk from pragma_table_info(?)"));
    bind(st.get(), {table});
    QString key;
    int keys = 0;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        if (sqlite3_column_int(st.get(), 2) > 0) {
            ++keys;
            const char* type = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
            if (type && qstricmp(type, "INTEGER") == 0)
                key = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
        }
    }
    if (rc != SQLITE_DONE) fail(rc);
    if (keys != 1) key.clear();
    m_keys.insert(k, key);
    return key;
}

qint64 SqliteConnection::run(const QByteArray& sql, const Params& params) {
    noteSchemaChange(sql);
    StatementLease st(*this, sql);
    if (!sqlite3_stmt_readonly(st.get())) beforeWrite();
    bind(st.get(), params);
    const qint64 before = sqlite3_total_changes64(m_db);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(rc);
    if (m_level > 0 && sqlite3_total_changes64(m_db) != before) seam::reach(seam::Point::Write, Engine::Sqlite);
    return sqlite3_total_changes64(m_db) == before ? 0 : sqlite3_changes64(m_db);
}

qint64 SqliteConnection::execute(const QString& sql, const Params& params) {
    requireUsable();
    return run(statementText(sql), params);
}

std::unique_ptr<Recordset> SqliteConnection::open(const QString& sqlOrTable, const Params& params, LockType lock) {
    requireUsable();
    const QString text = sqlOrTable.trimmed();
    if (m_readOnly)
        return readBounded(isBareTableName(text) ? QStringLiteral("select * from ") + text : sqlOrTable, params, {})
            .rows;
    auto rs = std::make_unique<SqliteRecordset>(shared_from_this(), lock);
    rs->start(isBareTableName(text) ? QStringLiteral("select * from ") + text : sqlOrTable, params);
    return rs;
}

// The outermost level takes the write lock at once: a transaction that reads
// first and writes later could not wait for another desk's lock when it
// comes to write (SQLite answers busy at once there), while BEGIN IMMEDIATE
// waits for it up to the busy time-out.
int SqliteConnection::beginTrans() {
    requireUsable();
    syncLevel();
    run(m_level == 0 ? QByteArrayLiteral("BEGIN IMMEDIATE") : "SAVEPOINT sp" + QByteArray::number(m_level + 1));
    return ++m_level;
}

void SqliteConnection::commitTrans() {
    requireUsable();
    syncLevel();
    if (m_level == 0) raise(err::AdoNoTransaction, QStringLiteral("No hay ninguna transacción activa."));
    if (m_level == 1) {
        beforeWrite();
        seam::reach(seam::Point::Commit, Engine::Sqlite);
        run(QByteArrayLiteral("COMMIT"));
    } else {
        run("RELEASE sp" + QByteArray::number(m_level));
    }
    --m_level;
}

void SqliteConnection::rollbackTrans() {
    requireOpen();
    if (m_nest.failed()) {
        // The engine rolled everything back already; the outermost level ends the state.
        if (--m_level <= 0) {
            m_level = 0;
            m_nest.clear();
        }
        return;
    }
    syncLevel();
    if (m_level == 0) raise(err::AdoNoTransaction, QStringLiteral("No hay ninguna transacción activa."));
    beforeWrite();
    if (m_level == 1) {
        run(QByteArrayLiteral("ROLLBACK"));
    } else {
        const QByteArray sp = "sp" + QByteArray::number(m_level);
        run("ROLLBACK TO " + sp);
        run("RELEASE " + sp);
    }
    --m_level;
}

QString SqliteConnection::quote(const QVariant& v) const {
    if (!v.isValid() || v.isNull()) return QStringLiteral("NULL");
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("-1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return v.toString();
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QDate:
    case QMetaType::QDateTime:
    case QMetaType::QTime: {
        const QString t = isoTextOfDate(v);
        return t.isEmpty() ? QStringLiteral("NULL") : u'\'' + t + u'\'';
    }
    default: return u'\'' + v.toString().replace(QStringLiteral("'"), QStringLiteral("''")) + u'\'';
    }
}

bool SqliteConnection::tableExists(const QString& table) {
    requireUsable();
    StatementLease st(*this, QByteArrayLiteral(
                                 "select 1 from sqlite_master where type in ('table','view') and name = ? collate nocase"));
    bind(st.get(), {table});
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail(rc);
    return rc == SQLITE_ROW;
}

QStringList SqliteConnection::columnNames(const QString& table) {
    requireUsable();
    StatementLease st(*this, QByteArrayLiteral("select name from pragma_table_info(?) order by cid"));
    bind(st.get(), {table});
    QStringList names;
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0)));
    if (rc != SQLITE_DONE) fail(rc);
    return names;
}

ReadRows SqliteConnection::boundedRows(const QString& sql, const Params& params, qint64 rows, qint64 bytes,
                                       const ReadWatch& watch) {
    ReadRows out;
    auto rs = std::make_unique<SqliteRecordset>(shared_from_this(), LockType::ReadOnly);
    rs->limitTo(rows, bytes);
    {
        // Preparing the text (its rewrites, the check of its program)
        // runs under the read's clock and "Cancelar" too.
        TextWatch preparing(watch, m_reading->limitMs, m_reading->clock);
        const QScopedValueRollback<TextWatch*> watched(m_preparing, &preparing);
        rs->start(sql, params);
    }
    if (rs->isOpen()) out.cut = rs->readUpTo(rows);
    out.bytes = rs->bytesKept();
    out.rows = std::move(rs);
    return out;
}

// ---------------------------------------------------------------------------
// Recordset

void SqliteRecordset::start(const QString& sql, const Params& params) {
    SqliteConnection& c = *m_conn;
    std::shared_ptr<const sqltext::SelectOrigins> origins;
    const QByteArray text = c.statementText(sql, &origins);
    sqlite3_stmt* st = nullptr;
    QString key;
    if (m_lock != LockType::ReadOnly) {
        if (const auto single = parseSingleTableSelect(QString::fromUtf8(text))) {
            // Rows are found again by rowid: the integer key column when the
            // table has one, otherwise a hidden first column.
            key = c.integerKey(single->table);
            if (!key.isEmpty()) {
                m_editable = true;
                m_table = single->table;
            } else {
                const QString s = QString::fromUtf8(text);
                const QByteArray withRowid =
                    (s.left(single->starPos) + single->qualifier + u".rowid, " + s.mid(single->starPos)).toUtf8();
                st = c.tryAcquire(withRowid);
                if (st && sqlite3_column_count(st) > 1) {
                    m_sql = withRowid;
                    m_offset = 1;
                    m_rowidCol = 0;
                    m_editable = true;
                    m_table = single->table;
                    m_keyField = -1;
                } else if (st) {
                    c.release(st, withRowid);
                    st = nullptr;
                }
            }
        }
    }
    if (!st) {
        st = c.acquire(text);
        m_sql = text;
    }
    m_stmt = st;
    m_params = params;
    try {
        if (!sqlite3_stmt_readonly(st)) c.beforeWrite();
        c.bind(st, params);
        // Columns are read after the first step: a cached statement is
        // prepared again there when the schema changed.
        int rc = [st] {
            const EngineWork engine;
            return sqlite3_step(st);
        }();
        const int columns = sqlite3_column_count(st);
        if (columns == 0) {
            // An action statement: run it; the recordset stays closed.
            c.noteSchemaChange(m_sql);
            while (rc == SQLITE_ROW) rc = sqlite3_step(st);
            if (rc != SQLITE_DONE) c.fail(rc);
            releaseStmt();
            return;
        }
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) c.fail(rc);
        m_cols = columns - m_offset;
        m_kinds.resize(size_t(m_cols));
        m_fieldNames.reserve(m_cols);
        for (int i = 0; i < m_cols; ++i) {
            m_fieldNames << QString::fromUtf8(sqlite3_column_name(st, i + m_offset));
            m_kinds[size_t(i)] = kindOfDeclType(sqlite3_column_decltype(st, i + m_offset));
        }
        if (std::find(m_kinds.begin(), m_kinds.end(), Kind::Dynamic) != m_kinds.end()) {
            // The origins of the text read, not of one with a rowid before.
            const std::vector<char>& dates = c.dateColumns(m_sql, m_offset == 0 ? origins.get() : nullptr);
            for (int i = 0; i < m_cols && size_t(i + m_offset) < dates.size(); ++i)
                if (m_kinds[size_t(i)] == Kind::Dynamic && dates[size_t(i + m_offset)]) m_kinds[size_t(i)] = Kind::Date;
        }
        if (!key.isEmpty()) {
            m_keyField = m_rowidCol = fieldIndex(key);
            if (m_rowidCol < 0) m_editable = false;
        }
        m_pending.resize(size_t(m_cols));
        m_pendingSet.assign(size_t(m_cols), 0);
        m_cacheState.resize(size_t(m_cols));
        m_caches.resize(size_t(m_cols));
        for (int i = 0; i < m_cols; ++i) {
            const Kind k = m_kinds[size_t(i)];
            m_cacheState[size_t(i)] = (k == Kind::Text || k == Kind::Date || k == Kind::Dynamic) ? CacheUnused : CacheOff;
        }
        while (rc == SQLITE_ROW && bufRows() < kReadAhead && takeRow()) {
            appendStmtRow();
            rc = sqlite3_step(st);
        }
        if (rc == SQLITE_ROW) {
            m_stmtRow = bufRows();
        } else {
            if (rc != SQLITE_DONE) c.fail(rc);
            m_total = bufRows();
            releaseStmt();
        }
    } catch (...) {
        releaseStmt();
        throw;
    }
    m_pos = 0;
    m_open = true;
    c.attach(this);
}

void SqliteRecordset::appendStmtRow() {
    for (int i = 0; i < m_cols; ++i) m_buf.push_back(liveValue(i));
    m_rowids.push_back(m_rowidCol >= 0 ? sqlite3_column_int64(m_stmt, m_rowidCol) : 0);
    m_deleted.push_back(0);
}

void SqliteRecordset::releaseStmt() {
    if (!m_stmt) return;
    m_conn->release(m_stmt, m_sql);
    m_stmt = nullptr;
}

void SqliteRecordset::invalidate() {
    if (m_stmt) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_open = false;
    m_edit = Edit::None;
    m_buf.clear();
    m_rowids.clear();
    m_deleted.clear();
}

void SqliteRecordset::close() {
    if (!m_open) return;
    if (m_edit != Edit::None && m_conn->isOpen()) {
        try {
            cancelUpdate();
        } catch (...) {
        }
    }
    releaseStmt();
    m_open = false;
    // The rows' memory goes now, not with the object: a screen closes a
    // read once its grid holds the values, before it builds the grid's rows.
    std::vector<QVariant>().swap(m_buf);
    std::vector<qint64>().swap(m_rowids);
    std::vector<char>().swap(m_deleted);
    m_caches.clear();
    m_cacheState.assign(m_cacheState.size(), CacheOff);
    m_conn->detach(this);
}

void SqliteRecordset::materialise() {
    if (!m_stmt) return;
    const qint64 base = m_bufBase;
    int rc;
    try {
        appendStmtRow();
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) appendStmtRow();
        if (rc != SQLITE_DONE) m_conn->fail(rc);
    } catch (...) {
        m_total = base + bufRows();
        releaseStmt();
        throw;
    }
    m_total = base + bufRows();
    releaseStmt();
}

bool SqliteRecordset::readUpTo(qint64 n) {
    bool more = false;
    if (m_stmt) {
        // The statement stands on the row after the kept ones.
        int rc = SQLITE_ROW;
        try {
            while (rc == SQLITE_ROW) {
                if (m_bufBase + bufRows() >= n || !takeRow()) {
                    more = true;
                    break;
                }
                appendStmtRow();
                rc = sqlite3_step(m_stmt);
            }
            if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_conn->fail(rc);
        } catch (...) {
            m_total = m_bufBase + bufRows();
            releaseStmt();
            throw;
        }
        releaseStmt();
    }
    if (m_bufBase == 0 && bufRows() > n) {
        more = true;
        m_buf.resize(size_t(n * m_cols));
        m_rowids.resize(size_t(n));
        m_deleted.resize(size_t(n));
    }
    m_total = m_bufBase + bufRows();
    return more;
}

// Moves from the row the statement is on to the next one.
void SqliteRecordset::stepStmt() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        if (!m_deleted.empty()) {
            m_buf.clear();
            m_rowids.clear();
            m_deleted.clear();
        }
        m_bufBase = ++m_stmtRow;
        m_pos = m_stmtRow;
        return;
    }
    m_buf.clear();
    m_rowids.clear();
    m_deleted.clear();
    m_total = m_bufBase = m_stmtRow + 1;
    m_pos = m_total;
    releaseStmt();
    if (rc != SQLITE_DONE) m_conn->fail(rc);
}

// Fetches again, by re-running the statement, the rows passed over while streaming.
void SqliteRecordset::loadPrefix() {
    if (m_bufBase == 0) return;
    materialise();
    StatementLease lease(*m_conn, m_sql);
    sqlite3_stmt* st = lease.get();
    m_conn->bind(st, m_params);
    std::vector<QVariant> buf;
    std::vector<qint64> rowids;
    buf.reserve(size_t(m_bufBase * m_cols));
    qint64 k = 0;
    int rc = SQLITE_ROW;
    while (k < m_bufBase && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int i = 0; i < m_cols; ++i) buf.push_back(readColumn(st, i + m_offset, m_kinds[i]));
        rowids.push_back(m_rowidCol >= 0 ? sqlite3_column_int64(st, m_rowidCol) : 0);
        ++k;
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) m_conn->fail(rc);
    buf.insert(buf.end(), std::make_move_iterator(m_buf.begin()), std::make_move_iterator(m_buf.end()));
    rowids.insert(rowids.end(), m_rowids.begin(), m_rowids.end());
    std::vector<char> deleted(size_t(k), 0);
    deleted.insert(deleted.end(), m_deleted.begin(), m_deleted.end());
    const qint64 shift = m_bufBase - k;  // rows gone since the first run
    m_buf = std::move(buf);
    m_rowids = std::move(rowids);
    m_deleted = std::move(deleted);
    m_pos -= shift;
    m_posBeforeAdd -= shift;
    m_total -= shift;
    m_bufBase = 0;
}

// Runs the statement again from its first row (only while still streaming:
// nothing was written since it started).
void SqliteRecordset::restart() {
    releaseStmt();
    m_buf.clear();
    m_rowids.clear();
    m_deleted.clear();
    m_bufBase = 0;
    m_stmt = m_conn->acquire(m_sql);
    m_conn->bind(m_stmt, m_params);
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        m_stmtRow = 0;
        m_pos = 0;
        return;
    }
    m_total = 0;
    m_pos = 0;
    releaseStmt();
    if (rc != SQLITE_DONE) m_conn->fail(rc);
}

void SqliteRecordset::moveNext() {
    if (m_stmt && m_pos == m_stmtRow && m_edit == Edit::None) {  // streaming
        stepStmt();
        return;
    }
    requireOpen();
    flushEdit();
    if (eof()) raise(err::BofOrEof);
    if (m_stmt && m_pos == m_stmtRow) {
        stepStmt();
        return;
    }
    if (m_pos < m_bufBase - 1) loadPrefix();  // from BOF with rows passed over
    qint64 r = m_pos + 1;
    const qint64 end = m_bufBase + bufRows();
    while (r < end && m_deleted[size_t(r - m_bufBase)]) ++r;
    if (r < end) m_pos = r;
    else m_pos = m_stmt ? m_stmtRow : m_total;
}

void SqliteRecordset::movePrevious() {
    requireOpen();
    flushEdit();
    if (bof()) raise(err::BofOrEof);
    materialise();
    qint64 r = m_pos - 1;
    while (r >= m_bufBase && m_deleted[size_t(r - m_bufBase)]) --r;
    if (r >= 0 && r < m_bufBase) {
        loadPrefix();
        r = m_pos - 1;
        while (r >= 0 && m_deleted[size_t(r)]) --r;
    }
    m_pos = r < 0 ? -1 : r;
}

void SqliteRecordset::moveFirst() {
    requireOpen();
    flushEdit();
    if (m_stmt && m_bufBase > 0) {
        restart();
        return;
    }
    if (m_bufBase > 0) loadPrefix();
    const qint64 end = m_bufBase + bufRows();
    qint64 r = 0;
    while (r < end && m_deleted[size_t(r)]) ++r;
    if (r < end || (m_stmt && r == m_stmtRow)) {
        m_pos = r;
        return;
    }
    m_pos = m_total;
    raise(err::BofOrEof);
}

void SqliteRecordset::moveLast() {
    requireOpen();
    flushEdit();
    materialise();
    qint64 r = m_total - 1;
    while (r >= m_bufBase && m_deleted[size_t(r - m_bufBase)]) --r;
    if (r >= 0 && r < m_bufBase) {
        loadPrefix();
        r = m_total - 1;
        while (r >= 0 && m_deleted[size_t(r)]) --r;
    }
    if (r < 0) {
        m_pos = m_total;
        raise(err::BofOrEof);
    }
    m_pos = r;
}

qint64 SqliteRecordset::recordCount() {
    requireOpen();
    materialise();
    return m_total - m_deletedCount;
}

QVariant SqliteRecordset::cachedText(int index, const char* p, int n) const {
    auto& cache = m_caches[size_t(index)];
    if (!cache) {
        cache = std::make_unique<TextCache>();
        m_cacheState[size_t(index)] = CacheOn;
    }
    if (const QVariant* hit = cache->find(p, n)) {
        // A text column keeps QStrings: copying the string skips the variant's type dispatch.
        if (m_kinds[size_t(index)] == Kind::Text) return QVariant(*static_cast<const QString*>(hit->constData()));
        return *hit;
    }
    if (!cache->paysOff()) {
        cache.reset();
        m_cacheState[size_t(index)] = CacheOff;
        return textValue(p, n, m_kinds[size_t(index)]);
    }
    return cache->keep(p, n, textValue(p, n, m_kinds[size_t(index)]));
}

QVariant SqliteRecordset::slowValue(int index) const {
    requireOpen();
    if (index < 0 || index >= m_cols) raise(err::SubscriptOutOfRange);
    if (m_edit != Edit::None) {
        if (m_pendingSet[size_t(index)]) return m_pending[size_t(index)];
        if (m_edit == Edit::Adding) {
            auto* self = const_cast<SqliteRecordset*>(this);
            if (m_addedRowid < 0 && index == self->keyField()) return self->insertEarly();
            return m_addedRowid >= 0 ? m_addedRow[size_t(index)] : QVariant();
        }
    }
    requireCurrent();
    if (m_stmt && m_pos == m_stmtRow) return readColumn(m_stmt, index + m_offset, m_kinds[size_t(index)]);
    return m_buf[size_t((m_pos - m_bufBase) * m_cols + index)];
}

void SqliteRecordset::requireCurrent() const {
    if (m_pos < 0 || (m_total >= 0 && m_pos >= m_total)) raise(err::BofOrEof);
    if (m_stmt && m_pos == m_stmtRow) return;
    if (!inBuffer(m_pos) || m_deleted[size_t(m_pos - m_bufBase)]) raise(err::BofOrEof);
}

void SqliteRecordset::requireEditable() const {
    requireOpen();
    if (!m_editable || m_lock == LockType::ReadOnly)
        raise(err::NotUpdatable,
              QStringLiteral("El conjunto de registros no admite actualizaciones: ábralo sobre una tabla o "
                             "sobre \"select * from\" una sola tabla, sin bloqueo de solo lectura."));
}

qint64 SqliteRecordset::currentRowid() const {
    if (m_stmt && m_pos == m_stmtRow) return sqlite3_column_int64(m_stmt, m_rowidCol);
    return m_rowids[size_t(m_pos - m_bufBase)];
}

int SqliteRecordset::keyField() {
    if (m_keyField == -2) {
        const QString key = m_conn->integerKey(m_table);
        m_keyField = key.isEmpty() ? -1 : fieldIndex(key);
    }
    return m_keyField;
}

void SqliteRecordset::readRowByRowid(qint64 rowid, std::vector<QVariant>& out) {
    const QByteArray sql = ("select * from " + quoteName(m_table) + " where rowid = ?").toUtf8();
    StatementLease st(*m_conn, sql);
    m_conn->bind(st.get(), {rowid});
    const int rc = sqlite3_step(st.get());
    out.assign(size_t(m_cols), QVariant());
    if (rc == SQLITE_ROW) {
        const int n = std::min(m_cols, sqlite3_column_count(st.get()));
        for (int i = 0; i < n; ++i) out[size_t(i)] = readColumn(st.get(), i, m_kinds[size_t(i)]);
    } else if (rc != SQLITE_DONE) {
        m_conn->fail(rc);
    }
}

QByteArray SqliteRecordset::insertSql(Params& params) const {
    QString cols, marks;
    for (int i = 0; i < m_cols; ++i) {
        if (!m_pendingSet[size_t(i)]) continue;
        if (!cols.isEmpty()) {
            cols += u", ";
            marks += u", ";
        }
        cols += quoteName(m_fieldNames[i]);
        marks += u'?';
        params << m_pending[size_t(i)];
    }
    const QString table = quoteName(m_table);
    if (cols.isEmpty()) return ("insert into " + table + " default values").toUtf8();
    return ("insert into " + table + " (" + cols + ") values (" + marks + ")").toUtf8();
}

bool SqliteRecordset::updateSql(qint64 rowid, QByteArray& sql, Params& params) const {
    QString sets;
    for (int i = 0; i < m_cols; ++i) {
        if (!m_pendingSet[size_t(i)]) continue;
        if (!sets.isEmpty()) sets += u", ";
        sets += quoteName(m_fieldNames[i]) + u" = ?";
        params << m_pending[size_t(i)];
    }
    if (sets.isEmpty()) return false;
    params << rowid;
    sql = ("update " + quoteName(m_table) + " set " + sets + " where rowid = ?").toUtf8();
    return true;
}

QVariant SqliteRecordset::insertEarly() {
    Params params;
    const QByteArray sql = insertSql(params);
    m_conn->run(sql, params);
    m_addedRowid = sqlite3_last_insert_rowid(m_conn->handle());
    clearPending();
    readRowByRowid(m_addedRowid, m_addedRow);
    return m_keyField >= 0 ? m_addedRow[size_t(m_keyField)] : QVariant(m_addedRowid);
}

void SqliteRecordset::addNew() {
    requireEditable();
    flushEdit();
    materialise();
    m_posBeforeAdd = m_pos;
    m_edit = Edit::Adding;
    m_addedRowid = -1;
    m_addedRow.clear();
    clearPending();
}

void SqliteRecordset::setValue(int index, const QVariant& value) {
    requireEditable();
    if (index < 0 || index >= m_cols) raise(err::SubscriptOutOfRange);
    if (m_edit == Edit::None) {
        requireCurrent();
        materialise();
        clearPending();
        m_edit = Edit::Editing;
    }
    m_pending[size_t(index)] = value;
    m_pendingSet[size_t(index)] = 1;
}

void SqliteRecordset::update() {
    requireOpen();
    if (m_edit == Edit::None) return;
    if (m_edit == Edit::Adding) {
        qint64 rowid = m_addedRowid;
        Params params;
        if (rowid < 0) {
            const QByteArray sql = insertSql(params);
            m_conn->run(sql, params);
            rowid = sqlite3_last_insert_rowid(m_conn->handle());
        } else {
            QByteArray sql;
            if (updateSql(rowid, sql, params)) m_conn->run(sql, params);
        }
        std::vector<QVariant> row;
        readRowByRowid(rowid, row);
        materialise();
        std::move(row.begin(), row.end(), std::back_inserter(m_buf));
        m_rowids.push_back(rowid);
        m_deleted.push_back(0);
        m_pos = m_total++;
    } else {
        const qint64 rowid = currentRowid();
        QByteArray sql;
        Params params;
        if (updateSql(rowid, sql, params)) {
            m_conn->run(sql, params);
            std::vector<QVariant> row;
            readRowByRowid(rowid, row);
            std::move(row.begin(), row.end(), m_buf.begin() + (m_pos - m_bufBase) * m_cols);
        }
    }
    m_edit = Edit::None;
    m_addedRowid = -1;
    m_addedRow.clear();
    clearPending();
}

void SqliteRecordset::cancelUpdate() {
    requireOpen();
    if (m_edit == Edit::Adding) {
        const qint64 rowid = m_addedRowid;
        m_edit = Edit::None;
        m_pos = m_posBeforeAdd;
        m_addedRowid = -1;
        m_addedRow.clear();
        if (rowid >= 0) m_conn->run(("delete from " + quoteName(m_table) + " where rowid = ?").toUtf8(), {rowid});
    }
    m_edit = Edit::None;
    clearPending();
}

void SqliteRecordset::deleteCurrent() {
    requireEditable();
    if (m_edit == Edit::Adding) {
        cancelUpdate();
        return;
    }
    m_edit = Edit::None;
    clearPending();
    requireCurrent();
    materialise();
    const qint64 rowid = currentRowid();
    m_conn->run(("delete from " + quoteName(m_table) + " where rowid = ?").toUtf8(), {rowid});
    m_deleted[size_t(m_pos - m_bufBase)] = 1;
    ++m_deletedCount;
}

// ---------------------------------------------------------------------------

qsizetype sqlitePathMost() {
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return (vfs ? vfs->mxPathname : 512) - qsizetype(std::strlen("-journal"));
}

namespace {

// The path as the engine makes it whole: absolute, through no link.
QString wholePath(const QFileInfo& info) {
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty()) return canonical;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

}  // namespace

// A missing file (Existing) raises the provider error 80004005 naming the
// file, as the Jet provider does: callers handle that number as "database
// not available", which is what a missing company file means to them.
std::shared_ptr<Connection> openSqlite(const QString& path, OpenMode mode) {
    const QFileInfo info(path);
    if (mode == OpenMode::Existing && !info.exists()) {
        if (const QString refused = folderRefusedText(path); !refused.isEmpty()) raise(err::AdoProvider, refused);
        raise(err::AdoProvider, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    }
    if (info.isDir()) raise(err::AdoProvider, QStringLiteral("'%1' es una carpeta, no una base de datos.").arg(path));
    if (const qsizetype size = QFile::encodeName(wholePath(info)).size(); size > sqlitePathMost())
        raise(err::AdoProvider,
              QStringLiteral("La ruta de la base de datos '%1' es demasiado larga: ocupa %2 bytes y la base de datos "
                             "admite hasta %3. Muévala a una carpeta de ruta más corta o acorte su nombre.")
                  .arg(path)
                  .arg(size)
                  .arg(sqlitePathMost()));

    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr);
    auto fail = [&](const QString& what) {
        // A journal beside it this desk may not read is said whole: whose it
        // is and what to do.
        const QString journal = unreadableJournalText(path);
        const QString detail = journal.isEmpty() ? sqliteErrorWords(db) : sqliteEngineWords(db);
        sqlite3_close_v2(db);
        raise(err::AdoProvider, what.arg(path) + (journal.isEmpty() ? QString() : u' ' + journal) + u" (" + detail + u')');
    };
    if (rc != SQLITE_OK) fail(QStringLiteral("No se pudo abrir la base de datos '%1'."));
    sqlite3_extended_result_codes(db, 1);
    setLockWait(db);
    rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr);
    if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
        fail(QStringLiteral("El archivo '%1' no es una base de datos válida."));
    if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) {
        sqlite3_close_v2(db);
        raise(err::AdoProvider, QStringLiteral("La base de datos '%1' está ocupada por otro puesto. Espere unos "
                                               "segundos y vuelva a intentarlo.")
                                    .arg(path));
    }
    if (rc != SQLITE_OK) fail(QStringLiteral("No se pudo abrir la base de datos '%1'."));
    // One file the user can copy: rollback journal, not WAL.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    rc = sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = registerAccessFunctions(db);
    if (rc != SQLITE_OK) fail(QStringLiteral("No se pudo preparar la base de datos '%1'."));
    return std::make_shared<SqliteConnection>(db, path);
}

bool setSqliteLockWait(Connection& conn, int ms) {
    auto* c = dynamic_cast<SqliteConnection*>(&conn);
    if (!c || !c->handle()) return false;
    setLockWait(c->handle(), std::max(0, ms));
    return true;
}

std::shared_ptr<Connection> sqliteReadOnlyTwin(const Connection& inUse, const ReadBounds& bounds) {
    const auto* main = dynamic_cast<const SqliteConnection*>(&inUse);
    if (!main) return nullptr;
    const QString path = main->path();
    if (!QFileInfo::exists(path)) {
        if (const QString refused = folderRefusedText(path); !refused.isEmpty()) raise(err::AdoProvider, refused);
        raise(err::AdoProvider, QStringLiteral("No se encuentra el archivo '%1'.").arg(path));
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    auto fail = [&] {
        const QString detail = sqliteErrorWords(db);
        sqlite3_close_v2(db);
        raise(err::AdoProvider, QStringLiteral("No se pudo abrir la base de datos '%1'.").arg(path) + u" (" + detail + u')');
    };
    if (rc != SQLITE_OK) fail();
    sqlite3_extended_result_codes(db, 1);
    setLockWait(db);
    // ATTACH passes as read-only: no database can be attached at all.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    rc = sqlite3_exec(db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = registerAccessFunctions(db);
    if (rc == SQLITE_OK) rc = registerAccessDateFunctions(db);
    if (rc != SQLITE_OK) fail();
    auto conn = std::make_shared<SqliteConnection>(db, path);
    conn->setReadOnly(bounds);
    conn->setAccessSql(inUse.accessSql());
    sqlite3_progress_handler(db, kProgressOps, &SqliteConnection::onProgress, conn.get());
    return conn;
}


}  // namespace pellavo::db
