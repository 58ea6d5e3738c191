#include "core/ui/grid/ReportGrid.h"

namespace pellavo::ui {

struct ReportGrid::Impl {};

ReportGrid::ReportGrid(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {}
ReportGrid::~ReportGrid() = default;

}  // namespace pellavo::ui
