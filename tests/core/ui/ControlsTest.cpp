/*
 * Drives the combo box, masked edit, date and time pickers and popup notice, partly through their
 * public calls and partly through key and mouse input, and checks the values and messages that
 * result. The combo box tests that need a list build a small SQLite file in a temporary directory
 * and fill from it. Where input can be refused, a scripted message object stays alive for the
 * whole test and keeps the messages for comparison. The stacking popups share one global height,
 * which showStacked both reads and lowers, so a test that calls it sets that height first.
 */
#include <QtCore/QCoreApplication>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCompleter>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

#include "RealInput.h"
#include "WindowInput.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/FormHelpers.h"
#include "core/ui/Modal.h"
#include "core/ui/ScriptedMessages.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/ui/controls/DatePicker.h"
#include "core/ui/controls/MaskedEdit.h"
#include "core/ui/controls/PopupNotice.h"
#include "core/ui/controls/TimePicker.h"
#include "core/vb/VbError.h"

using namespace pellavo;
using namespace pellavo::ui;

namespace {
// Keeps list order and duplicates, so comparing the result also checks the order and that no entry
// came twice.
QStringList itemsOf(const QComboBox& c) {
    QStringList out;
    for (int i = 0; i < c.count(); ++i) out << c.itemText(i);
    return out;
}

// Sends the presses straight to the widget, so it needs neither focus nor a shown window. The key
// code is the upper-case character, as Qt numbers its letter keys, while the event's text keeps
// the case given: "x" goes as Qt::Key_X with the text "x".
void type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}
}  // namespace

// The six rows hold a repeated name, a null and an empty string. The fill drops those three and
// keeps the others in the order they were inserted, so "Ana" stays last instead of being sorted
// first.
TEST(ControlsAutoCombo, FilledFromATableColumnOfASqliteFile) {
    // Declared before the connection, so it is destroyed after it: the directory goes away only
    // once the test has let go of the database inside it.
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    conn->execute(QStringLiteral("create table usuario (id integer primary key, Nick text, clave text)"));
    for (const QVariant& nick : {QVariant(QStringLiteral("admin")), QVariant(QStringLiteral("juan")), QVariant(),
                                 QVariant(QStringLiteral("admin")), QVariant(QStringLiteral("Ana")),
                                 QVariant(QString())})
        conn->execute(QStringLiteral("insert into usuario (Nick, clave) values (?, '')"), {nick});

    AutoCombo combo;
    // Set while the list is still empty, to show that a fill changes the entries and leaves the
    // text in the edit field alone.
    combo.setText(QStringLiteral("No se Encontraron Usuarios"));
    EXPECT_TRUE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("admin"), QStringLiteral("juan"), QStringLiteral("Ana")}));
    EXPECT_EQ(combo.text(), QStringLiteral("No se Encontraron Usuarios"));
    combo.setText(QStringLiteral("Seleccione..."));
    EXPECT_EQ(combo.text(), QStringLiteral("Seleccione..."));
    EXPECT_TRUE(combo.isEditable());
    EXPECT_EQ(combo.completer()->caseSensitivity(), Qt::CaseInsensitive);

    // Filling again replaces the list; a missing table or a closed connection leaves it empty.
    EXPECT_FALSE(combo.fill(conn, QStringLiteral("no_existe"), QStringLiteral("Nick")));
    // The three entries of the earlier fill are gone although this one failed, so a caller cannot
    // count on the old list after a false result.
    EXPECT_EQ(combo.count(), 0);
    EXPECT_TRUE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    conn->close();
    EXPECT_FALSE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    EXPECT_EQ(combo.count(), 0);
    // A null connection gives false, as a closed one does, and throws nothing as long as both
    // names are plain.
    EXPECT_FALSE(combo.fill(nullptr, QStringLiteral("usuario"), QStringLiteral("Nick")));
}

