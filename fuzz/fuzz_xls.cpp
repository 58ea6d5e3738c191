// The .xls reader's use: the program reads an .xls workbook through the
// reader program pellavo-xls-reader (a process of its own) and takes its
// reply with parseXlsReply, then picks the sheet VELNOR (xlsVelnorSheet) and
// checks and stores it as any workbook (importMilkSheet); the store is
// rolled back after each input. The input is the reader's reply. The reader
// program itself is not run here: it stands apart because the library it
// uses has faults of its own (fuzz/known/README).
#include <cstddef>
#include <cstdint>

#include "FilesFuzz.h"
#include "core/vb/VbError.h"
#include "milk/MilkExcel.h"
#include "milk/XlsWorkbook.h"

using namespace pellavo;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::startQt();
    fuzz::Company::get();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto book = milk::parseXlsReply(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!book) return 0;
    auto& company = fuzz::Company::get();
    company.run([&] {
        try {
            (void)milk::importMilkSheet(*company.conn, milk::xlsVelnorSheet(book), G().Nombre_Usuario);
        } catch (const VbError&) {
        }
    });
    return 0;
}
