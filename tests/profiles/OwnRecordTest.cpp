// The logged-in user's own record, opened by its command: closing is the
// save, after the question, the DNI check (his own row left out) and his
// password; the row is written by its id and the globals follow.
#include <QtCore/QFile>
#include <QtGui/QWindow>

#include "Desktop.h"
#include "core/login/Credentials.h"
#include "core/ui/controls/MaskedEdit.h"
#include "profiles/ProfileFixture.h"
#include "support/CellFit.h"
#include "users/FrmDatUsuario.h"
#include "users/OwnRecord.h"

using namespace pellavo;
using users::FrmDatUsuario;
using ui::Answer;

namespace {

class OwnRecord : public test::ProfileScreenTest {
protected:
    void SetUp() override {
        ProfileScreenTest::SetUp();
        user(1, "Juan", "Perez", 20111222, "clave 'uno'", "juan");
        user(1, "Ana", "Gomez", 30111222, "otra", "ana");
        G().Dni_Usuario = 20111222;
        G().Nombre_Usuario = "Juan, Perez";
    }
    void user(int profile, const QString& name, const QString& surname, qint64 dni, const QString& password,
              const QString& nick) {
        conn().execute("insert into usuario (Id_Tipo_Usuario, nombre, apellido, dni, direccion, telefono, clave, nick, "
                       "operario, defa) values (?, ?, ?, ?, 'Calle 1', '', ?, ?, 0, 0)",
                       {profile, name, surname, dni, login::hashPassword(password, 1000), nick});
    }
    void open(const std::function<void(FrmDatUsuario&)>& drive) {
        shell::Command c;
        c.id = 5;
        openModal<FrmDatUsuario>(c, drive);
    }
    QStringList row(const QString& nick) {
        QStringList out;
        for (const QVariant& v : test::firstRow(conn(), "select nombre, apellido, dni, direccion, clave from usuario "
                                                        "where nick = '" + nick + "'"))
            out << v.toString();
        return out;
    }
    static void type(QWidget* box, const QString& text) {
        qobject_cast<QLineEdit*>(box)->clear();
        test::typeKeys(box, text);
    }
};

}  // namespace

TEST_F(OwnRecord, UntouchedClosesWithoutAsking) {
    const QStringList before = row("juan");
    open([&](FrmDatUsuario& s) {
        EXPECT_EQ(s.txtApellido->text(), "Juan");
        EXPECT_EQ(s.txtNombre->text(), "Perez");
        EXPECT_EQ(s.TxtNick->text(), "juan");
        // Set without a key: not a change.
        s.txtCalle->setText("Otra calle");
    });
    EXPECT_EQ(messages->calls().size(), 0);
    EXPECT_EQ(row("juan"), before);
}

