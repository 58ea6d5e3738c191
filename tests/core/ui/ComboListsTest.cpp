// Every combo box of the program, however a screen made it (a plain box,
// editable or not, or the completing box), shows long names whole in its
// open list and shows the beginning of a name put in its edit field.
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Desktop.h"
#include "RealInput.h"
#include "WindowInput.h"
#include "CellFit.h"
#include "FarmNames.h"
#include "core/ui/controls/AutoCombo.h"
#include "core/ui/controls/ComboLists.h"
#include "core/ui/controls/NameCut.h"

using namespace pellavo;

namespace {

const QString kLargo = QStringLiteral("Novillos de terminación pesados");
const QString kParecido = QStringLiteral("Novillos de recría livianos");

struct Kind {
    const char* name;
    std::function<QComboBox*(QWidget*)> make;
};

const Kind kKinds[] = {
    {"lista", [](QWidget* p) { return new QComboBox(p); }},
    {"editable",
     [](QWidget* p) {
         auto* c = new QComboBox(p);
         c->setEditable(true);
         c->setInsertPolicy(QComboBox::NoInsert);
         return c;
     }},
    {"autocompletable", [](QWidget* p) { return new ui::AutoCombo(p); }},
};

// A window near the desktop's right edge holding one narrow box of the kind.
struct Window {
    QWidget window;
    QComboBox* box;
    Window(const Kind& kind, const QStringList& entries) : box(kind.make(&window)) {
        auto* lay = new QVBoxLayout(&window);
        lay->addWidget(box);
        box->addItems(entries);
        box->setMinimumContentsLength(8);
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        window.resize(box->sizeHint().width() + 20, 80);
        const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
        window.move(desk.right() - window.width() - 30, desk.top() + 100);
    }
};

}  // namespace

// Each kind of box, opened by a click on its arrow, shows its longest entry
// whole in a list inside the desktop, in both looks of the offices'
// desktops, whether its scroll bar shows or not; an entry wider than the
// desktop gives a list as wide as the desktop. Escape then closes the list
// and leaves the window open.
TEST(ComboLists, EveryBoxListsItsLongestEntryWholeWithinTheDesktop) {
    const QString enorme = QString(kLargo + QLatin1Char(' ')).repeated(10);
    test::forEachDesktop([&](const test::DesktopLook&, int ancho, const QRect& room, const QString& donde) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.name);
            {
                // More entries than the list shows at once: its scroll bar
                // takes its room beside the names.
                QStringList entries{QStringLiteral("Maiz"), kLargo, kParecido};
                for (int i = 1; i <= 25; ++i) entries << QStringLiteral("Rodeo %1").arg(i);
                Window w(kind, entries);
                ASSERT_TRUE(test::activate(&w.window));
                test::clickArrow(w.box);
                const QAbstractItemView* view = w.box->view();
                ASSERT_TRUE(view->isVisible());
                EXPECT_GE(view->viewport()->width(), view->fontMetrics().horizontalAdvance(kLargo) + 6);
                EXPECT_TRUE(room.contains(view->window()->frameGeometry())) << view->window()->frameGeometry().right();
                if (ancho == 1024)
                    test::saveShot(view->window(), QStringLiteral("combo-lista-") + QLatin1String(kind.name) +
                                                       QLatin1Char('-') + donde);
                test::systemKey(Qt::Key_Escape);
                EXPECT_FALSE(view->isVisible());
                EXPECT_TRUE(w.window.isVisible());
            }
            {
                Window w(kind, {QStringLiteral("Maiz"), enorme});
                ASSERT_TRUE(test::activate(&w.window));
                test::clickArrow(w.box);
                const QWidget* list = w.box->view()->window();
                ASSERT_TRUE(list->isVisible());
                // The offscreen platform moves a window at the screen's left
                // edge two pixels in.
                EXPECT_EQ(list->frameGeometry().width(), room.width());
                EXPECT_LE(std::abs(list->frameGeometry().left() - room.left()), 2);
                w.box->hidePopup();
            }
        }
    });
}

