/*
 * Composes the company database catalog by passing one schema::Catalog through each subsystem's
 * declaration function, and installs that composition for the schema module together with the
 * reading upgrade hooks.
 */
#include "shell/CompanyCatalog.h"

#include "audit/AuditTables.h"
#include "core/schema/CompanyDatabase.h"
#include "core/schema/FoundationTables.h"
#include "exchange/ExchangeTables.h"
#include "feeds/FeedsTables.h"
#include "feeds/PriceSheetTables.h"
#include "herds/HerdsTables.h"
#include "milk/MilkTables.h"
#include "outflows/OutflowsTables.h"
#include "recipes/RecipesTables.h"
#include "reports/designer/ReportTables.h"
#include "settings/SettingsTables.h"
#include "shell/ShellTables.h"
#include "stock/StockTables.h"
#include "trips/dispatch/DispatchTables.h"
#include "trips/planning/PlanningTables.h"
#include "trips/planning/ReadingCompletion.h"
#include "users/UsersTables.h"

namespace pellavo::shell {

// The calls run in creation order, so a new subsystem's call belongs after those whose tables its
// own tables refer to.
void declareCompanyTables(schema::Catalog& catalog) {
    schema::declareFoundationTables(catalog);
    settings::declareSettingsTables(catalog);
    users::declareUsersTables(catalog);
    feeds::declareFeedsTables(catalog);
    feeds::declarePriceSheetTables(catalog);
    recipes::declareRecipesTables(catalog);
    herds::declareHerdsTables(catalog);
    planning::declarePlanningTables(catalog);
    milk::declareMilkTables(catalog);
    exchange::declareExchangeTables(catalog);
    audit::declareAuditTables(catalog);
    dispatch::declareDispatchTables(catalog);
    stock::declareStockTables(catalog);
    declareShellTables(catalog);
    outflows::declareOutflowsTables(catalog);
    reports::declareReportTables(catalog);
}

void installCompanyCatalog() {
    // The function itself is handed over, so a declaration added to it needs no change here.
    schema::setCompanyCatalog(&declareCompanyTables);
    planning::installReadingUpgradeHooks();
}

}  // namespace pellavo::shell
