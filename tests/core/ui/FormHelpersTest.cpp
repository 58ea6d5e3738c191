#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <gtest/gtest.h>

#include "core/Globals.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/MaskedEdit.h"

using namespace pellavo;
using namespace pellavo::ui;

TEST(FormHelpersSoloNumeros, PassesNumberKeysAndDropsOthersWithItsMessage) {
    ScopedScriptedMessages script;
    for (QChar c : QStringLiteral("0123456789-/,.")) EXPECT_EQ(Solo_Numeros(c.unicode()), c.unicode()) << c.toLatin1();
    EXPECT_EQ(Solo_Numeros(13), 13);
    EXPECT_EQ(Solo_Numeros(8), 8);
    EXPECT_TRUE(script->calls().isEmpty());

    const int refused[] = {'a', 'Z', ' ', '+', 27, 0x00F1 /* ñ */, 22 /* Ctrl+V */};
    for (int key : refused) EXPECT_EQ(Solo_Numeros(key), 0) << key;
    ASSERT_EQ(script->calls().size(), qsizetype(std::size(refused)));
    for (const auto& call : script->calls()) {
        EXPECT_EQ(call.text, QStringLiteral("Solo Puede Ingresar Numeros"));
        EXPECT_EQ(call.title, QStringLiteral("IMPORTANTE"));
        EXPECT_EQ(call.icon, Icon::Information);
        EXPECT_EQ(call.buttons, Buttons::Ok);
    }
}

TEST(FormHelpersSoloLetras, PassesLettersSilentlyDropsTheRest) {
    ScopedScriptedMessages script;
    for (QChar c : QStringLiteral("abcxyzñABCXYZÑ, ")) EXPECT_EQ(Solo_Letras(c.unicode()), c.unicode());
    EXPECT_EQ(Solo_Letras(13), 13);
    EXPECT_EQ(Solo_Letras(8), 8);
    for (QChar c : QStringLiteral("áéÁ1.-'ü")) EXPECT_EQ(Solo_Letras(c.unicode()), 0);
    EXPECT_TRUE(script->calls().isEmpty());
}