// An editable box too narrow for the names shows the beginning of the one
// it is given, however it comes: put in by the program (shown or before it
// is first shown, through the completing box's own setter too) or chosen
// from the list. What the user types keeps the cursor after the typing.
TEST(ComboLists, AnEditableBoxShowsTheBeginningOfTheNameItIsGiven) {
    const struct {
        const char* how;
        std::function<void(QComboBox*)> give;
        bool alsoBeforeShown;
    } ways[] = {
        {"its text set", [](QComboBox* b) { b->setEditText(kLargo); }, true},
        {"its entry set", [](QComboBox* b) { b->setCurrentIndex(b->findText(kParecido)); }, true},
        {"chosen from the list",
         [](QComboBox* b) {
             b->setFocus();
             test::systemKey(Qt::Key_F4);
             b->view()->setCurrentIndex(b->model()->index(b->findText(kLargo), 0));
             test::systemKey(Qt::Key_Return);
         },
         false},
        {"the completing box's own setter",
         [](QComboBox* b) {
             if (auto* a = qobject_cast<ui::AutoCombo*>(b)) a->setText(kLargo);
             else b->setEditText(kLargo);
         },
         true},
    };
    for (const Kind& kind : kKinds) {
        if (QByteArray(kind.name) == "lista") continue;
        SCOPED_TRACE(kind.name);
        for (const auto& way : ways) {
            for (const bool beforeShown : {false, true}) {
                if (beforeShown && !way.alsoBeforeShown) continue;
                SCOPED_TRACE(std::string(way.how) + (beforeShown ? ", before the box is shown" : ""));
                Window w(kind, {QStringLiteral("Maiz"), kLargo, kParecido});
                w.box->setCurrentIndex(0);
                if (beforeShown) way.give(w.box);
                ASSERT_TRUE(test::activate(&w.window));
                if (!beforeShown) way.give(w.box);
                QCoreApplication::processEvents();
                QLineEdit* edit = w.box->lineEdit();
                ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
                EXPECT_EQ(edit->cursorPosition(), 0) << edit->text().toStdString();
                // Drawn from its beginning: the cursor stands at the field's left.
                edit->grab();
                EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), edit->contentsRect().left() + 8);
            }
        }
        // Typed, the name keeps the cursor at its end.
        const QString tipeado = QStringLiteral("Vacas en ordene de alta produccion");
        Window w(kind, {QStringLiteral("Maiz")});
        ASSERT_TRUE(test::activate(&w.window));
        w.box->setFocus();
        w.box->lineEdit()->clear();
        test::typeText(tipeado);
        EXPECT_EQ(w.box->currentText(), tipeado);
        EXPECT_EQ(w.box->lineEdit()->cursorPosition(), tipeado.size());
    }
}

namespace {

// Keeps the closed text a box's label is drawn with.
class LabelRecorder : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ComboBoxLabel)
            if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
                label = box->currentText;
                room = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
            }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable QString label;
    mutable int room = 0;
};

}  // namespace

// A box that is not editable, too narrow for its names, in both looks of
// the offices' desktops: each name's closed text fits the box, ends in "…"
// where it is cut, reads apart from every other entry's, and shows whole as
// the box's tooltip.
TEST(ComboLists, ANameTooLongForABoxThatIsNotEditableIsCutApart) {
    const QStringList escenarios{QStringLiteral("Escenario de Primavera con pasto"),
                                 QStringLiteral("Escenario de Primavera con silaje"), QStringLiteral("Verano")};
    for (const test::DesktopLook& look : test::kDesktopLooks) {
        SCOPED_TRACE(look.name);
        test::ScopedDesktopLook desktop(look);
        Window w(kKinds[0], escenarios);
        auto* recorder = new LabelRecorder;
        recorder->setParent(w.box);
        w.box->setStyle(recorder);
        w.box->setFixedWidth(w.box->fontMetrics().horizontalAdvance(QStringLiteral("Escenario de Pri")));
        ASSERT_TRUE(test::activate(&w.window));
        QStringList shown;
        for (int i = 0; i < escenarios.size(); ++i) {
            w.box->setCurrentIndex(i);
            recorder->label.clear();
            w.box->grab();
            const QFontMetrics fm(w.box->font());
            EXPECT_LE(fm.horizontalAdvance(recorder->label), recorder->room) << recorder->label.toStdString();
            shown << recorder->label;
            QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), w.box->mapToGlobal(QPoint(5, 5)));
            QToolTip::hideText();  // the last tip fades out first
            for (int k = 0; k < 500 && QToolTip::isVisible(); ++k) QTest::qWait(10);
            QApplication::sendEvent(w.box, &tip);
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), i < 2 ? escenarios[i] : QString());
        }
        EXPECT_TRUE(shown[0].contains(QChar(0x2026))) << shown[0].toStdString();
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_EQ(shown[2], escenarios[2]);
    }
}

