// The Excel milking import of an .xlsx workbook: importMilkWorkbook, the
// function the milk screen's LeerDatos_Exel calls with Conexion_Principal and
// the user, on a company with coded herds. Its reading, its cell checks and
// its store run whole; the store is rolled back after each input.
#include <cstddef>
#include <cstdint>

#include "FilesFuzz.h"
#include "core/vb/VbError.h"
#include "milk/MilkExcel.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    fuzz::Company::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QString path = fuzz::scratch().filePath(QStringLiteral("ordenes.xlsx"));
    fuzz::writeWorkbook(path, data, size);
    auto& company = fuzz::Company::get();
    company.run([&] {
        try {
            (void)milk::importMilkWorkbook(*company.conn, path, G().Nombre_Usuario);
        } catch (const VbError&) {
            // LeerDatos_Exel shows these as "Error ... en procedimiento LeerDatos_Exel".
        }
    });
    return 0;
}
