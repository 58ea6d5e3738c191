#include "core/schema/CompanyDatabase.h"

#include <QtCore/QSet>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/schema/Ddl.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/WorkLeftovers.h"
#include "core/vb/VbError.h"

namespace pellavo::schema {

namespace {

struct CatalogHolder {
    CatalogDeclaration declare = nullptr;
    std::unique_ptr<Catalog> catalog;
};

CatalogHolder& holder() {
    static CatalogHolder h;
    return h;
}

}  // namespace

void setCompanyCatalog(CatalogDeclaration declare) {
    CatalogHolder& h = holder();
    if (h.declare == declare && h.catalog) return;
    h.declare = declare;
    h.catalog.reset();
}

const Catalog& companyCatalog() {
    CatalogHolder& h = holder();
    if (!h.catalog) {
        if (!h.declare) raise(err::ObjectNotSet);
        auto c = std::make_unique<Catalog>();
        h.declare(*c);
        c->validate();
        h.catalog = std::move(c);
    }
    return *h.catalog;
}

void Comprobar_Tablas(bool skip, const Progress& progress) {
    const std::shared_ptr<db::Connection> conn = G().Conexion_Principal;
    if (!conn) raise(err::ObjectNotSet);
    if (!conn->isOpen()) raise(err::ObjectClosed);
    Comprobar_Tablas(*conn, companyCatalog(), skip, progress);
}

void buildCompanySchema(db::Connection& conn, const Catalog& catalog, const Progress& progress) {
    catalog.validate();
    for (const Table& t : catalog.tables())
        if (t.addedIn == 0 && !conn.tableExists(t.name)) createBaseTable(conn, catalog, t);
    Comprobar_Tablas(conn, catalog, true, progress);
}

namespace {

// One building at a time in a server's database: a named lock of the server,
// which it lets go by itself when the session ends (a desk that dies
// included).
class ServerBuildLock {
public:
    explicit ServerBuildLock(db::Connection& conn) : m_conn(conn) {
        if (conn.engine() != db::Engine::MySql) return;
        NativeSql native(m_conn);
        if (m_conn.scalar(QStringLiteral("SELECT GET_LOCK(") + kName + QStringLiteral(", 0)")).toLongLong() != 1)
            raise(err::PermissionDenied, QStringLiteral("otro puesto está creando la empresa en esta base; espere a "
                                                        "que termine y vuelva a conectarse"));
        m_held = true;
    }
    ~ServerBuildLock() {
        if (!m_held) return;
        try {
            NativeSql native(m_conn);
            m_conn.scalar(QStringLiteral("SELECT RELEASE_LOCK(") + kName + QLatin1Char(')'));
        } catch (...) {
            // A lost session has let it go already.
        }
    }
    ServerBuildLock(const ServerBuildLock&) = delete;
    ServerBuildLock& operator=(const ServerBuildLock&) = delete;

private:
    // Server-wide names: the database's own, cut to the names' length.
    static inline const QString kName = QStringLiteral("CONCAT('empresa_en_creacion.', MD5(DATABASE()))");
    db::Connection& m_conn;
    bool m_held = false;
};

// What a building that was cut off may have left short, on a database nobody
// has worked on yet: the template rows of a table made without them (its
// rows and the table are written apart), and the initial values of the
// columns added so far (a server may have stopped between adding a column
// and setting it). Each of these statements gives the same result when it
// runs again; the building then goes on from where it stopped.
void makeUpForACutOffBuilding(db::Connection& conn, const Catalog& catalog) {
    NativeSql native(conn);
    const db::Engine e = conn.engine();
    for (const Table& t : catalog.tables()) {
        if (!conn.tableExists(t.name)) continue;
        UpgradeContext ctx{conn, catalog, &t};
        for (const Fixup& f : t.onCreate) f.run(ctx);
        // A table the upgrade makes is made whole, without running the
        // columns' fix-ups.
        if (t.addedIn != 0) continue;
        if (!t.seedRows.empty() && conn.scalar("SELECT COUNT(*) FROM " + quoteName(t.name, e)).toLongLong() == 0)
            addSeedRows(conn, t);
        QSet<QString> have;
        for (const QString& name : conn.columnNames(t.name)) have.insert(name.toLower());
        for (const Column& c : t.columns)
            if (c.since != 0 && have.contains(c.name.toLower()))
                for (const Fixup& f : c.fixups) f.run(ctx);
    }
}

const Table& unfinishedMarker() {
    static const Table t = [] {
        Table m;
        m.name = QString::fromLatin1(kUnfinishedCompanyTable);
        m.column(QStringLiteral("desde"), Type::DateTime);
        return m;
    }();
    return t;
}

}  // namespace

CompanyState companyState(db::Connection& conn) {
    if (conn.tableExists(QString::fromLatin1(kUnfinishedCompanyTable))) return CompanyState::Unfinished;
    if (conn.tableExists(QStringLiteral("usuario"))) return CompanyState::Company;
    NativeSql native(conn);
    const QString tables = conn.engine() == db::Engine::MySql
                               ? QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES "
                                                "WHERE TABLE_SCHEMA = DATABASE()")
                               : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table', 'view') "
                                                "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'");
    return conn.scalar(tables).toLongLong() == 0 ? CompanyState::Empty : CompanyState::Other;
}

