#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/ScriptedMessages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"
#include "WindowInput.h"

using namespace pellavo;
using namespace pellavo::ui;
using Kind = ScriptedMessages::Kind;

TEST(MessagesScripted, RecordsEveryCallInOrderAndAnswersFromTheQueues) {
    ScopedScriptedMessages script;
    script->pushAnswer(Answer::No);
    script->pushText(QStringLiteral("Lote 4"));
    script->pushPath(QStringLiteral("/tmp/Consulta de Stock.xlsx"));

    EXPECT_EQ(MsgBox(QStringLiteral("¿Esta seguro de salir sin guardar?"), Buttons::YesNo, Icon::Question),
              Answer::No);
    EXPECT_EQ(InputBox(QStringLiteral("Ingrese el nombre"), QStringLiteral("Nuevo"), QStringLiteral("x")),
              QStringLiteral("Lote 4"));
    EXPECT_EQ(messages().saveFile(QStringLiteral("Seleccione la carpeta de destino"), QStringLiteral("/tmp/a.xlsx"),
                                  QStringLiteral("Excel (*.xlsx)"), nullptr),
              QStringLiteral("/tmp/Consulta de Stock.xlsx"));

    const auto& calls = script->calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].kind, Kind::MsgBox);
    EXPECT_EQ(calls[0].text, QStringLiteral("¿Esta seguro de salir sin guardar?"));
    EXPECT_EQ(calls[0].title, QStringLiteral("Velnor"));
    EXPECT_EQ(calls[0].icon, Icon::Question);
    EXPECT_EQ(calls[0].buttons, Buttons::YesNo);
    EXPECT_EQ(calls[1].kind, Kind::InputBox);
    EXPECT_EQ(calls[1].text, QStringLiteral("Ingrese el nombre"));
    EXPECT_EQ(calls[1].title, QStringLiteral("Nuevo"));
    EXPECT_EQ(calls[1].defaultText, QStringLiteral("x"));
    EXPECT_EQ(calls[2].kind, Kind::SaveFile);
    EXPECT_EQ(calls[2].defaultText, QStringLiteral("/tmp/a.xlsx"));
    EXPECT_EQ(calls[2].filter, QStringLiteral("Excel (*.xlsx)"));
    EXPECT_FALSE(script->anyDefaulted());
    EXPECT_EQ(script->unusedAnswers(), 0);
}

TEST(MessagesScripted, EmptyQueueGivesTheDefaultAndSaysSo) {
    ScopedScriptedMessages script;
    const struct {
        Buttons buttons;
        Answer expected;
    } cases[] = {{Buttons::Ok, Answer::Ok},       {Buttons::OkCancel, Answer::Ok},
                 {Buttons::AbortRetryIgnore, Answer::Abort}, {Buttons::YesNoCancel, Answer::Yes},
                 {Buttons::YesNo, Answer::Yes},   {Buttons::RetryCancel, Answer::Retry}};
    for (const auto& c : cases) EXPECT_EQ(MsgBox(QStringLiteral("m"), c.buttons), c.expected);
    EXPECT_EQ(InputBox(QStringLiteral("p")), QString());
    EXPECT_EQ(messages().openFile(QStringLiteral("Seleccione el Archivo"), {}, {}, nullptr), QString());
    EXPECT_EQ(messages().chooseFolder(QStringLiteral("Carpeta"), {}, nullptr), QString());
    ASSERT_EQ(script->calls().size(), 9);
    for (const auto& call : script->calls()) EXPECT_TRUE(call.defaulted);
    EXPECT_EQ(script->calls(Kind::ChooseFolder).size(), 1);
}

TEST(MessagesScripted, ScopeRestoresThePreviousService) {
    MessageService* before = &messages();
    {
        ScopedScriptedMessages script;
        EXPECT_EQ(&messages(), &*script);
    }
    EXPECT_EQ(&messages(), before);
}

TEST(MessagesErrors, ShowErrorShowsTheBuiltTextTitleAndIcon) {
    ScopedScriptedMessages script;
    showError(VbError(13, QStringLiteral("No coinciden los tipos")), QStringLiteral("CmdGrabar_Click"),
              QStringLiteral("FrmStockIn"));
    showError(errorNumeroDescripcion(3021, QStringLiteral("No current record"), QStringLiteral("Usuarios")));
    ASSERT_EQ(script->calls().size(), 2);
    const auto& a = script->calls()[0];
    EXPECT_EQ(a.text,
              QStringLiteral("Error 13 (No coinciden los tipos) en procedimiento CmdGrabar_Click de Formulario FrmStockIn"));
    EXPECT_EQ(a.title, QStringLiteral("Error en CmdGrabar_Click "));
    EXPECT_EQ(a.icon, Icon::Critical);
    EXPECT_EQ(a.buttons, Buttons::Ok);
    const auto& b = script->calls()[1];
    EXPECT_EQ(b.text, QStringLiteral("Numero: 3021, Descripción: No current record"));
    EXPECT_EQ(b.title, QStringLiteral(" error Usuarios "));
    EXPECT_EQ(b.icon, Icon::Critical);
}