// A text the program puts in the box that is none of the list's values is a
// prompt: the first key typed, Backspace or Delete takes it away whole, and
// filling the list again keeps it a prompt while a typed text stays a value.
TEST(ControlsAutoCombo, PromptGivesWayToTheFirstKeyTyped) {
    QTemporaryDir dir;
    auto conn = db::openSqlite(dir.filePath(QStringLiteral("empresa.mdb")), db::OpenMode::Create);
    conn->execute(QStringLiteral("create table usuario (id integer primary key, Nick text)"));
    conn->execute(QStringLiteral("insert into usuario (Nick) values ('ana'), ('juan')"));
    AutoCombo combo;
    ASSERT_TRUE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    // The keys below go to whatever holds the focus, so the box has to be shown and active before
    // the first of them.
    test::showActive(&combo);
    const QString prompt = QStringLiteral("Seleccione...");
    for (const Qt::Key first : {Qt::Key_J, Qt::Key_Backspace, Qt::Key_Delete}) {
        combo.setText(prompt);
        // The box may still hold the focus from the round before. Dropping it first makes the next
        // call a real focus change, after which the whole prompt has to be selected.
        combo.clearFocus();
        combo.setFocus();
        ASSERT_TRUE(combo.showsPrompt());
        EXPECT_EQ(combo.lineEdit()->selectedText(), prompt);
        combo.lineEdit()->end(false);  // no selection left: the prompt still goes whole
        test::key(first);
        // Once the prompt is gone, the J typed is completed in place to "juan", the one entry that
        // begins with it. Backspace and Delete leave nothing to complete, so the text ends up
        // empty.
        EXPECT_EQ(combo.text(), first == Qt::Key_J ? QStringLiteral("juan") : QString()) << first;
        EXPECT_FALSE(combo.showsPrompt());
    }
    // A value of the list is no prompt: typing goes on from it.
    combo.setText(QStringLiteral("ana"));
    EXPECT_FALSE(combo.showsPrompt());

    combo.setText(prompt);
    ASSERT_TRUE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    EXPECT_TRUE(combo.showsPrompt());
    combo.setText(QString());
    // "pe" begins no entry, so nothing completes it, and like the prompt it is not in the list.
    // What tells the two apart after the fill is that this one was typed.
    test::typeText(QStringLiteral("pe"));
    ASSERT_TRUE(combo.fill(conn, QStringLiteral("usuario"), QStringLiteral("Nick")));
    EXPECT_EQ(combo.text(), QStringLiteral("pe"));
    EXPECT_FALSE(combo.showsPrompt());
    conn->close();
}

TEST(ControlsAutoCombo, TableAndColumnMustBePlainNames) {
    AutoCombo combo;
    for (const char* bad : {"usuario; drop table usuario", "", "a b", "x'"}) {
        try {
            // With a null connection and plain names the fill just returns false, so the error
            // expected here shows that the names are checked before the connection is looked at.
            combo.fill(nullptr, QString::fromLatin1(bad), QStringLiteral("Nick"));
            ADD_FAILURE() << bad;
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), 5) << bad;
        }
    }
}

