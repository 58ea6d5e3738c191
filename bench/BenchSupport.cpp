#include "BenchSupport.h"

#include <QtWidgets/QApplication>
#include <algorithm>

namespace pellavo::bench {

bool ensureApp() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pellavo_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
    return app != nullptr;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

qint64 readAll(db::Connection& c, const QString& sql, const db::Params& p) {
    auto rs = c.open(sql, p, db::LockType::ReadOnly);
    qint64 cells = 0;
    for (; !rs->eof(); rs->moveNext())
        for (int i = 0; i < rs->fieldCount(); ++i) cells += rs->value(i).isValid();
    return cells;
}

}  // namespace pellavo::bench