TEST(MessagesDialogs, CommonDialogFiltersBecomeQtFilters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"[Archivos XLS]|*.xls", "[Archivos XLS] (*.xls)"},
        {"[Archivos XLS]|*.xls|[Archivos XLSX]|*.xlsx", "[Archivos XLS] (*.xls);;[Archivos XLSX] (*.xlsx)"},
        {"Archivos de Imágenes (*.bmp;*.Jpg;*.gif)|*.bmp;*.jpg;*.gif",
         "Archivos de Imágenes (*.bmp;*.Jpg;*.gif) (*.bmp *.jpg *.gif)"},
        {"Excel (*.xlsx)", "Excel (*.xlsx)"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(qtFileFilter(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(MessagesDialogs, CancelledDialogRaises32755WhenSetSo) {
    EXPECT_EQ(cancelIsError(QStringLiteral("/tmp/x.xlsx")), QStringLiteral("/tmp/x.xlsx"));
    try {
        cancelIsError(QString());
        FAIL() << "no error";
    } catch (const VbError& e) {
        EXPECT_EQ(e.number(), 32755);
        EXPECT_EQ(e.description(), QStringLiteral("Se eligió Cancelar."));
    }
}

namespace {
// Runs `act` on the next modal dialog once it is up.
void onNextModal(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        act(w);
    });
}
}  // namespace

TEST(MessagesQt, MessageBoxHasSpanishButtonsAndGivesTheClickedAnswer) {
    QString text, title;
    QStringList labels;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    onNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        for (QAbstractButton* b : box->buttons()) labels << b->text();
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("Sí"));
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("No")) b->click();
    });
    const Answer a = MsgBox(QStringLiteral("Primera\r\nSegunda <b>"), Buttons::YesNoCancel, Icon::Exclamation);
    EXPECT_EQ(a, Answer::No);
    EXPECT_FALSE(everyWindowClosing()) << "a button of the box closes the box only";
    EXPECT_EQ(text, QStringLiteral("Primera\nSegunda <b>"));
    EXPECT_EQ(title, QStringLiteral("Velnor"));
    EXPECT_EQ(icon, QMessageBox::Warning);
    labels.sort();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Cancelar"), QStringLiteral("No"), QStringLiteral("Sí")}));
}

// The desktop session's Quit (a logout) comes while a screen's box is up:
// the box is answered as its own close button answers it, and the windows
// stay while the code waiting on the box goes on with them (a box it asks
// meanwhile is answered so, unshown); they close once it has returned to
// the event loop. The program is ending for good from the Quit on.
TEST(MessagesQt, ALogoutUnderABoxClosesTheWindowsOnceTheBoxReturned) {
    const QPointer<QWidget> main = new QWidget;
    main->setAttribute(Qt::WA_DeleteOnClose);
    const QPointer<QWidget> screen = new QWidget(main, Qt::Window);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    main->show();
    screen->show();
    onNextModal([](QWidget* w) {
        ASSERT_NE(qobject_cast<QMessageBox*>(w), nullptr);
        pellavo::test::logOut();
    });
    EXPECT_EQ(MsgBox(QStringLiteral("¿Confirma los cambios realizados?"), Buttons::YesNo, Icon::Question,
                     QStringLiteral("Agregar"), screen),
              Answer::No);
    EXPECT_TRUE(everyWindowClosing());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(main);
    EXPECT_TRUE(screen->isVisible());
    EXPECT_TRUE(main->isVisible());
    bool shown = false;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            shown = true;
            box->reject();
        }
    });
    EXPECT_EQ(MsgBox(QStringLiteral("Faltan datos"), Buttons::Ok, Icon::Exclamation, QStringLiteral("Grabar"), screen),
              Answer::Ok);
    EXPECT_FALSE(shown);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(screen);
    EXPECT_FALSE(main);
}

TEST(MessagesQt, InputBoxGivesTheTypedTextOrEmptyWhenCancelled) {
    onNextModal([](QWidget* w) {
        auto* dlg = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->textValue(), QStringLiteral("12"));
        dlg->setTextValue(QStringLiteral("15"));
        dlg->accept();
    });
    EXPECT_EQ(InputBox(QStringLiteral("Cantidad"), kDefaultTitle, QStringLiteral("12")), QStringLiteral("15"));

    onNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(InputBox(QStringLiteral("Cantidad"), kDefaultTitle, QStringLiteral("12")), QString());
}

TEST(MessagesQt, BoxOfAWindowNotYetShownOpensCentredOnItsWindow) {
    // Start-up errors come while the login window loads, before it is shown.
    const QRect desk = QApplication::primaryScreen()->availableGeometry();
    for (bool withParent : {true, false}) {
        SCOPED_TRACE(withParent);
        QDialog owner;
        owner.resize(300, 200);
        QRect box;
        onNextModal([&](QWidget* w) {
            box = w->frameGeometry();
            qobject_cast<QDialog*>(w)->accept();
        });
        MsgBox(QStringLiteral("No se encuentra la base de datos de la empresa"), Buttons::Ok, Icon::Critical,
               kDefaultTitle, withParent ? &owner : nullptr);
        ASSERT_TRUE(box.isValid());
        EXPECT_LE((box.center() - desk.center()).manhattanLength(), 4)
            << box.center().x() << "," << box.center().y();
        if (!withParent) continue;
        owner.show();
        EXPECT_LE((owner.frameGeometry().center() - box.center()).manhattanLength(), 4)
            << "the window then opens around the box";
    }
}
