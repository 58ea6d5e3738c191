// What the screen kit's watch gives every screen: Return presses no button
// the screen did not make its default, and a window over another gets an
// edge of its own where the desktop draws no frame.
#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <functional>

#include "RealInput.h"
#include "WindowInput.h"
#include "core/ui/ScreenWatch.h"

using namespace pellavo;

namespace {

// A screen with a box and two plain buttons, made as any screen makes
// them, and an optional prompt's OK and Cancel.
struct Screen {
    QDialog dialog;
    QLineEdit* box = nullptr;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    QDialogButtonBox* prompt = nullptr;
    int pressed = 0;

    explicit Screen(bool withPrompt) {
        auto* l = new QVBoxLayout(&dialog);
        box = new QLineEdit(&dialog);
        first = new QPushButton(QStringLiteral("Consumo"), &dialog);
        second = new QPushButton(QStringLiteral("Salir"), &dialog);
        l->addWidget(box);
        l->addWidget(first);
        l->addWidget(second);
        QObject::connect(first, &QPushButton::clicked, [this] { ++pressed; });
        QObject::connect(second, &QPushButton::clicked, [this] { ++pressed; });
        if (withPrompt) {
            prompt = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
            QObject::connect(prompt, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
            l->addWidget(prompt);
        }
    }
};

}  // namespace

TEST(ScreenWatch, ReturnPressesOnlyTheDefaultTheScreenChose) {
    const struct {
        const char* name;
        bool prompt;
        std::function<void(Screen&)> setUp;
        int pressed;    // clicks on the screen's own buttons
        bool accepted;  // the prompt's OK took it
    } cases[] = {
        {"no default: nothing", false, [](Screen&) {}, 0, false},
        {"a button that had the focus: nothing", false, [](Screen& s) { s.second->setFocus(); }, 0, false},
        {"a default the screen chose: that one", false, [](Screen& s) { s.first->setDefault(true); }, 1, false},
        {"a prompt's OK: the prompt", true, [](Screen&) {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(c.prompt);
        s.dialog.show();
        ASSERT_TRUE(test::activate(&s.dialog));
        s.box->setFocus();
        c.setUp(s);
        QCoreApplication::processEvents();
        EXPECT_FALSE(s.second->autoDefault());
        test::systemKey(Qt::Key_Return);
        EXPECT_EQ(s.pressed, c.pressed);
        EXPECT_EQ(s.dialog.result() == QDialog::Accepted, c.accepted);
    }
}

TEST(ScreenWatch, AWindowOverAnotherShowsItsEdgeWhereTheDesktopDrawsNone) {
    ASSERT_TRUE(ui::desktopDrawsNoFrame(nullptr)) << "the tests' offscreen desktop draws no frames";
    QWidget below;
    below.resize(400, 300);
    below.show();
    QDialog over(&below);
    over.resize(200, 120);
    auto* l = new QVBoxLayout(&over);
    l->addWidget(new QLineEdit(&over));
    over.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui::drawsOwnEdge(&over));
    EXPECT_FALSE(ui::drawsOwnEdge(&below)) << "the main window fills the desktop";
    const QImage shot = over.grab().toImage();
    const QRgb edge = over.palette().color(QPalette::Dark).rgb();
    const QRgb inside = over.palette().color(QPalette::Window).rgb();
    ASSERT_NE(edge, inside);
    for (const QPoint& p : {QPoint(0, 60), QPoint(199, 60), QPoint(100, 0), QPoint(100, 119), QPoint(0, 0)})
        EXPECT_EQ(shot.pixel(p), edge) << p.x() << "," << p.y();
    EXPECT_EQ(shot.pixel(3, 3), inside);

    // A window frameless by its own choice (a notice, a list) stays so.
    QWidget notice(&below, Qt::Tool | Qt::FramelessWindowHint);
    notice.resize(100, 50);
    notice.show();
    EXPECT_FALSE(ui::drawsOwnEdge(&notice));
}
