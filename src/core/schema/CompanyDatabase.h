// The company database: its catalog (assembled by the shell from every
// owner's declarations), the blank template, new company databases, and the
// upgrade of the database open on Conexion_Principal.
#pragma once
#include <QtCore/QString>

#include "core/schema/Upgrade.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::schema {

// Installs the function that declares every company table (the shell's);
// the catalog is built on first use.
using CatalogDeclaration = void (*)(Catalog&);
void setCompanyCatalog(CatalogDeclaration declare);
// Raises 91 when no declaration was installed.
const Catalog& companyCatalog();

// Comprobar_Tablas on G().Conexion_Principal with the company catalog.
void Comprobar_Tablas(bool skip, const Progress& progress = {});

// Builds the schema in a database: the first form of every template table
// that is missing, with its seed rows, then the upgrade (skip guard off), so
// every step runs and the column order is the upgraded one.
void buildCompanySchema(db::Connection& conn, const Catalog& catalog, const Progress& progress = {});

// The blank company template in the program folder.
inline constexpr char kBlankTemplateFile[] = "_Base Blanco Velnor.mdb";
QString blankTemplatePath();
// Makes the template (SQLite) when it is missing; returns its path.
QString ensureBlankTemplate();
// Writes a blank company database (SQLite) at the path, replacing nothing:
// raises 58 when the file exists.
void buildBlankDatabase(const QString& path, const Catalog& catalog, const Progress& progress = {});

// A new company database: a copy of the template (made first when missing).
// Raises 58 when the target exists and 76 when its folder does not.
void createCompanyDatabase(const QString& path);

}  // namespace pellavo::schema
