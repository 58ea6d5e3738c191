/*
 * Checks what happens between launching the program and its first window: spotting other running
 * copies, asking before opening another, picking the first window from the files in the program
 * folder, and showing Qt's own dialogs in Spanish. Tests that call shell::startUp first create a
 * program folder and a scripted message service, so questions are recorded instead of blocking.
 * Start-up leaves global state behind, so those tests end by resetting the login hooks and, where
 * the main connection was opened, closing it. The last test puts the real dialogs back and reads
 * their texts through the two helpers above it.
 */
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtNetwork/QLocalServer>
#include <QtCore/QTranslator>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "CellFit.h"
#include "TestSupport.h"
#include "core/Globals.h"
#include "core/login/Login.h"
#include "core/ui/Messages.h"
#include "core/ui/ScriptedMessages.h"
#include "shell/Startup.h"
#include "TimeScale.h"

using namespace pellavo;
using pellavo::ui::Answer;

namespace {


// The process id keeps two test runs on one machine apart, and the suffix keeps names apart within
// a run: process 1234 with "raise" gives PellavoTest-1234-raise.
QString uniqueServerName(const char* what) {
    return QStringLiteral("PellavoTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(what);
}

}  // namespace

// A sleep process stands in for the second copy, because otherInstances takes the path of the
// executable to look for.
TEST(StartupInstances, AnotherProcessOfTheSameExecutableIsFound) {
    const QString sleepExe = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    ASSERT_FALSE(sleepExe.isEmpty());
    QProcess child;
    // Long past the test: it is killed below, however busy the machine.
    child.start(sleepExe, {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted());
    EXPECT_TRUE(shell::otherInstances(sleepExe).contains(child.processId()));
    EXPECT_FALSE(shell::otherInstances().contains(QCoreApplication::applicationPid())) << "never itself";
    child.kill();
    child.waitForFinished();
    EXPECT_FALSE(shell::otherInstances(sleepExe).contains(child.processId()));
}

// Takes confirmAnotherInstance through its three outcomes: an empty list of processes gives true
// without a question, Yes gives true, and No gives false and sends the raise request to the server
// listening under the name.
TEST(StartupInstances, SecondCopyAsksAndOnNoBringsTheRunningOneForward) {
    const QString name = uniqueServerName("raise");
    // The callback captures this by reference, so it has to outlive the server.
    int raised = 0;
    QObject owner;
    QLocalServer* server = shell::listenForRaiseRequests(name, &owner, [&raised] { ++raised; });
    ASSERT_TRUE(server);
    EXPECT_FALSE(shell::listenForRaiseRequests(name, &owner, [] {})) << "a live copy keeps its name";

    ui::ScopedScriptedMessages script;
    EXPECT_TRUE(shell::confirmAnotherInstance({}, name));
    EXPECT_TRUE(script->calls().isEmpty());

    // An answer has to be queued before the call that asks. The earlier call with an empty list
    // recorded nothing, hence two calls in total below.
    script->pushAnswer(Answer::Yes);
    EXPECT_TRUE(shell::confirmAnotherInstance({4242}, name));
    script->pushAnswer(Answer::No);
    EXPECT_FALSE(shell::confirmAnotherInstance({4242}, name));
    ASSERT_EQ(script->calls().size(), 2);
    EXPECT_EQ(script->calls()[0].text,
              "El programa ya se encuentra abierto en esta pc, ¿desea abrir una nueva ventana?");
    EXPECT_EQ(script->calls()[0].buttons, ui::Buttons::YesNo);
    // The request arrives through the event loop, so the count may still be 0 when
    // confirmAnotherInstance returns.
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
    // This test owns the chooser and deletes it at the end of the scope. The login window in the
    // tests below deletes itself on close, so a smart pointer there would delete it twice.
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
    // The hooks are global, so what this start-up installed would still be there for the next
    // test.
    login::loginHooks() = {};
}

// The test writes no settings of its own, and that leads to the single-company path.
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
    // The connection is global too, and its database lies in the test's folder, so it is closed
    // while that folder's object still exists.
    login::CerrarConexionPrincipal();
    login::loginHooks() = {};
}

TEST(StartupFlow, QtOwnDialogsSpeakSpanish) {
    test::ProgramDir dir;
    ui::ScopedScriptedMessages script;
    QWidget* w = shell::startUp();
    ASSERT_TRUE(w);
    QStringList files;
    // Finds only translators that are children of the application object, so start-up has to give
    // them that parent.
    for (const QTranslator* t : qApp->findChildren<QTranslator*>()) files << QFileInfo(t->filePath()).fileName();
    EXPECT_TRUE(files.contains("qtbase_es.qm")) << files.join(",").toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')), "Cancelar");
    w->close();
    login::CerrarConexionPrincipal();
    login::loginHooks() = {};
}

namespace {

// Every text a file dialog shows: its widgets' texts, tips and names, its
// lists' entries and headings, its menus' entries.
QStringList textsOf(QWidget* dialog) {
    QStringList out;
    // Reads the headings and one level of rows under the given parent, without going down into
    // subfolders.
    const auto fromModel = [&out](const QAbstractItemModel* m, const QModelIndex& parent) {
        if (!m) return;
        for (int c = 0; c < m->columnCount(parent); ++c) out << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < m->rowCount(parent); ++r)
            for (int c = 0; c < m->columnCount(parent); ++c)
                for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
                    out << m->data(m->index(r, c, parent), role).toString();
    };
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // A widget without one of these properties yields an empty string, which englishWordsIn
        // later drops.
        for (const char* p : {"text", "title", "toolTip", "whatsThis", "accessibleName", "placeholderText"})
            out << w->property(p).toString();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        // The view's root index matters: a file dialog's model covers more than the open folder,
        // and an invalid parent would read its top level instead.
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) fromModel(view->model(), view->rootIndex());
    }
    for (const QAction* a : dialog->findChildren<QAction*>()) out << a->text() << a->toolTip();
    return out;
}

