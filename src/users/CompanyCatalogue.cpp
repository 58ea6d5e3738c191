#include "users/CompanyCatalogue.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <algorithm>
#include <optional>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"
#include "core/settings/FileNameFit.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"
#include "core/vb/VbError.h"

namespace pellavo::users {

using schema::Type;

namespace {

const QString kForbiddenChars = QStringLiteral("/\\:*?\"<>|");

QString canonicalOrEmpty(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

// The folder is a direct child of the catalogue folder (both resolved).
bool insideCatalogueFolder(const QString& dire, const QString& folder) {
    const QString root = canonicalOrEmpty(dire);
    const QString child = canonicalOrEmpty(folder);
    if (root.isEmpty() || child.isEmpty() || child == root) return false;
    return QFileInfo(child).absolutePath() == root;
}

void removeIfThere(const QString& path) {
    if (QFileInfo::exists(path) && !QFile::remove(path))
        raise(err::PathFileAccess, QStringLiteral("No se pudo eliminar el archivo ") + path);
}

// Removes everything in a folder but the entry named `kept` (none when
// empty), folders with all they hold; links are removed, never followed.
// False when something could not be removed.
bool removeAllBut(const QString& folder, const QString& kept) {
    bool all = true;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (!kept.isEmpty() && entry.fileName() == kept) continue;
        const QString path = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink())
            all = QDir(path).removeRecursively() && all;
        else
            all = QFile::remove(path) && all;
    }
    return all;
}

}  // namespace

void declareCatalogueTables(schema::Catalog& c) {
    c.table("empresas")
        .column("id", Type::AutoId)
        .column("empresa", Type::Text, 255)
        .column("ruta", Type::Text, 255)
        .column("fecha", Type::DateTime);
    // People allowed to manage companies; clave holds the login's hash.
    c.table("usuario")
        .column("nick", Type::Text, 255)
        .column("clave", Type::Text, 255);
}

const schema::Catalog& catalogueSchema() {
    static const schema::Catalog catalog = [] {
        schema::Catalog c;
        declareCatalogueTables(c);
        c.validate();
        return c;
    }();
    return catalog;
}

void createCatalogue(const QString& path) {
    const QFileInfo target(path);
    if (target.exists()) raise(err::FileAlreadyExists);
    if (!target.absoluteDir().exists()) {
        // A folder on the way this user may not enter is no missing one.
        if (const QString refused = db::folderRefusedText(target.absolutePath(), QStringLiteral("la carpeta"));
            !refused.isEmpty())
            raise(err::PathFileAccess, refused);
        raise(err::PathNotFound);
    }
    const QString building = path + QStringLiteral(".nueva");
    QFile::remove(building);
    try {
        auto conn = db::openSqlite(building, db::OpenMode::Create);
        for (const schema::Table& t : catalogueSchema().tables())
            schema::createBaseTable(*conn, catalogueSchema(), t);
        conn->close();
    } catch (...) {
        QFile::remove(building);
        throw;
    }
    db::PlaceOptions options;
    options.replace = false;
    const db::Placed placed = db::placeDatabase(building, path, options);
    if (!placed.ok) {
        QFile::remove(building);
        raise(QFileInfo::exists(path) ? err::FileAlreadyExists : err::PathFileAccess, placed.error);
    }
}

std::shared_ptr<db::Connection> openCatalogue(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        if (const QString refused = db::folderRefusedText(path); !refused.isEmpty())
            raise(err::PathFileAccess, refused);
        raise(err::FileNotFound, QStringLiteral("No se encuentra el catálogo de empresas: ") + path);
    }
    std::shared_ptr<db::Connection> conn;
    const QString notACatalogue =
        QStringLiteral("El archivo ") + path + QStringLiteral(" no es un catálogo de empresas válido.");
    try {
        conn = db::openSqlite(path, db::OpenMode::Existing);
        if (!conn->tableExists(QStringLiteral("empresas")) || !conn->tableExists(QStringLiteral("usuario"))) {
            conn->close();
            raise(kNotACatalogueError, notACatalogue);
        }
    } catch (const VbError& e) {
        if (conn && conn->isOpen()) conn->close();
        if (e.number() == kNotACatalogueError) throw;
        raise(kNotACatalogueError, notACatalogue);
    }
    return conn;
}

CredentialRules& credentialRules() {
    static CredentialRules rules;
    return rules;
}