// A box that is not editable keeps its entries' cuts: painting it again
// (as every hover and focus change does) cuts nothing, and so does choosing
// another entry; new entries, another room or another type cut its names
// again, once, and what it shows still reads apart from every other entry.
TEST(ComboLists, ABoxThatIsNotEditableCutsItsNamesAgainOnlyWhenTheyOrItsRoomOrTypeChange) {
    Window w(kKinds[0], test::farmHerds(1000));
    auto* recorder = new LabelRecorder;
    recorder->setParent(w.box);
    w.box->setStyle(recorder);
    w.box->setFixedWidth(w.box->fontMetrics().horizontalAdvance(QStringLiteral("Novillos pesados lo")));
    ASSERT_TRUE(test::activate(&w.window));
    const auto paints = [&](const std::function<void()>& change) {
        const quint64 before = ui::setsCutApart();
        change();
        for (int i = 0; i < 5; ++i) {
            QEvent enter(QEvent::Enter), leave(QEvent::Leave);
            QApplication::sendEvent(w.box, &enter);
            w.box->grab();
            QApplication::sendEvent(w.box, &leave);
            w.box->grab();
        }
        return ui::setsCutApart() - before;
    };
    const auto readsApart = [&] {
        const QStringList all = ui::closedTexts(w.box);
        return all.count(recorder->label) == 1 && recorder->label.contains(QChar(0x2026));
    };
    EXPECT_LE(paints([] {}), 1u);
    EXPECT_EQ(paints([] {}), 0u);
    EXPECT_EQ(paints([&] { w.box->setCurrentIndex(500); }), 0u);
    EXPECT_TRUE(readsApart()) << recorder->label.toStdString();
    EXPECT_EQ(paints([&] { w.box->addItem(QStringLiteral("Novillos pesados lote 501 de terminación sur oeste")); }), 1u);
    EXPECT_EQ(paints([&] { w.box->setFixedWidth(w.box->width() + 30); }), 1u);
    EXPECT_TRUE(readsApart()) << recorder->label.toStdString();
    EXPECT_EQ(paints([&] {
                  QFont f = w.box->font();
                  f.setPointSize(f.pointSize() + 3);
                  w.box->setFont(f);
              }),
              1u);
    EXPECT_TRUE(readsApart()) << recorder->label.toStdString();
    EXPECT_EQ(paints([&] { w.box->setItemText(500, QStringLiteral("Novillos pesados lote 5050 de terminación sur")); }), 1u);
}

// A text box too narrow for the name typed in it shows the name's end while
// the user types, and its beginning again once the user leaves it, by Tab
// or by a click elsewhere.
TEST(ComboLists, ATextBoxLeftShowsTheBeginningOfItsName) {
    const QString nombre = QStringLiteral("Novillos pesados lote de terminacion norte");
    for (const bool byTab : {true, false}) {
        SCOPED_TRACE(byTab ? "Tab" : "click");
        QWidget window;
        auto* lay = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("Novillos pesados")));
        auto* other = new QLineEdit(&window);
        lay->addWidget(edit);
        lay->addWidget(other);
        ASSERT_TRUE(test::activate(&window));
        edit->setFocus();
        test::typeText(nombre);
        ASSERT_EQ(edit->text(), nombre);
        EXPECT_EQ(edit->cursorPosition(), nombre.size());
        if (byTab) test::systemKey(Qt::Key_Tab);
        else QTest::mouseClick(other, Qt::LeftButton);
        QCoreApplication::processEvents();
        ASSERT_TRUE(other->hasFocus());
        EXPECT_EQ(edit->cursorPosition(), 0);
        edit->grab();
        EXPECT_LT(edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), edit->contentsRect().left() + 8);
    }
}
