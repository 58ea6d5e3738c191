#include "BenchSupport.h"

#include <QtCore/QUuid>
#include <QtWidgets/QApplication>
#include <algorithm>

#include "core/services/CNumbers.h"

namespace pellavo::bench {

bool ensureApp() {
    if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pellavo_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // lives until the process ends
    core::keepCNumbers();  // as the program does
    return app != nullptr;
}

MySqlCompany makeMySqlCompany(bool accessSql, const std::function<void(db::Connection&)>& fill) {
    MySqlCompany out;
    const QByteArray port = qgetenv("PELLAVO_TEST_MYSQL_PORT");
    if (port.isEmpty()) return out;
    db::MySqlParams p;
    p.host = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_HOST"));
    if (p.host.isEmpty()) p.host = QStringLiteral("127.0.0.1");
    p.port = port.toInt();
    p.user = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_USER"));
    p.password = QString::fromLocal8Bit(qgetenv("PELLAVO_TEST_MYSQL_PASSWORD"));
    const QString name = "b_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
    db::openMySql(p)->execute("CREATE DATABASE " + name);
    struct Borrar {
        db::MySqlParams p;
        QString name;
        ~Borrar() {
            try {
                db::openMySql(p)->execute("DROP DATABASE IF EXISTS " + name);
            } catch (...) {
            }
        }
    };
    static std::vector<std::unique_ptr<Borrar>> borrar;  // dropped at exit
    borrar.push_back(std::make_unique<Borrar>());
    borrar.back()->p = p;
    borrar.back()->name = name;
    p.database = name;
    p.accessSql = accessSql;
    out.conn = db::openMySql(p);
    out.params = p;
    fill(*out.conn);
    return out;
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
