// The .xls reader's use: importMilkWorkbook on an .xls workbook, which the
// program reads through libfreexl (its sheets, the sheet VELNOR's dimensions
// and every cell), then checks and stores as any workbook; the store is
// rolled back after each input.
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
    static const QString path = fuzz::scratch().filePath(QStringLiteral("ordenes.xls"));
    fuzz::writeInput(path, data, size);
    auto& company = fuzz::Company::get();
    company.run([&] {
        try {
            (void)milk::importMilkWorkbook(*company.conn, path, G().Nombre_Usuario);
        } catch (const VbError&) {
        }
    });
    return 0;
}