// Keeping his own DNI after typing in the box is no conflict; the row is
// written by id and the globals follow.
TEST_F(OwnRecord, SavesHisRowAfterThePassword) {
    const QString hash = row("juan").last();
    open([&](FrmDatUsuario& s) {
        type(s.TxtDni, "20111222");
        type(s.txtApellido, "Juan Carlos");
        type(s.txtNombre, "Perez O'Neill");
        messages->pushAnswer(Answer::Yes);
        messages->pushText("clave 'uno'");
        s.reject();
        EXPECT_FALSE(s.isVisible());
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{"Desea Modificar el Usuario"});
    EXPECT_EQ(row("juan"), (QStringList{"Juan Carlos", "Perez O'Neill", "20111222", "Calle 1", hash}));
    EXPECT_EQ(G().Nombre_Usuario, "Juan Carlos, Perez O'Neill");

    // A new DNI moves him, and the next opening finds him there.
    open([&](FrmDatUsuario& s) {
        type(s.TxtDni, "20111333");
        messages->pushAnswer(Answer::Yes);
        messages->pushText("clave 'uno'");
    });
    EXPECT_EQ(G().Dni_Usuario, 20111333.0);
    open([&](FrmDatUsuario& s) { EXPECT_EQ(s.txtApellido->text(), "Juan Carlos"); });
    EXPECT_EQ(row("ana").first(), "Ana");
}

// Refusals: another user's DNI or a DNI that is no number keep the screen
// open; a wrong password, or none, closes it and writes nothing.
TEST_F(OwnRecord, RefusalsWriteNothing) {
    const QStringList before = row("juan");
    struct Case {
        const char* dni;
        const char* password;  // nullptr: the screen stays before asking for it
        const char* message;
    };
    const Case cases[] = {
        {"30111222", nullptr, "Ya existe un Usuario con ese DNI, por favor escriba un DNI distinto"},
        {"1,5", nullptr, "Solo Puede Ingresar Numeros"},
        {"0 or 1=1", nullptr, "Solo Puede Ingresar Numeros"},
        {"", nullptr, "Solo Puede Ingresar Numeros"},
        {"20111222", "Clave 'uno'", "El password ingresado no es correcto, la operacion se cancelara "},
        {"20111222", "", "El password ingresado no es correcto, la operacion se cancelara "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dni);
        messages->clear();
        open([&](FrmDatUsuario& s) {
            type(s.TxtDni, QString::fromUtf8(c.dni));
            type(s.txtCalle, "Cambiada");
            messages->pushAnswer(Answer::Yes);
            if (c.password) messages->pushText(QString::fromUtf8(c.password));
            s.reject();
            EXPECT_EQ(messages->messageTexts().last(), c.message);
            EXPECT_EQ(s.isVisible(), c.password == nullptr);
            if (s.isVisible()) {
                // Only No lets it close then.
                messages->pushAnswer(Answer::No);
                s.reject();
                EXPECT_FALSE(s.isVisible());
            }
        });
        EXPECT_EQ(row("juan"), before);
    }
    EXPECT_EQ(G().Nombre_Usuario, "Juan, Perez");
}

// Colores.txt: created with "1" when missing; a first line holding a 2
// anywhere gives the alternative colours, an empty one does not.
TEST_F(OwnRecord, ColourFile) {
    const QString path = m_dir.file("Colores.txt");
    struct Case {
        const char* content;  // nullptr: no file
        bool alternative;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"12", true}, Case{"2", true}, Case{"0", false}}) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        QFile::remove(path);
        if (c.content) m_dir.write("Colores.txt", c.content);
        open([&](FrmDatUsuario& s) { EXPECT_EQ(s.coloresAplicados(), c.alternative); });
        if (!c.content) EXPECT_EQ(m_dir.read("Colores.txt"), "1");
    }
}

TEST_F(OwnRecord, FitsOnA1024x768Screen) {
    open([&](FrmDatUsuario& s) {
        QCoreApplication::processEvents();
        test::saveShot(&s, "FrmDatUsuario");
        EXPECT_LE(s.width(), 1024);
        EXPECT_LE(s.height(), 768);
        EXPECT_EQ(test::overlappingControls(&s), QStringList());
    });
}

// At the bottom left of the main window, and whole on the desktop wherever
// the main window stands and however large the type: the main window over
// the whole desktop, lower down and running off its bottom right, and too
// short to hold it above its bottom.
TEST_F(OwnRecord, LiesWhollyOnTheDesktopAtEverySize) {
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString&) {
        const QRect mains[] = {room, QRect(room.center(), room.size() * 3 / 4),
                               QRect(room.topLeft() + QPoint(80, 40), QSize(600, 260))};
        for (const QRect& main : mains) {
            SCOPED_TRACE(QStringLiteral("%1,%2 %3x%4").arg(main.x()).arg(main.y()).arg(main.width()).arg(main.height())
                             .toStdString());
            window().show();
            // Its frame where the case puts it.
            window().setGeometry(main.marginsRemoved(window().windowHandle()->frameMargins()));
            QCoreApplication::processEvents();
            const QRect outer = window().frameGeometry();
            open([&](FrmDatUsuario& s) {
                QCoreApplication::processEvents();
                const QRect shown = s.frameGeometry();
                EXPECT_TRUE(room.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                                  << shown.height();
                // Where the room allows, where the main window puts it.
                if (outer == room.intersected(outer) && outer.height() >= 382 + shown.height()) {
                    EXPECT_EQ(shown.left(), outer.left() + 6);
                    EXPECT_EQ(shown.top(), outer.top() + outer.height() - 382);
                }
            });
        }
    });
}
