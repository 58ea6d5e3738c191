// A main window on a fresh company database, with scripted messages and
// recording hooks.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <memory>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/CompanyCatalog.h"
#include "shell/Dispatch.h"
#include "shell/MdiPrincipal.h"
#include "shell/Ribbon.h"
#include "shell/ShellHooks.h"

namespace pellavo::test {

// The blank database, built once per run and copied for each test.
inline QString blankCompanyFile() {
    // Lives until the process ends and then removes its directory. It is declared before path
    // because the lambda that builds the file uses it.
    static QTemporaryDir dir;
    static const QString path = [] {
        // Must come first: buildBlankDatabase reads the catalog that this call installs.
        shell::installCompanyCatalog();
        const QString p = dir.filePath(QStringLiteral("blank.mdb"));
        schema::buildBlankDatabase(p, schema::companyCatalog());
        return p;
    }();
    return path;
}

// Globals, screens and hooks are shared by the whole process, so they are reset both before and
// after each test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::installCompanyCatalog();
        G() = Globals();
        m_path = m_dir.file(QStringLiteral("empresa.mdb"));
        // If the copy fails, the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(QFile::copy(blankCompanyFile(), m_path));
        G().Conexion_Principal = db::openSqlite(m_path);
        G().Ruta_Base = m_path;
        G().Perfil_Usuario = 1;
        G().Nombre_Usuario = QStringLiteral("Juan, Perez");
        shell::clearScreens();
        shell::shellHooks() = shell::ShellHooks{};
        // The hooks capture this, so they must not outlive the fixture; TearDown replaces them.
        shell::shellHooks().Terminar = [this] { ++ended; };
        shell::shellHooks().Pasada_Alarma_Stock = [this](QWidget*) { ++alarmPasses; };
        shell::shellHooks().Grafico_Comparativo = [this] { ++comparisonCharts; };
        shell::shellHooks().Grafico_Prescripto_Real = [this] { ++prescribedCharts; };
        shell::shellHooks().Buscar_Puntaje_OP = [this] { ++scorePanels; };
    }

    void TearDown() override {
        // The window goes first, while the connection and globals it may use still exist.
        m_window.reset();
        shell::clearScreens();
        shell::shellHooks() = shell::ShellHooks{};
        // Null when SetUp stopped before opening the database.
        if (G().Conexion_Principal) G().Conexion_Principal->close();
        G() = Globals();
    }

    db::Connection& conn() { return *G().Conexion_Principal; }

    shell::MdiPrincipal& load() {
        // The new window is built before the old one is destroyed. Tests that load several times
        // reset m_window first, so that two never coexist.
        m_window = std::make_unique<shell::MdiPrincipal>();
        m_window->Form_Load();
        return *m_window;
    }
    shell::MdiPrincipal& window() { return *m_window; }

    // Null if no command has this caption; needs load() to have run.
    QAction* action(const QString& caption) { return m_window->CommandBars->findAction(caption); }

    ProgramDir m_dir;
    QString m_path;
    ui::ScopedScriptedMessages messages;
    std::unique_ptr<shell::MdiPrincipal> m_window;
    int ended = 0;
    int alarmPasses = 0;
    int comparisonCharts = 0;
    int prescribedCharts = 0;
    int scorePanels = 0;
};

}  // namespace pellavo::test
