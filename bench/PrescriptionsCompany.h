// The five-year company the prescription benchmarks share (15 trips a day,
// 8 loads and 10 unloads each, one prescription a day, 8 operators), made
// once per run, with the program's folder of its own.
#pragma once
#include <QtCore/QTemporaryDir>
#include <memory>

#include "CompanyDataGenerator.h"

namespace pellavo::bench {

inline CompanyDataFile& prescriptionsCompany() {
    static QTemporaryDir programDir;
    qputenv("PELLAVO_DIR", programDir.path().toLocal8Bit());
    static std::unique_ptr<CompanyDataFile> e = [] {
        CompanyDataOptions o;
        o.tripsPerDay = 15;
        o.loadsPerTrip = 8;
        o.unloadsPerTrip = 10;
        o.prescriptionsPerDay = 1;
        o.users = 10;
        o.operators = 8;
        return makeCompanyDataFile(o);
    }();
    return *e;
}

}  // namespace pellavo::bench
