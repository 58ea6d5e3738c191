// The page header and footers every screen prints its report grid with.
#pragma once
#include <QtCore/QString>

namespace pellavo::ui {

class ReportGrid;

// Header text in the grid's header font; left footer "Velnor - " + today,
// right footer the company's name, address, phone and mail.
void prepararImpresion(ReportGrid& grid, const QString& header);

// The company's name, address, phone and mail joined by " - ", as the
// printouts' footers show them.
QString companyLine();

}  // namespace pellavo::ui
