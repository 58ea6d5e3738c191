// Shared pieces of the fuzz targets of files brought in from other programs
// (workbooks, herd-software exports): a per-process folder to write each
// input into, workbooks built from their parts, and a company database with
// coded herds whose every change is rolled back after each input, and the
// milk screen's import of a workbook on it.
#pragma once
#include <zip.h>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/services/CNumbers.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "core/vb/VbError.h"
#include "milk/MilkExcel.h"
#include "shell/CompanyCatalog.h"

namespace pellavo::fuzz {

inline void startQt() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static const bool cNumbers = (core::keepCNumbers(), true);  // as the program does
    (void)cNumbers;
}

// A workbook file from the input. An input that starts with "@@@ " lists the
// workbook's parts ("@@@ <name>\n<content>" one after the other) and becomes
// a valid zip archive holding them stored, so that mutations reach the XML
// behind the archive's checksums; any other input is the file's bytes.
inline QString writeWorkbook(const QString& path, const uint8_t* data, size_t size) {
    const QByteArray in = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QByteArray mark("@@@ ");
    static const QByteArray nextMark("\n@@@ ");
    if (!in.startsWith(mark)) return writeInput(path, data, size);

    QFile::remove(path);
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) std::abort();
    std::vector<QByteArray> keep;  // the sources read these buffers when the archive is closed
    qsizetype at = 0;
    while (at < in.size()) {
        const qsizetype start = at + mark.size();
        const qsizetype nameEnd = in.indexOf('\n', start);
        const qsizetype next = in.indexOf(nextMark, nameEnd < 0 ? start : nameEnd);
        const QByteArray name = in.mid(start, (nameEnd < 0 ? in.size() : nameEnd) - start);
        keep.push_back(nameEnd < 0 ? QByteArray() : in.mid(nameEnd + 1, (next < 0 ? in.size() : next) - nameEnd - 1));
        at = next < 0 ? in.size() : next + 1;
        if (name.isEmpty()) continue;
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), zip_uint64_t(keep.back().size()), 0);
        if (!src) std::abort();
        const zip_int64_t index = zip_file_add(z, name.constData(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);  // a repeated or unusable name: that part is left out
            continue;
        }
        zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        writeInput(path, data, size);
    }
    return path;
}

// A company database (SQLite, in the scratch folder) with the herds the
// seeds' codes name: "5", "A1", "12,15" and "6", and one herd without code.
// The messages are scripted: nothing is ever shown.
struct Company {
    std::shared_ptr<db::Connection> conn;
    ui::ScriptedMessages* messages = nullptr;

    static Company& get() {
        static Company c = make();
        return c;
    }

    // Runs one input's work in a transaction that is always rolled back, so
    // every input meets the same database.
    template <typename F>
    void run(F&& work) {
        conn->beginTrans();
        try {
            work();
        } catch (...) {
            conn->rollbackTrans();
            messages->clear();
            throw;
        }
        conn->rollbackTrans();
        messages->clear();
    }

private:
    static Company make() {
        shell::installCompanyCatalog();
        Company c;
        c.conn = db::openSqlite(scratch().filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
        // Every input's changes are rolled back: no need for them to reach
        // the disk, nor for a journal file made and removed per input.
        c.conn->execute(QStringLiteral("PRAGMA synchronous = OFF"));
        c.conn->execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        schema::buildCompanySchema(*c.conn, schema::companyCatalog());
        c.conn->execute(QStringLiteral("insert into actividad (id, descripcion) values (1, 'Tambo')"));
        const std::pair<const char*, const char*> herds[] = {
            {"7", "5"}, {"8", "A1"}, {"9", "12,15"}, {"10", "6"}, {"11", ""}};
        for (const auto& [id, code] : herds)
            c.conn->execute(QStringLiteral("insert into rodeos (id, descripcion, produce, actividad, cabezas, consumo) "
                                           "values (?, ?, -1, 1, 0, ?)"),
                            db::Params{QString::fromLatin1(id), QString(QStringLiteral("Rodeo ") + QString::fromLatin1(id)),
                                       QString::fromLatin1(code)});
        G().Conexion_Principal = c.conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().Nombre_Usuario = QStringLiteral("Perez, Juan");
        G().Sinc_Produccion_Auto = false;
        G().Mensajes_Exito = QStringLiteral("No");
        auto scripted = std::make_unique<ui::ScriptedMessages>();
        c.messages = scripted.get();
        ui::setMessageService(std::move(scripted));
        return c;
    }
};

// Qt and the company, made once before the first input.
inline void startCompany() {
    startQt();
    Company::get();
}

// A workbook file through the milk screen's Excel import: importMilkWorkbook,
// which LeerDatos_Exel calls with Conexion_Principal and the user; its
// reading, its cell checks and its store run whole, then the store is rolled
// back.
inline void importMilkWorkbook(const QString& path) {
    auto& company = Company::get();
    company.run([&] {
        try {
            (void)milk::importMilkWorkbook(*company.conn, path, G().Nombre_Usuario);
        } catch (const VbError&) {
            // LeerDatos_Exel shows these as "Error ... en procedimiento LeerDatos_Exel".
        }
    });
}

}  // namespace pellavo::fuzz