// Each # becomes 0, Qt's place for an optional digit, and ";_" makes the underscore the blank.
// Letters that Qt's masks give a meaning are escaped: in "Hora ##" that is H and a, while o and r
// pass as they are. An empty mask stays empty, without ";_", so that the field has no mask at all.
TEST(ControlsMaskedEdit, MaskToQtInputMask) {
    const struct {
        const char* mask;
        const char* qt;
    } cases[] = {
        {"####-########", "0000-00000000;_"},
        {"(#####) - ########", "(00000) - 00000000;_"},
        {"##/##/####", "00/00/0000;_"},
        {"##:##", "00:00;_"},
        {"Hora ##", "\\Hor\\a 00;_"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MaskedEdit::qtInputMask(QString::fromLatin1(c.mask)), QString::fromLatin1(c.qt)) << c.mask;
}

// value() has the full width of the mask, with literals and underscores, while clipText() gives
// just what was filled in: after "12" they are "12__-________" and "12".
TEST(ControlsMaskedEdit, TextShowsPromptsForUnfilledPlaces) {
    MaskedEdit box(QStringLiteral("####-########"), nullptr);
    EXPECT_EQ(box.value(), QStringLiteral("____-________"));
    EXPECT_EQ(box.clipText(), QString());
    EXPECT_FALSE(box.isComplete());

    box.setValue(QStringLiteral("12"));
    EXPECT_EQ(box.value(), QStringLiteral("12__-________"));
    EXPECT_EQ(box.clipText(), QStringLiteral("12"));
    box.setValue(QStringLiteral("0012-00000015"));
    EXPECT_EQ(box.value(), QStringLiteral("0012-00000015"));
    EXPECT_TRUE(box.isComplete());
    // A partly filled value can be set back as it was read: the underscores keep their places, so
    // the 3 stays first after the dash and does not slide into the gap.
    box.setValue(QStringLiteral("12__-3_______"));
    EXPECT_EQ(box.value(), QStringLiteral("12__-3_______"));

    // Setting the mask again empties it; without a mask it is a plain box.
    box.setMask(QStringLiteral("####-########"));
    EXPECT_EQ(box.value(), QStringLiteral("____-________"));
    box.setMask(QString());
    box.setValue(QStringLiteral("00000015"));
    EXPECT_EQ(box.value(), QStringLiteral("00000015"));
    EXPECT_TRUE(box.isComplete());

    MaskedEdit date(MaskedEdit::kDateMask, nullptr);
    date.setValue(QStringLiteral("25/12/2024"));
    EXPECT_EQ(date.value(), QStringLiteral("25/12/2024"));
    MaskedEdit time(MaskedEdit::kTimeMask, nullptr);
    // Places fill from the left with no zero put in front, so "9" becomes "9_:__" and not "09:__".
    time.setValue(QStringLiteral("9"));
    EXPECT_EQ(time.value(), QStringLiteral("9_:__"));
}

TEST(ControlsMaskedEdit, TypedKeysGoThroughTheKeyFilter) {
    ScopedScriptedMessages script;
    MaskedEdit box(QStringLiteral("####-########"), nullptr);
    onKeyPress(&box, [](int k) { return Solo_Numeros(k); });
    // Typing starts where the cursor is. From the first place, the refused x uses up no place, so
    // 1 and 2 land side by side.
    box.setCursorPosition(0);
    type(&box, QStringLiteral("1x2"));
    EXPECT_EQ(box.value(), QStringLiteral("12__-________"));
    EXPECT_EQ(script->messageTexts(), QStringList{QStringLiteral("Solo Puede Ingresar Numeros")});
    // The four places and the dash take positions 0 to 4, so 5 starts the second group. Its blanks
    // read as underscores in the selected text too.
    box.setSelection(5, 8);
    EXPECT_EQ(box.selectionStart(), 5);
    EXPECT_EQ(box.selectedText(), QStringLiteral("________"));
}

TEST(ControlsDatePicker, ValidateHookCanKeepTheFocus) {
    DatePicker picker;
    EXPECT_EQ(picker.displayFormat(), QStringLiteral("dd/MM/yyyy"));
    EXPECT_TRUE(picker.calendarPopup());
    EXPECT_EQ(picker.value(), QDate::currentDate());
    EXPECT_TRUE(picker.validate());

    int runs = 0;
    // The hook answers through its reference argument: setting cancel makes validate() return
    // false.
    picker.setValidateHook([&](bool& cancel) {
        ++runs;
        cancel = picker.value() < QDate::currentDate();
    });
    picker.setValue(QDate::currentDate().addDays(-1));
    EXPECT_FALSE(picker.validate());
    picker.setValue(QDate::currentDate());
    EXPECT_TRUE(picker.validate());
    // Two dates were set and two validations made since the hook was installed, so a count of 2
    // shows that setting a value does not run it.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(picker.text(), QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

// Digits typed after a click fill the hours, then the minutes; what cannot
// be a time is refused whole and the box keeps the time it had.
TEST(ControlsTimePicker, DigitsTypedAfterAClickFillHoursThenMinutes) {
    ScopedScriptedMessages msgs;
    QWidget window;
    auto* picker = new TimePicker(&window);
    auto* otro = new QLineEdit(&window);
    picker->setGeometry(10, 10, 90, 26);
    otro->setGeometry(10, 50, 90, 26);
    test::showActive(&window);
    EXPECT_EQ(picker->displayFormat(), QStringLiteral("HH:mm"));
    struct Case {
        const char* typed;
        QTime shown;
        bool refused;
    };
    // A leading 8 stands as the whole hour, so "830" reads 8:30, while "083" reads hour 08 and
    // minute 3. Hours typed alone leave the minutes at 0. The refused cases expect 12:00, the time
    // set before typing. After four digits the entry is full and the next digit starts another, so
    // "08301215" ends at 12:15.
    const Case cases[] = {
        {"0830", QTime(8, 30), false},  {"830", QTime(8, 30), false},  {"2359", QTime(23, 59), false},
        {"8", QTime(8, 0), false},      {"083", QTime(8, 3), false},   {"0", QTime(0, 0), false},
        {"2560", QTime(12, 0), true},   {"0875", QTime(12, 0), true},  {"87", QTime(12, 0), true},
        {"08301215", QTime(12, 15), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        picker->setTime(QTime(12, 0));
        // The first click of each case therefore brings the focus with it, while the second falls
        // on a picker that already has it. Both must start a new entry.
        otro->setFocus();
        // On the hours, or on the minutes: the entry starts at the hours.
        for (const int x : {8, 60}) {
            msgs->clear();
            picker->setTime(QTime(12, 0));
            test::clickAt(picker, QPoint(x, 13));
            ASSERT_EQ(QApplication::focusWidget(), picker);
            test::typeText(QString::fromLatin1(c.typed));
            EXPECT_EQ(picker->time(), c.shown);
            // A refused entry must leave exactly one message, however many digits follow the one
            // that spoiled it.
            EXPECT_EQ(msgs->messageTexts(), c.refused ? QStringList{"Ingrese una Hora Valida"} : QStringList{});
        }
    }
    // After a refusal the digits wait for a new entry; Backspace takes the
    // last digit back.
    picker->setTime(QTime(12, 0));
    test::clickAt(picker, QPoint(8, 13));
    test::typeText(QStringLiteral("25"));
    test::typeText(QStringLiteral("0930"));
    EXPECT_EQ(picker->time(), QTime(12, 0));
    test::clickAt(picker, QPoint(8, 13));
    test::typeText(QStringLiteral("0931"));
    // A full entry can still be corrected: 0931 loses its 1, and the 5 then completes 093 to 09:35
    // instead of starting a new entry.
    test::key(Qt::Key_Backspace);
    test::typeText(QStringLiteral("5"));
    EXPECT_EQ(picker->time(), QTime(9, 35));
    // The focus coming by Tab starts an entry too.
    otro->setFocus();
    test::key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), picker);
    test::typeText(QStringLiteral("1745"));
    EXPECT_EQ(picker->time(), QTime(17, 45));
}

// The global is the bottom edge for the next popup, and each one lowers it by its own height: 728
// - 120 = 608, then 608 - 120 = 488. The size must therefore be set before showStacked.
TEST(ControlsPopupNotice, PopupsStackUpwardFromAlturaPopup) {
    G().Altura_Popup = 728;
    PopupNotice backup, update;
    backup.setPopupSize(290, 120);
    update.setPopupSize(290, 120);
    backup.showStacked();
    // Top plus height is the edge just past the last row; QRect::bottom() would give one less.
    EXPECT_EQ(backup.geometry().top() + backup.height(), 728);
    EXPECT_EQ(G().Altura_Popup, 608);
    update.showStacked();
    EXPECT_EQ(update.geometry().top() + update.height(), 608);
    EXPECT_EQ(G().Altura_Popup, 488);
    EXPECT_TRUE(backup.isVisible());
    EXPECT_TRUE(update.isVisible());
}

// A modal screen up over the main window: the notice stays over it, its
// close box closes it at a click, and its items wait for the screen.
TEST(ControlsPopupNotice, CloseBoxAnswersWhileAModalScreenIsUp) {
    G().Altura_Popup = 700;
    QWidget main;
    main.resize(800, 600);
    main.show();
    auto* popup = new PopupNotice(&main);
    popup->setPopupSize(290, 120);
    popup->addItem(50, 17, 400, 145, QStringLiteral("\r\nEl archivo de BackUp"), true).id = 1;
    int clicks = 0;
    QObject::connect(popup, &PopupNotice::itemClick, [&] { ++clicks; });
    popup->showStacked();
    // Declared after its parent, so it is destroyed first and leaves the parent's children. In the
    // other order the parent would try to delete an object on the stack.
    QDialog modal(&main);
    modal.resize(400, 300);
    bool shownOver = false, closed = false;
    // showModal holds this function until the dialog ends, so the steps are queued to run inside
    // its event loop, and accept() at their end is what lets it return. Both flags start false, so
    // the test fails if the steps never run.
    QTimer::singleShot(0, [&] {
        test::activate(&modal);
        shownOver = popup->isVisible();
        // The point lies inside the clickable item, so without the modal screen this click would
        // raise itemClick.
        test::queueClick(popup, QPoint(60, 60));  // the text
        test::deliverQueuedInput();
        EXPECT_TRUE(popup->isVisible());
        test::queueClick(popup, QPoint(popup->width() - 11, 11));  // the close box
        test::deliverQueuedInput();
        closed = !popup->isVisible();
        modal.accept();
    });
    ui::showModal(&modal);
    EXPECT_TRUE(shownOver);
    EXPECT_TRUE(closed);
    EXPECT_EQ(clicks, 0);
}

// The four numbers of addItem are two corners, not a corner and a size: 50, 17, 400, 145 gives a
// rectangle 351 wide and 129 high, since QRect counts both corner points. An item is not clickable
// unless the last argument says so.
TEST(ControlsPopupNotice, ClickOnAClickableItemRaisesItemClick) {
    PopupNotice popup;
    popup.setPopupSize(290, 120);
    popup.addItem(50, 17, 400, 145, QStringLiteral("\r\nEl archivo de BackUp"), true).id = 1;
    popup.addItem(7, 30, 12, 27, QString()).iconId = 6;
    ASSERT_EQ(popup.items().size(), 2);
    EXPECT_EQ(popup.items()[0].rect, QRect(QPoint(50, 17), QPoint(400, 145)));

    QList<PopupItem> clicked;
    QObject::connect(&popup, &PopupNotice::itemClick, [&](const PopupItem& item) { clicked << item; });
    auto click = [&](QPoint p) {
        // The release alone is sent, with no press before it, because that is the event on which
        // an item answers.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(p), popup.mapToGlobal(QPointF(p)), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&popup, &release);
    };
    click(QPoint(60, 40));
    click(QPoint(9, 28));  // the icon item is not clickable
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0].id, 1);
    EXPECT_EQ(clicked[0].text, QStringLiteral("\r\nEl archivo de BackUp"));

    // With the items gone, the point that raised a click before hits nothing, so the count stays
    // at 1.
    popup.removeAllItems();
    click(QPoint(60, 40));
    EXPECT_EQ(clicked.size(), 1);
}