namespace {
// A write to the catalogue, run again on another desk's lock; kept out
// through every attempt, it names the catalogue, not a company.
void catalogueWrite(db::Connection& conn, const std::function<void()>& body) {
    db::runTransaction(conn, body, {}, QStringLiteral("el catálogo de empresas"));
}
}  // namespace

qint64 catalogueUserCount(db::Connection& conn) {
    return conn.scalar(QStringLiteral("select count(*) from usuario")).toLongLong();
}

void createCatalogueUser(db::Connection& conn, const QString& nick, const QString& password) {
    const auto& rules = credentialRules();
    if (!rules.hash) raise(err::InvalidProcedureCall, QStringLiteral("Sin reglas de contraseñas"));
    const QString clave = rules.hash(password);  // slow: before the write lock
    catalogueWrite(conn, [&] {
        conn.execute(QStringLiteral("insert into usuario (nick, clave) values (?, ?)"), {nick, clave});
    });
}

bool checkCatalogueUser(db::Connection& conn, const QString& nick, const QString& password) {
    const auto& rules = credentialRules();
    if (nick.isEmpty() || password.isEmpty() || !rules.verify) return false;
    QString matched;
    {
        auto rs = conn.open(QStringLiteral("select nick, clave from usuario where nick = ?"), {nick},
                            db::LockType::ReadOnly);
        for (; !rs->eof(); rs->moveNext()) {
            if (rs->value(0).toString() != nick) continue;  // exact, whatever the collation
            const QVariant clave = rs->value(1);
            if (clave.isNull()) continue;
            if (rules.verify(password, clave.toString())) {
                matched = clave.toString();
                break;
            }
        }
    }
    if (matched.isNull()) return false;
    // A password still stored as typed becomes its hash.
    if (rules.hash && !matched.startsWith(QStringLiteral("pbkdf2$"))) {
        try {
            conn.execute(QStringLiteral("update usuario set clave = ? where nick = ? and clave = ?"),
                         {rules.hash(password), nick, matched});
        } catch (const VbError&) {
        }
    }
    return true;
}

QString rutaFileName(const QVariant& ruta) {
    if (ruta.isNull()) return {};
    const QString text = ruta.toString();
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    return text.mid(cut + 1);
}

QString companyFolder(const QString& dire, const QString& empresa) {
    return dire + QLatin1Char('/') + empresa;
}

QString companyDatabasePath(const QString& dire, const QString& empresa, const QString& fileName) {
    return companyFolder(dire, empresa) + QLatin1Char('/') + fileName;
}

QList<CompanyEntry> listCompanies(db::Connection& conn, const QString& dire) {
    QList<CompanyEntry> out;
    auto rs = conn.open(QStringLiteral("select id, empresa, ruta, fecha from empresas"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        CompanyEntry e;
        e.id = rs->value(0).toLongLong();
        e.empresa = rs->value(1).toString();
        e.fileName = rutaFileName(rs->value(2));
        e.fecha = rs->value(3);
        if (!e.fileName.isEmpty()) {
            e.path = companyDatabasePath(dire, e.empresa, e.fileName);
            const QString lock = lockFilePath(e.path);
            e.inUse = lock != e.path && QFileInfo::exists(lock);
        }
        out << e;
    }
    return out;
}

QString descriptionProblem(const QString& description) {
    if (description.isEmpty()) return QStringLiteral("Debe escribir la descripción de la empresa antes de guardar");
    if (description == QLatin1String(".") || description == QLatin1String("..") ||
        std::any_of(description.begin(), description.end(), [](QChar c) { return kForbiddenChars.contains(c); }))
        return QStringLiteral("La descripción de la empresa no puede ser \".\" ni \"..\" ni contener los "
                              "caracteres / \\ : * ? \" < > |");
    return {};
}

QString databaseNameProblem(const QString& name) {
    if (name == QLatin1String(".") || name == QLatin1String("..") ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return kForbiddenChars.contains(c); }))
        return QStringLiteral("El nombre de la base de datos no puede ser \".\" ni \"..\" ni contener los "
                              "caracteres / \\ : * ? \" < > |");
    return {};
}

std::function<void()>& companyDeletionHook() {
    static std::function<void()> hook;
    return hook;
}