void buildCompanyIn(db::Connection& conn, const Progress& progress) {
    const Catalog& catalog = companyCatalog();
    const ServerBuildLock lock(conn);
    // Looked at again under the lock: another desk may have built it.
    const CompanyState state = companyState(conn);
    if (state == CompanyState::Company) return;
    if (state == CompanyState::Other)
        raise(err::PermissionDenied, QStringLiteral("la base tiene tablas que no son de una empresa"));
    const Table& marker = unfinishedMarker();
    if (state == CompanyState::Unfinished) {
        makeUpForACutOffBuilding(conn, catalog);
    } else {
        NativeSql native(conn);
        conn.execute(createTableSql(marker, conn.engine()));
    }
    buildCompanySchema(conn, catalog, progress);
    NativeSql native(conn);
    conn.execute("DROP TABLE " + quoteName(marker.name, conn.engine()));
}

QString blankTemplatePath() { return programFile(QString::fromLatin1(kBlankTemplateFile)); }

void buildBlankDatabase(const QString& path, const Catalog& catalog, const Progress& progress) {
    if (QFileInfo::exists(path)) raise(err::FileAlreadyExists);
    // Built aside and renamed into place, so a half-made file never passes
    // for a database.
    const QString building = path + QStringLiteral(".nueva");
    QFile::remove(building);
    try {
        auto conn = db::openSqlite(building, db::OpenMode::Create);
        // A new file has nothing to lose on a crash: skip the syncs.
        conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        buildCompanySchema(*conn, catalog, progress);
        conn->close();
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    // A journal another file left under this name is never played into it;
    // another instance that made it meanwhile keeps its own.
    db::PlaceOptions options;
    options.replace = false;
    const db::Placed placed = db::placeDatabase(building, path, options);
    if (!placed.ok) {
        QFile::remove(building);
        if (!QFileInfo::exists(path)) raise(err::PathFileAccess, placed.error);
    }
}

QString ensureBlankTemplate() {
    const QString path = blankTemplatePath();
    if (!QFileInfo::exists(path)) {
        try {
            buildBlankDatabase(path, companyCatalog());
        } catch (const VbError& e) {
            // Another instance made it meanwhile.
            if (e.number() != err::FileAlreadyExists) throw;
        }
    }
    return path;
}

QString createCompanyDatabase(const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) raise(err::FileAlreadyExists);
    if (!target.absoluteDir().exists()) {
        // A folder on the way this user may not enter is no missing one.
        if (const QString refused = db::folderRefusedText(target.absolutePath(), QStringLiteral("la carpeta"));
            !refused.isEmpty())
            raise(err::PathFileAccess, refused);
        raise(err::PathNotFound);
    }
    const QString source = ensureBlankTemplate();
    // Copied beside its name, then put in place: what a desk cut off
    // mid-transaction left beside a file of this name that is gone would be
    // played into the new one on its first opening. A new file of the
    // program's: read and write for all, less the umask.
    WorkFile copy;
    QString why;
    if (!copy.createFresh(WorkTemporary::DatabaseCopy, target.absolutePath(), path) ||
        !copyIntoWorkFile(source, copy.descriptor(), &why)) {
        if (!copy.path().isEmpty()) QFile::remove(copy.path());
        raise(err::PathFileAccess, why.isEmpty() ? QStringLiteral("No se puede escribir en %1 (%2).")
                                                       .arg(target.absolutePath(), systemErrorWords(errno))
                                                 : why);
    }
    db::PlaceOptions options;
    options.replace = false;
    options.mode = newFileMode();
    const db::Placed placed = db::placeDatabase(copy.path(), path, options);
    if (!placed.ok) {
        QFile::remove(copy.path());
        raise(QFileInfo::exists(path) ? err::FileAlreadyExists : err::PathFileAccess, placed.error);
    }
    return placed.notice;
}

}  // namespace pellavo::schema