// The English words Qt's dialogs may show untranslated.
QStringList englishWordsIn(const QStringList& texts) {
    // Entries are lower case and match whole words. One that is also a Spanish word, or part of a
    // file name the test creates, would be reported falsely.
    static const QSet<QString> english{
        "folder", "file",   "files",  "drive",    "shortcut",  "unknown", "computer", "open",   "save",
        "cancel", "choose", "look",   "name",     "size",      "type",    "date",     "modified", "back",
        "forward", "parent", "directory", "directories", "create", "new", "list", "view", "detail",
        "rename", "delete", "show",   "hidden",   "sidebar",   "recent",  "places",   "kind"};
    QStringList found;
    // Splitting on anything but Unicode letters keeps "Tamaño" in one piece. The & marks are
    // removed first, or "Sa&ve" would split into "Sa" and "ve" and go unnoticed.
    static const QRegularExpression notLetters(QStringLiteral("[^\\p{L}]+"));
    for (const QString& t : texts)
        for (const QString& word : QString(t).remove(QLatin1Char('&')).split(notLetters, Qt::SkipEmptyParts))
            if (english.contains(word.toLower())) found << word + QStringLiteral(" («") + t + QStringLiteral("»)");
    found.removeDuplicates();
    return found;
}

}  // namespace

// The open, save and folder dialogs, over a folder with a subfolder and
// pictures: every kind, heading, button and tip in Spanish.
TEST(StartupFlow, FileDialogsShowNoEnglishWord) {
    ASSERT_TRUE(shell::installQtTranslations());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Fotos del campo")));
    for (const char* name : {"logo.bmp", "vacas.png", "notas.txt"}) {
        QFile f(dir.path() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(name).endsWith("png") ? QByteArray("\x89PNG\r\n\x1a\n", 8) : QByteArray("BM"));
    }
    // The previous service is put back on the last line. A fatal ASSERT in between would return
    // early and skip that, so the checks from here on are EXPECTs.
    auto previous = ui::setMessageService(nullptr);  // Qt's own dialogs
    const QString filter = QStringLiteral("Imágenes (*.bmp *.png);;Todos los archivos (*.*)");
    const struct {
        const char* name;
        std::function<void()> open;
    } dialogs[] = {
        {"abrir", [&] { ui::messages().openFile(QStringLiteral("Cambiar Fondo"), dir.path(), filter, nullptr); }},
        {"guardar", [&] { ui::messages().saveFile(QStringLiteral("Guardar"), dir.path() + "/x.xls", filter, nullptr); }},
        {"carpeta", [&] { ui::messages().chooseFolder(QStringLiteral("Carpeta"), dir.path(), nullptr); }},
    };
    for (const auto& d : dialogs) {
        SCOPED_TRACE(d.name);
        QStringList faults;
        bool seen = false;
        // The open call blocks in the dialog's own event loop, so the timer must be running
        // beforehand: its ticks read the dialog and reject it, which lets the call return.
        QTimer poll;
        poll.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            // The folder's entries and their kinds come from a thread of the
            // dialog's own: looked at once the subfolder shows its kind.
            auto* list = dialog->findChild<QTreeView*>();
            const QAbstractItemModel* m = list ? list->model() : nullptr;
            bool ready = false;
            // Column 0 holds the name and column 2 the kind. A row already named "Fotos del campo"
            // but with a blank kind leaves ready false, and the next tick tries again 20 ms later.
            for (int r = 0; m && r < m->rowCount(list->rootIndex()); ++r)
                if (m->index(r, 0, list->rootIndex()).data().toString() == QLatin1String("Fotos del campo"))
                    ready = !m->index(r, 2, list->rootIndex()).data().toString().isEmpty();
            // After 60 seconds the code goes on with whatever is there, so the check on ready
            // fails but the dialog still gets closed and the test ends.
            if (!ready && waited.elapsed() < 60000) return;  // a bound on a failure only
            seen = true;
            // Stopped before the reading and the picture, so no further tick can handle the same
            // dialog again.
            poll.stop();
            faults = englishWordsIn(textsOf(dialog));
            test::saveShot(dialog, QStringLiteral("dialogo-") + QLatin1String(d.name));
            EXPECT_TRUE(ready) << "the folder's entries never came";
            dialog->reject();
        });
        poll.start();
        d.open();
        poll.stop();
        // Without this, a dialog that was never found would pass, since faults would simply be
        // empty.
        EXPECT_TRUE(seen);
        EXPECT_EQ(faults, QStringList());
    }
    ui::setMessageService(std::move(previous));
}