TEST(FormHelpersKeyPress, HandlerCanDropOrReplaceTheTypedKey) {
    ScopedScriptedMessages script;
    QLineEdit box;
    onKeyPress(&box, [](int k) {
        k = Solo_Numeros(k);
        if (k == '.') k = ',';
        return k;
    });
    for (QChar c : QStringLiteral("1.5a")) {
        QKeyEvent e(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(&box, &e);
    }
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(&box, &left);  // types nothing: not filtered
    EXPECT_EQ(box.text(), QStringLiteral("1,5"));
    EXPECT_EQ(box.cursorPosition(), 2);
    EXPECT_EQ(script->messageTexts(), QStringList{QStringLiteral("Solo Puede Ingresar Numeros")});
}

// Shortcuts and navigation keys reach the box untouched; pasted and dropped
// text goes through the filter as typed text does.
TEST(FormHelpersKeyPress, ShortcutsAndNavigationPassPastedTextIsFiltered) {
    ScopedScriptedMessages script;
    QLineEdit box;
    QObject* filter = onKeyPress(&box, [](int k) {
        k = Solo_Numeros(k);
        if (k == '.') k = ',';
        return k;
    });
    // As X11 delivers them: Ctrl+letter carries a control character.
    auto send = [&](int key, Qt::KeyboardModifiers mods, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&box, &e);
    };
    auto ctrl = [&](char letter) { send(Qt::Key_A + (letter - 'a'), Qt::ControlModifier, QString(QChar(letter - 'a' + 1))); };
    QClipboard* clip = QGuiApplication::clipboard();

    box.setText(QStringLiteral("12"));
    ctrl('a');
    EXPECT_EQ(box.selectedText(), QStringLiteral("12"));
    ctrl('c');
    EXPECT_EQ(clip->text(), QStringLiteral("12"));
    ctrl('x');
    EXPECT_EQ(box.text(), QString());
    ctrl('z');
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    send(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(box.cursorPosition(), 0);
    send(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(box.selectedText(), QStringLiteral("12"));
    send(Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    send(Qt::Key_G, Qt::AltModifier, QStringLiteral("g"));  // a mnemonic
    EXPECT_TRUE(script->calls().isEmpty()) << script->messageTexts().join(u'|').toStdString();

    // Pasted text: digits kept, "." turned as typed, letters dropped with
    // one message, the line break left out.
    box.clear();
    clip->setText(QStringLiteral("1a2.5b\n"));
    ctrl('v');
    EXPECT_EQ(box.text(), QStringLiteral("12,5"));
    EXPECT_EQ(script->messageTexts(), QStringList{QStringLiteral("Solo Puede Ingresar Numeros")});
    clip->setText(QStringLiteral("3"));
    send(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(box.text(), QStringLiteral("12,53"));
    // Dropped text likewise (handed to the filter as a drop on the box; a
    // real drop comes only inside a drag).
    QMimeData dropped;
    dropped.setText(QStringLiteral("x7"));
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(filter->eventFilter(&box, &drop));
    EXPECT_TRUE(box.text().contains(u'7')) << box.text().toStdString();
    EXPECT_FALSE(box.text().contains(u'x'));
    EXPECT_EQ(script->messageTexts().size(), 2);
}

namespace {
struct Screen {
    QWidget w;
    QLineEdit* text = new QLineEdit(QStringLiteral("texto"), &w);
    QLineEdit* flat = new QLineEdit(QStringLiteral("plano"), &w);
    QPlainTextEdit* multi = new QPlainTextEdit(QStringLiteral("varias\nlineas"), &w);
    QGroupBox* group = new QGroupBox(QStringLiteral("Datos"), &w);
    QLineEdit* nested = new QLineEdit(QStringLiteral("en marco"), group);
    AutoCombo* nick = new AutoCombo(&w);
    QComboBox* editable = new QComboBox(&w);
    QComboBox* list = new QComboBox(&w);
    MaskedEdit* phone = new MaskedEdit(QStringLiteral("(#####) - ########"), &w);
    QCheckBox* check = new QCheckBox(QStringLiteral("Operario"), &w);
    DatePicker* date = new DatePicker(&w);
    QTableWidget* grid = new QTableWidget(2, 2, &w);

    Screen() {
        flat->setFrame(false);
        nick->addItems({QStringLiteral("admin"), QStringLiteral("juan")});
        nick->setText(QStringLiteral("juan"));
        editable->setEditable(true);
        editable->addItems({QStringLiteral("uno"), QStringLiteral("dos")});
        editable->setEditText(QStringLiteral("escrito"));
        list->addItems({QStringLiteral("A"), QStringLiteral("B")});
        list->setCurrentIndex(1);
        phone->setValue(QStringLiteral("0114 5555"));
        check->setChecked(true);
        date->setValue(QDate(2024, 5, 1));
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("celda")));
    }
};
}  // namespace

TEST(FormHelpersLimpiar, ControlesClearsTextBoxesAndAutoComboTextOnly) {
    Screen s;
    const QString phoneBefore = s.phone->value();
    Limpiar_Controles(&s.w);
    EXPECT_EQ(s.text->text(), QString());
    EXPECT_EQ(s.flat->text(), QString());
    EXPECT_EQ(s.multi->toPlainText(), QString());
    EXPECT_EQ(s.nested->text(), QString());
    EXPECT_EQ(s.nick->text(), QString());
    EXPECT_EQ(s.nick->count(), 2);  // the list stays
    EXPECT_EQ(s.editable->currentText(), QStringLiteral("escrito"));
    EXPECT_EQ(s.list->currentText(), QStringLiteral("B"));
    EXPECT_EQ(s.phone->value(), phoneBefore);
    EXPECT_TRUE(s.check->isChecked());
    EXPECT_EQ(s.date->value(), QDate(2024, 5, 1));
    EXPECT_EQ(s.grid->item(0, 0)->text(), QStringLiteral("celda"));
}

TEST(FormHelpersLimpiar, TextosLeavesTheAutoComboToo) {
    Screen s;
    Limpiar_Textos(&s.w);
    EXPECT_EQ(s.text->text(), QString());
    EXPECT_EQ(s.nested->text(), QString());
    EXPECT_EQ(s.multi->toPlainText(), QString());
    EXPECT_EQ(s.nick->text(), QStringLiteral("juan"));
    EXPECT_EQ(s.editable->currentText(), QStringLiteral("escrito"));
    EXPECT_EQ(s.date->value(), QDate(2024, 5, 1));
    EXPECT_NO_THROW(Limpiar_Controles(nullptr));
}

TEST(FormHelpersColores, SchemeTwoGivesTheAlternativeColoursOthersBlackOnButtonFace) {
    const int saved = G().Esquema_Colores;
    const QColor face = QApplication::palette().color(QPalette::Button);
    for (int scheme : {0, 1, 2}) {
        G().Esquema_Colores = scheme;
        QWidget w;
        auto* label = new QLabel(QStringLiteral("Nombre:"), &w);
        auto* frame = new QGroupBox(QStringLiteral("Datos"), &w);
        auto* option = new QRadioButton(QStringLiteral("Compra"), &w);
        auto* check = new QCheckBox(QStringLiteral("Activo"), &w);
        auto* picture = new QLabel(&w);
        QPixmap px(8, 8);
        px.fill(Qt::red);
        picture->setPixmap(px);
        auto* edit = new QLineEdit(&w);
        const QPalette editBefore = edit->palette();
        const QColor pictureTextBefore = picture->palette().color(QPalette::WindowText);

        Aplicar_Colores(&w);
        const QColor text = label->palette().color(QPalette::WindowText);
        const QColor back = label->palette().color(QPalette::Window);
        if (scheme == 2) {
            EXPECT_NE(text, QColor(Qt::black));
            EXPECT_NE(back, face);
        } else {
            EXPECT_EQ(text, QColor(Qt::black));
            EXPECT_EQ(back, face);
        }
        for (QWidget* x : {static_cast<QWidget*>(frame), static_cast<QWidget*>(option), static_cast<QWidget*>(check)}) {
            EXPECT_EQ(x->palette().color(QPalette::WindowText), text) << scheme;
            EXPECT_EQ(x->palette().color(QPalette::Window), back) << scheme;
        }
        EXPECT_EQ(picture->palette().color(QPalette::Window), back);
        EXPECT_EQ(picture->palette().color(QPalette::WindowText), pictureTextBefore);
        EXPECT_EQ(edit->palette(), editBefore);
    }
    G().Esquema_Colores = saved;
}