void deleteCompany(db::Connection& conn, const QString& dire, const CompanyEntry& company) {
    const QString folder = companyFolder(dire, company.empresa);
    // A folder this user may not enter (the company's own, one on the way
    // to it, or one behind a link) hides whether the company is there and
    // who has it open: nothing goes, the row neither.
    const QString inside =
        folder + QLatin1Char('/') + (company.fileName.isEmpty() ? QStringLiteral(".") : company.fileName);
    if (const QString closed = db::folderRefusingEntry(inside); !closed.isEmpty())
        raise(kCompanyDeleteRefused, QStringLiteral("La empresa \"") + company.empresa +
                                         QStringLiteral("\" no se elimina: no hay permiso para entrar en la carpeta ") +
                                         closed +
                                         QStringLiteral(". Pida permiso sobre la carpeta y vuelva a intentarlo."));
    const bool folderThere = QFileInfo(folder).isDir();
    const bool anythingThere = folderThere || QFileInfo::exists(folder);
    const QString dbPath =
        !anythingThere || company.fileName.isEmpty() ? QString() : folder + QLatin1Char('/') + company.fileName;
    const QString lock = dbPath.isEmpty() ? QString() : lockFilePath(dbPath);
    // The deletion is a work on the company's lock file from before the row
    // goes until the folder is gone: no desk opens the company meanwhile,
    // and one that tries is told it is being deleted.
    std::optional<LockFileWork> work;
    if (anythingThere) {
        if (!descriptionProblem(company.empresa).isEmpty() || !insideCatalogueFolder(dire, folder))
            raise(kCompanyDeleteRefused, QStringLiteral("La carpeta de la empresa \"") + company.empresa +
                                             QStringLiteral("\" no está dentro de la carpeta del catálogo; no se "
                                                            "elimina."));
        if (!lock.isEmpty() && lock != dbPath) {
            work.emplace(lock, WorkKind::Delete);
            if (!work->held())
                raise(kCompanyDeleteRefused, QStringLiteral("La empresa \"") + company.empresa +
                                                 QStringLiteral("\" no se elimina. ") + work->refusal());
        }
    }
    // The row first: when another desk keeps the catalogue, nothing is
    // removed. Whether another row uses the same folder is read under the
    // same lock.
    const QString canonical = anythingThere ? canonicalOrEmpty(folder) : QString();
    bool shared = false;
    catalogueWrite(conn, [&] {
        shared = false;
        if (anythingThere) {
            auto rs = conn.open(QStringLiteral("select id, empresa from empresas where id <> ?"), {company.id},
                                db::LockType::ReadOnly);
            for (; !rs->eof() && !shared; rs->moveNext())
                shared = canonicalOrEmpty(companyFolder(dire, rs->value(1).toString())) == canonical;
        }
        conn.execute(QStringLiteral("delete from empresas where id = ?"), {company.id});
    });
    // Then its files, the database first and the lock file (which tells a
    // desk that tries to open it why it may not) last: a shared folder loses
    // only this company's files, another the rest of its folder before the
    // lock file, and then the folder.
    const QString ownLock = lock != dbPath ? lock : QString();
    const auto filesLeft = [&](const QString& what) {
        raise(err::PathFileAccess, QStringLiteral("La empresa se quitó del catálogo, pero no se pudo eliminar ") +
                                       what + QStringLiteral("; bórrela a mano."));
    };
    try {
        if (!dbPath.isEmpty()) {
            removeIfThere(dbPath);
            removeIfThere(dbPath + QStringLiteral("-journal"));
        }
    } catch (const VbError& e) {
        filesLeft(QStringLiteral("su base de datos (") + e.description() + u')');
    }
    const QString folderWords = QStringLiteral("la carpeta ") + folder;
    if (!shared && folderThere && !removeAllBut(canonical, QFileInfo(ownLock).fileName())) filesLeft(folderWords);
    if (companyDeletionHook()) companyDeletionHook()();
    try {
        if (!ownLock.isEmpty()) removeIfThere(ownLock);
    } catch (const VbError& e) {
        filesLeft(shared ? QStringLiteral("su base de datos (") + e.description() + u')' : folderWords);
    }
    if (!shared && folderThere && !QDir().rmdir(canonical)) filesLeft(folderWords);
    if (!folderThere)
        raise(err::PathNotFound, QStringLiteral("No se encontró la carpeta de la empresa: ") + folder);
}

QString newCompanyPath(const QString& dire, const NewCompany& company,
                       const std::function<QString(const QString&)>& askMore) {
    const QString folder = companyFolder(dire, company.description);
    QString path = folder + QLatin1Char('/') +
                   (company.name.isEmpty() ? QString::fromLatin1(kDefaultCompanyFile) : company.name + ".mdb");
    while (QFileInfo::exists(path)) {
        const QString more = askMore ? askMore(path) : QString();
        if (more.isEmpty()) return {};
        QString stem = QFileInfo(path).fileName();
        if (stem.endsWith(QLatin1String(".mdb"))) stem.chop(4);
        path = folder + QLatin1Char('/') + stem + more + QStringLiteral(".mdb");
    }
    return path;
}

