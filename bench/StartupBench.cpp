// Start-up: from the start procedure to the login window on an existing
// company database, the password check, and from an accepted login to the
// main window with its ribbon on an up-to-date database.
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/Credentials.h"
#include "core/login/Login.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/AutoCombo.h"
#include "shell/CompanyCatalog.h"
#include "shell/MdiPrincipal.h"
#include "shell/ShellHooks.h"
#include "shell/Startup.h"

using namespace pellavo;

namespace {

// A program folder with a company database at the program's version and
// one user "admin" / "clave".
class Company {
public:
    Company() {
        m_previous = qgetenv("PELLAVO_DIR");
        qputenv("PELLAVO_DIR", m_dir.path().toUtf8());
        shell::installCompanyCatalog();
        setConnectionKind(QStringLiteral("Acces"));
        login::prepareFirstStart();
        login::AbrirConexionPrincipal();
        login::createFirstUser(*G().Conexion_Principal, QStringLiteral("admin"), QStringLiteral("Ana"),
                               QStringLiteral("Ruiz"), QStringLiteral("clave"));
        login::CerrarConexionPrincipal();
        shell::shellHooks().Terminar = [] {};
    }
    ~Company() {
        login::CerrarConexionPrincipal();
        login::loginHooks() = {};
        shell::shellHooks().Terminar = {};
        qputenv("PELLAVO_DIR", m_previous);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

void BM_StartToLoginWindow(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    Company company;
    ui::ScopedScriptedMessages script;
    for (auto _ : state) {
        QWidget* w = shell::startUp();
        if (!w) return state.SkipWithError("no login window");
        QCoreApplication::processEvents();
        state.PauseTiming();
        delete w;
        login::CerrarConexionPrincipal();
        state.ResumeTiming();
    }
    state.SetLabel("startUp() to the login window shown, offscreen");
}
BENCHMARK(BM_StartToLoginWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PasswordCheck(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    Company company;
    login::AbrirConexionPrincipal();
    for (auto _ : state) {
        login::LoggedUser user;
        benchmark::DoNotOptimize(login::checkCredentials(*G().Conexion_Principal, QStringLiteral("admin"),
                                                         QStringLiteral("clave"), &user));
    }
    state.SetLabel("PBKDF2-HMAC-SHA256, 100000 iterations");
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AcceptedLoginToMainWindow(benchmark::State& state) {
    if (!bench::ensureApp()) return state.SkipWithError("no QApplication");
    Company company;
    ui::ScopedScriptedMessages script;
    for (auto _ : state) {
        state.PauseTiming();
        login::frmAcceso w;
        w.load();
        w.show();
        QCoreApplication::processEvents();
        // Measured from the accepted credentials on: the hook shows the main window.
        login::loginHooks().accepted = [&state] {
            state.ResumeTiming();
            shell::showMdiPrincipal();
            QCoreApplication::processEvents();
            state.PauseTiming();
        };
        w.CmbNick()->setText(QStringLiteral("admin"));
        w.TxtPass()->setText(QStringLiteral("clave"));
        w.CmdAceptar()->click();
        if (!shell::mdiPrincipal()) return state.SkipWithError("no main window");
        delete shell::mdiPrincipal();
        login::CerrarConexionPrincipal();
        state.ResumeTiming();
    }
    state.SetLabel("showMdiPrincipal() after the login: load, upgrade check, settings, ribbon, shown");
}
BENCHMARK(BM_AcceptedLoginToMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
