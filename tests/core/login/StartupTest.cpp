#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/login/Login.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/Startup.h"
#include "TimeScale.h"

using namespace pellavo;
using pellavo::ui::Answer;

namespace {


QString uniqueServerName(const char* what) {
    return QStringLiteral("PellavoTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
}

}  // namespace

TEST(StartupInstances, AnotherProcessOfTheSameExecutableIsFound) {
    const QString sleepExe = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleepExe.isEmpty());
    QProcess child;
    child.start(sleepExe, {QStringLiteral("5")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(shell::otherInstances(sleepExe).contains(child.processId()));
    EXPECT_FALSE(shell::otherInstances().contains(QCoreApplication::applicationPid())) << "never itself";
    child.kill();
    child.waitForFinished();
    EXPECT_FALSE(shell::otherInstances(sleepExe).contains(child.processId()));
}

TEST(StartupInstances, SecondCopyAsksAndOnNoBringsTheRunningOneForward) {
    const QString name = uniqueServerName("raise");
    int raised = 0;
    QObject owner;
    QLocalServer* server = shell::listenForRaiseRequests(name, &owner, [&raised] { ++raised; });
    ASSERT_TRUE(server);
    EXPECT_FALSE(shell::listenForRaiseRequests(name, &owner, [] {})) << "a live copy keeps its name";

    ui::ScopedScriptedMessages script;
    EXPECT_TRUE(shell::confirmAnotherInstance({}, name));
    EXPECT_TRUE(script->calls().isEmpty());

    script->pushAnswer(Answer::Yes);
    EXPECT_TRUE(shell::confirmAnotherInstance({4242}, name));
    script->pushAnswer(Answer::No);
    EXPECT_FALSE(shell::confirmAnotherInstance({4242}, name));
    ASSERT_EQ(script->calls().size(), 2);
    EXPECT_EQ(script->calls()[0].text,
              "El programa ya se encuentra abierto en esta pc, ¿desea abrir una nueva ventana?");
    EXPECT_EQ(script->calls()[0].buttons, ui::Buttons::YesNo);
    EXPECT_TRUE(test::processEventsUntil([&] { return raised == 1; }));

    // A name left behind by a copy that died is taken over.
    delete server;
    EXPECT_FALSE(shell::raiseRunningInstance(name));
    EXPECT_TRUE(shell::listenForRaiseRequests(name, &owner, [] {}));
}

TEST(StartupFlow, MultiCompanyModeShowsTheCompanyChooser) {
    test::ProgramDir dir;
    ui::ScopedScriptedMessages script;
    dir.write("Seteos_Principal.ini", "multiempresa\r\n");
    std::unique_ptr<QWidget> w(shell::startUp());
    ASSERT_TRUE(w);
    EXPECT_EQ(w->objectName(), "FrmEmpresas");
    EXPECT_TRUE(w->isVisible());
    // No conexion_multi.txt yet: said so, and no company database touched.
    EXPECT_EQ(script->messageTexts(),
              QStringList({QStringLiteral("No se encontro el archivo de conexion con la base de datos")}));
    EXPECT_FALSE(G().Conexion_Principal);
    EXPECT_FALSE(QFileInfo::exists(dir.file("conexion.txt")));
    w->hide();
    login::loginHooks() = {};
}

TEST(StartupFlow, SingleCompanyShowsTheLoginWindowOnTheCompanyDatabase) {
    test::ProgramDir dir;
    ui::ScopedScriptedMessages script;
    QWidget* w = shell::startUp();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(login::loginHooks().accepted) << "the main window is wired in";
    EXPECT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
    EXPECT_EQ(G().Ruta_Base, dir.file("Mi Empresa.mdb"));
    EXPECT_EQ(dir.read("seteos_conexion.ini"), QByteArray("Conexion: Acces\r\n"));
    EXPECT_TRUE(script->calls().isEmpty());
    w->close();  // deletes itself
    login::CerrarConexionPrincipal();
    login::loginHooks() = {};
}

TEST(StartupFlow, QtOwnDialogsSpeakSpanish) {
    test::ProgramDir dir;
    ui::ScopedScriptedMessages script;
    QWidget* w = shell::startUp();
    ASSERT_TRUE(w);
    QStringList files;
    for (const QTranslator* t : qApp->findChildren<QTranslator*>()) files << QFileInfo(t->filePath()).fileName();
    EXPECT_TRUE(files.contains("qtbase_es.qm")) << files.join(",").toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Cancelar");
    w->close();
    login::CerrarConexionPrincipal();
    login::loginHooks() = {};
}
