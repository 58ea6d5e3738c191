#include "core/schema/CompanyDatabase.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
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
    if (!QFile::rename(building, path)) {
        QFile::remove(building);
        if (!QFileInfo::exists(path)) raise(err::PathFileAccess);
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

void createCompanyDatabase(const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) raise(err::FileAlreadyExists);
    if (!target.absoluteDir().exists()) raise(err::PathNotFound);
    const QString source = ensureBlankTemplate();
    if (!QFile::copy(source, path)) raise(err::PathFileAccess);
    // The copy takes the template's read-only bit, if any.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

}  // namespace pellavo::schema
