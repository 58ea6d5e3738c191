/*
 * Joins the company's details into one line and sets a report grid's print header and footers,
 * with the date fixed at the time of that call.
 */
#include "core/ui/grid/CompanyPrint.h"

#include "core/Globals.h"
#include "core/ui/grid/ReportGrid.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"

namespace pellavo::ui {

namespace {
// Null or invalid values give empty text, though companyLine still writes the separators around
// them.
QString texto(const QVariant& v) { return v.isValid() && !v.isNull() ? CStr(v) : QString(); }
}  // namespace

QString companyLine() {
    const Globals& g = G();
    return texto(g.Nombre_Empresa) + QStringLiteral(" - ") + texto(g.Direccion_Empresa) + QStringLiteral(" - ") +
           g.Telefono_Empresa + QStringLiteral(" - ") + g.Mail_Empresa;
}

void prepararImpresion(ReportGrid& grid, const QString& header) {
    grid.setPrintHeader(header);
    grid.setPrintFooter(kProgramTitle + QStringLiteral(" - ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                        companyLine());
}

}  // namespace pellavo::ui
