// A company database of realistic size for benchmarks: feeds with current
// prices, concentrates (composed of feeds and of other concentrates) and
// mixes, recipes with their history, the herds with their categories,
// activities and pens, the shifts, bunk readings and planned trips, stock
// vouchers with FIFO purchase lots, years of executed trips with their loads
// (turno 99 trips make the mixes), and the corrections of their reading lines.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <memory>

#include "BenchSupport.h"

namespace pellavo::db {
class Connection;
}

namespace pellavo::bench {

struct CompanyDataOptions {
    int feeds = 300;          // plain feeds, ids 2 .. feeds + 1 (1 is water)
    int concentrates = 80;    // ids from 1001, 8 to componentsPerConcentrate components each;
                              // from the 31st on, one component is one of the first 30
    int componentsPerConcentrate = 15;
    int mixes = 10;           // ids from 2001
    int lotsPerFeed = 5;      // open purchase lots (stock_compra) per plain feed
    int years = 5;
    int tripsPerDay = 15;     // one of them makes a mix (turno 99)
    int loadsPerTrip = 8;
    int unloadsPerTrip = 0;   // lectura_descarga rows per trip
    int purchasesPerWeek = 2; // purchase vouchers, 10 lines each
    int corrections = 20000;  // historial_modificaciones rows, 1 to 3 per corrected line
    int deletedTrips = 0;     // trip readings deleted afterwards, their loads left behind
    int recipes = 150;        // ids 1 .. recipes, 15 to 25 lines: feeds, concentrates and water
    int historyVersions = 9000;  // replaced versions of the recipes, spread over the years
    int herds = 300;          // bunk readings of every herd (ids "1" ..) in every scenario
    int scenarios = 4;
    int activities = 10;      // actividad ids 1 .. activities
    int shifts = 3;           // turnos: "Mañana", "Tarde", "Noche", then "Turno n"
    int categories = 20;      // categorias_hacienda ids 1 .. categories
    int pens = 60;            // corral ids 1 .. pens, each of an activity
    int plannedTrips = 60;    // viajes of the first 20 recipes, each unloading at
    int unloadsPerPlannedTrip = 15;  // this many herds
    // The trip download and its store (off by default):
    bool unloadGps = false;      // unloads carry a recorded position
    bool spreadUnloads = false;  // unloads go to every herd in turn (else to herds 1 .. 60)
    int users = 0;               // usuario rows (ids 1 .. users), the first `operators` of them mixer
    int operators = 5;           // operators, who record the loads and unloads; with no `users`,
                                 // that many users of their own, added after the herd register
    // Prescriptions: with prescriptionsPerDay 1, one a day with its copies
    // (a trip row per reading of the day, their feed lines, this many
    // unloads per trip, of which the reading's own first, the first
    // snapshotHerds herds, every feed's snapshot, and for the last 60 days
    // its concentrates' compositions), and every reading names its day's
    // prescription and trip with its prescribed kilos filled in.
    int prescriptionsPerDay = 0;
    int prescribedUnloadsPerTrip = 15;
    int snapshotHerds = 60;
    // Automatic-trip templates, made up to lastDay - templateDaysBehind,
    // each with loadsPerTrip loads and templateUnloads unloads.
    int automaticTemplates = 0;
    int templateUnloads = 12;
    int templateDaysBehind = 30;
    QDate lastDay = QDate(2024, 12, 31);
    unsigned seed = 7;
    // What hangs on the herd register: leftovers with their herds, and two
    // milkings a day over `milkingYears` with a line for each of the first
    // `milkedHerds` herds (the ones that produce milk).
    int leftovers = 10;
    int milkingYears = 5;
    int milkedHerds = 30;
    // The cloud exchanges: the milkings as a finished cloud sync leaves them
    // (sent, each with its cloud id, nothing pending), and the mixer register.
    bool milkingsSynced = false;
    int mixers = 0;  // Mixers rows "Mixer 1" .. with their Bluetooth addresses
    // The listed programme of the trip window (off by default): every
    // recipe of recipeLines lines (the last one water; 0 keeps 15 to 25),
    // and each planned trip loading this many leftovers (leftover feeds
    // from id 3001, `leftovers` of them, each produced by three herds) and
    // carried by this many of the mixer operators.
    int recipeLines = 0;
    int leftoversPerPlannedTrip = 0;
    int operatorsPerPlannedTrip = 0;
    // Feeding times (off by default): herds "Rodeo 1" .. each fed 2 or 3
    // times a day at times spread over the day, unloaded from the day's
    // trip readings.
    int feedingHerds = 0;
    // Stock movements besides the purchases (off by default): each week a
    // recount in, a recount out and a production, 10 lines each.
    bool weeklyStockMovements = false;
    // The trip audit's readings (off by default): trip days as the download
    // store writes them (date only); every unload names its herd (id and
    // name) with the herd's own category, activity and pen; the lines'
    // states run through every code ("M", "S", "I", "X", "E", "L", empty,
    // "modif"), most of them "M".
    bool auditReadings = false;
    // Profiles (off by default): `profiles` profiles after the seeded
    // administrator (ids 2 ..), each restricting `restrictionsPerProfile`
    // ribbon entries and sub-entries of the menu tables, and the users
    // spread over them. usersAndProfiles() gives the users benchmarks'
    // company: 200 users (60 operators), 20 profiles of 40 restrictions and
    // 500 planned trips with their operators.
    int profiles = 0;
    int restrictionsPerProfile = 40;
    // Report definitions (off by default): `reports` top-level reports, each
    // with `childReportsPerReport` children; three options of ten filters
    // per report whose SQL groups the loads, with chart, grouping and totals.
    int reports = 0;
    int childReportsPerReport = 4;
    // The dashboard's operator scores (off by default): the feeds'
    // strictness spread over 0 to 10 and empty, and the loads spread over
    // the mixer operators by feed.
    bool operatorScores = false;
    // The report window's report (off by default): "Consumo real y
    // sugerido", kilos real, suggested and their difference per day, with a
    // date and a recipe filter, sum and average columns (one per day), a
    // stored equation and a line chart over the month column.
    bool viewerReport = false;
    // The report window's second report (off by default): "Kilos por receta
    // y alimento" with a date filter; option "Agrupado" lists the kilos per
    // recipe, feed and day, merged by its grouping entries into one record
    // per recipe and feed (sums and an average), with totals and a bar chart
    // per recipe; option "Con cargas" lists them per recipe and feed with a
    // drill-down to their loads.
    bool viewerGroupedReport = false;
    // The report window's third report (off by default): "Descargas por
    // rodeo", every unload of a date range with its herd's name (first
    // column), its recipe and day, kilos as a sum column and a line chart of
    // them; ungrouped, so its chart has a position per run of equal herd
    // names. Its rows are the unloads: give unloadsPerTrip (and
    // spreadUnloads for herds that change from row to row).
    bool viewerUnloadsReport = false;
};

// The users and profiles company: the defaults with the users, profiles and
// operator-linked planned trips raised, and the years of readings cut down.
CompanyDataOptions usersAndProfiles();

// What was generated.
struct CompanyDataCounts {
    qint64 feeds = 0, trips = 0, loads = 0, unloads = 0, vouchers = 0, voucherLines = 0, lots = 0, deletedTrips = 0;
    qint64 components = 0, recipes = 0, recipeLines = 0, historyVersions = 0, historyLines = 0;
    qint64 bunkReadings = 0, plannedTrips = 0, plannedUnloads = 0;
    qint64 herdRows = 0, activities = 0, shifts = 0, categories = 0, pens = 0;
    qint64 corrections = 0;
    qint64 users = 0, prescriptionFeeds = 0, prescriptionComponents = 0;
    qint64 prescriptions = 0, prescribedTrips = 0, prescribedFeedLines = 0, prescribedUnloads = 0, herdSnapshots = 0;
    qint64 templates = 0;
    qint64 mostCorrectedLoad = 0;  // id_mod of a load line with the most corrections
    qint64 milkings = 0, milkingLines = 0;
    qint64 mixers = 0;
    qint64 leftoverFeeds = 0, plannedLeftovers = 0, plannedOperators = 0;
    qint64 auditUnloads = 0;  // unloads pointed at their herd's register row
    qint64 profiles = 0, restrictions = 0;
    qint64 reports = 0, reportOptions = 0;
};

// Fills a company database that already has its tables (any engine), in
// multi-row inserts inside one transaction per table.
CompanyDataCounts fillCompanyData(db::Connection& conn, const CompanyDataOptions& options = {});

// A new SQLite company database in a temporary folder, filled.
struct CompanyDataFile {
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<db::Connection> conn;
    CompanyDataCounts counts;
};
// prepare runs on the blank database before it is filled.
std::unique_ptr<CompanyDataFile> makeCompanyDataFile(const CompanyDataOptions& options = {},
                                                     const std::function<void(db::Connection&)>& prepare = {});

// The same company on the private MariaDB server (Access SQL rewritten):
// the company schema built and filled from options; a null connection
// without a server.
std::shared_ptr<db::Connection> makeMySqlCompanyData(const CompanyDataOptions& options);
// … with the parameters it was opened with.
MySqlCompany makeMySqlCompanyDataWithParams(const CompanyDataOptions& options);

}  // namespace pellavo::bench