QString companyPathProblem(const QString& path) {
    const QFileInfo file(path);
    const qsizetype folderName = encodedSize(QFileInfo(file.absolutePath()).fileName());
    if (folderName > kFileNameMost)
        return QStringLiteral("La descripción de la empresa es demasiado larga para nombrar su carpeta: ocupa %1 bytes "
                              "y el sistema admite %2 (las letras con acento y la ñ ocupan dos). Acórtela.")
            .arg(folderName)
            .arg(kFileNameMost);
    const qsizetype journal = qsizetype(qstrlen("-journal"));
    if (const qsizetype fileName = encodedSize(file.fileName()); fileName + journal > kFileNameMost)
        return QStringLiteral("El nombre de la base de datos es demasiado largo: el archivo ocuparía %1 bytes y el "
                              "sistema admite %2 (las letras con acento y la ñ ocupan dos). Acórtelo.")
            .arg(fileName)
            .arg(kFileNameMost - journal);
    if (const qsizetype whole = encodedSize(file.absoluteFilePath()); whole > db::sqlitePathMost())
        return QStringLiteral("La ruta de la base de datos de la empresa ocuparía %1 bytes y la base de datos admite "
                              "hasta %2. Acorte la descripción o el nombre de la base de datos.")
            .arg(whole)
            .arg(db::sqlitePathMost());
    return {};
}

qint64 createCompany(db::Connection& conn, const QString& path, const NewCompany& company, QString* notice) {
    if (const QString problem = companyPathProblem(path); !problem.isEmpty()) raise(err::PathFileAccess, problem);
    const QString folder = QFileInfo(path).absolutePath();
    bool madeFolder = false;
    bool madeFile = false;
    try {
        if (!QFileInfo(folder).isDir()) {
            if (!QDir().mkdir(folder))
                raise(err::PathNotFound, QStringLiteral("No se pudo crear la carpeta ") + folder);
            madeFolder = true;
        }
        const QString aside = schema::createCompanyDatabase(path);
        if (notice) *notice = aside;
        madeFile = true;
        {
            auto company_db = db::openSqlite(path, db::OpenMode::Existing);
            try {
                const QStringList cols = company_db->columnNames(QStringLiteral("mi_empresa"));
                if (cols.size() < 43)
                    raise(err::InvalidProcedureCall,
                          QStringLiteral("La plantilla de empresas no tiene la tabla mi_empresa completa."));
                const int pos[] = {0, 20, 21, 22, 23, 40, 41, 42};
                const QVariantList values = {company.description, company.cliente,  company.servidor,
                                             company.password,    company.odbc ? QStringLiteral("ODBC")
                                                                               : QStringLiteral("WEB"),
                                             company.nomBd,       company.usBd,     company.passBd};
                db::runTransaction(*company_db, [&] {
                    if (company_db->scalar(QStringLiteral("select count(*) from mi_empresa")).toLongLong() == 0) {
                        QStringList names, marks;
                        for (int p : pos) {
                            names << QLatin1Char('[') + cols[p] + QLatin1Char(']');
                            marks << QStringLiteral("?");
                        }
                        company_db->execute(QStringLiteral("insert into mi_empresa (") +
                                                names.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
                                                marks.join(QStringLiteral(", ")) + QStringLiteral(")"),
                                            values);
                    } else {
                        QStringList sets;
                        for (int p : pos) sets << QLatin1Char('[') + cols[p] + QStringLiteral("] = ?");
                        company_db->execute(QStringLiteral("update mi_empresa set ") + sets.join(QStringLiteral(", ")),
                                            values);
                    }
                });
            } catch (...) {
                company_db->close();
                throw;
            }
            company_db->close();
        }
        qint64 id = 0;
        catalogueWrite(conn, [&] {
            conn.execute(QStringLiteral("insert into empresas (empresa, ruta, fecha) values (?, ?, ?)"),
                         {company.description, path, company.fecha.startOfDay()});
            id = conn.lastInsertId();
        });
        return id;
    } catch (...) {
        if (madeFile) {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
        if (madeFolder) QDir().rmdir(folder);
        throw;
    }
}

}  // namespace pellavo::users
