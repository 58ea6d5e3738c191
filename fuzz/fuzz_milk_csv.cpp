// The herd-software exports (DairyComp and DelPro) through the milk screen's
// two entry points: LeerDatos_CSV for a picked file and Abrir_Sincro for the
// export folder (one file in it, with the screen's steps: pit trip, head
// counts, notices), on a company with coded herds; every store is rolled
// back after each input.
//
// The first byte of an input chooses the company's export settings, the
// rest is the file:
//   bit 0     0 = a picked file, 1 = the folder scan
//   bit 1     0 = "delpro", 1 = "dairy"
//   bits 2-3  field delimiter: "," ";" tab "|"
//   bit 4     decimal delimiter: "." ","
//   bits 5-6  the file's name: Ordenes_20241201.csv, Ordenes-Dec-02-2024.csv,
//             Ordenes.csv, Ordenes_20241340.csv (always Ordenes.csv for a
//             DairyComp folder, whose only file is the stem's own)
//   bit 7     the head counts follow the imported milkings
#include <cstddef>
#include <cstdint>

#include "FilesFuzz.h"
#include "core/vb/VbError.h"
#include "milk/MilkImport.h"

using namespace pellavo;

namespace {

QDir& exportFolder() {
    static QDir dir = [] {
        QDir d(fuzz::scratch().path());
        d.mkpath(QStringLiteral("export"));
        return QDir(d.filePath(QStringLiteral("export")));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    fuzz::Company::get();
    exportFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t o = data[0];
    const bool folder = o & 1;
    const bool dairy = o & 2;
    static const char* const fieldDelimiters[] = {",", ";", "\t", "|"};
    static const char* const names[] = {"Ordenes_20241201.csv", "Ordenes-Dec-02-2024.csv", "Ordenes.csv",
                                        "Ordenes_20241340.csv"};

    Globals& g = G();
    g.Tipo_Delpo = dairy ? QStringLiteral("dairy") : QStringLiteral("delpro");
    g.Ruta_Delpo = exportFolder().path();
    g.Archivo_Delpo = QStringLiteral("Ordenes");
    g.Delimitador_Campo = QString::fromLatin1(fieldDelimiters[(o >> 2) & 3]);
    g.Delimitador_Decimal = (o & 16) ? QStringLiteral(",") : QStringLiteral(".");
    g.Actualizar_Cabezas_Delpo = o & 128;
    const QString name = QString::fromLatin1(folder && dairy ? "Ordenes.csv" : names[(o >> 5) & 3]);
    const QString path = fuzz::writeInput(exportFolder().filePath(name), data + 1, size - 1);

    auto& company = fuzz::Company::get();
    company.run([&] {
        try {
            if (folder)
                (void)milk::Abrir_Sincro(*company.conn, milk::herdFileSettings(), milk::folderImportSteps());
            else
                (void)milk::LeerDatos_CSV(*company.conn, path, milk::herdFileSettings(), g.Nombre_Usuario);
        } catch (const VbError&) {
            // The screen shows these as "Error ... en procedimiento LeerDatos_CSV".
        }
    });
    for (const QString& f : exportFolder().entryList(QDir::Files)) exportFolder().remove(f);
    return 0;
}
