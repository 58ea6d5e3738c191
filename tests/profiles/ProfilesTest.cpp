// The profiles screen opened from its key: new ids, restricting entries and
// sub-entries, the ribbon reading them back, modify, bad input, and the
// save in one transaction.

#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOptionViewItem>

#include "Desktop.h"
#include "profiles/ProfileFixture.h"
#include "support/CellFit.h"
#include "users/OwnRecord.h"
#include "users/Profiles.h"

using namespace pellavo;
using users::FrmTipoUsuario;
using ui::Answer;

namespace {

// The texts a list hands its style to draw, cell by cell, as it paints:
// what its user reads. A text wider than the room the style gives it would
// be cut again by the style; what the style then draws is what is kept.
class DrawnTexts : public QProxyStyle {
public:
    explicit DrawnTexts(QTreeWidget* list)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), m_list(list) {
        list->setStyle(this);
    }
    ~DrawnTexts() override { m_list->setStyle(nullptr); }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* v = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            v && element == CE_ItemViewItem) {
            const int margin = pixelMetric(PM_FocusFrameHMargin, nullptr, widget) + 1;
            const int room = subElementRect(SE_ItemViewItemText, v, widget).width() - 2 * margin;
            m_drawn[{v->index.row(), v->index.column()}] =
                v->fontMetrics.horizontalAdvance(v->text) <= room
                    ? v->text
                    : v->fontMetrics.elidedText(v->text, v->textElideMode, room);
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // The column of every row as drawn, the rows out of sight scrolled to.
    QStringList column(int c) {
        m_drawn.clear();
        m_list->viewport()->grab();
        QStringList out;
        for (int r = 0; r < m_list->topLevelItemCount(); ++r) {
            if (!m_drawn.contains({r, c})) {
                m_list->scrollToItem(m_list->topLevelItem(r), QAbstractItemView::PositionAtTop);
                m_list->viewport()->grab();
            }
            out << m_drawn.value({r, c}, QStringLiteral("<not drawn>"));
        }
        m_list->scrollToTop();
        return out;
    }

private:
    QTreeWidget* m_list;
    mutable QHash<QPair<int, int>, QString> m_drawn;
};

class ProfilesScreen : public test::ProfileScreenTest {
protected:
    // Every entry of every tab restricted: the restricted list scrolls down,
    // its vertical bar takes room, and its headings and "Menu Inicial" still
    // show whole with no sideways bar, in both looks on both desktops.
    void fullListFits() {
        profile(2, "Operario", {});
        test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& where) {
            openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
                s.txtTipo->setText("2");
                s.CmdBuscardoc_Click();
                s.CmdMp_Click();
                for (int i = 0; i < s.lstInicial->count(); ++i) {
                    s.lstInicial->setCurrentRow(i);
                    s.lstInicial_Click();
                    s.AgregarTodos_Click();
                }
                test::settleLayouts();
                test::saveShot(&s, "frmTipoUsuario-todos-" + where);
                ASSERT_TRUE(s.lisMenu->verticalScrollBar()->isVisible()) << s.lisMenu->topLevelItemCount();
                EXPECT_LE(s.lisMenu->header()->length(), s.lisMenu->viewport()->width());
                for (int c = 0; c < s.lisMenu->columnCount(); ++c)
                    if (!s.lisMenu->isColumnHidden(c))
                        EXPECT_GE(s.lisMenu->header()->sectionSize(c), s.lisMenu->header()->sectionSizeHint(c))
                            << s.lisMenu->headerItem()->text(c).toStdString();
                for (int i = 0; i < s.lstInicial->count(); ++i)
                    EXPECT_LE(s.lstInicial->fontMetrics().horizontalAdvance(s.lstInicial->item(i)->text()),
                              s.lstInicial->visualItemRect(s.lstInicial->item(i)).width())
                        << s.lstInicial->item(i)->text().toStdString();
                s.CmdSAl_Click();
                s.CmdCp_Click();
            });
        });
    }

    // What the two lists of entries show as their user reads them, every tab
    // clicked and every entry restricted, in 9 and 12 points in both looks
    // on both desktops:
    // - the window lies on the desktop, and where the captions do not all
    //   fit it takes the desktop's whole width;
    // - the lists keep their places whatever tab is clicked (they are
    //   measured once, from the captions of every tab);
    // - no list scrolls sideways; codes and tabs read whole;
    // - a caption whose text fits its column is drawn whole; one that does
    //   not is cut apart, no two different captions drawn alike;
    // - where captions are cut, the two lists' caption columns have the same
    //   room (the restricted list with its bar, the tab's list without);
    // - at 1366 every caption of the menu reads whole; at 1024 in 12 points
    //   only its widest one ("Comparativo Prescripto Vs Real") may be cut.
    void captionsRead() {
        using F = FrmTipoUsuario;
        profile(2, "Operario", {});
        const QStringList captions = users::leyendasMenu(conn());
        ASSERT_TRUE(captions.contains("Comparativo Prescripto Vs Real"));
        const test::DesktopLook looks[] = {
            {"fusion", 9, "fusion9"}, {"windows", 9, "windows9"}, {"fusion", 12, "fusion12"}, {"windows", 12, "windows12"}};
        for (const test::DesktopLook& look : looks) {
            test::ScopedDesktopLook aspecto(look);
            for (const int ancho : {1024, 1366}) {
                test::ScopedDesktop escritorio(QSize(ancho, 768));
                const QString where = QString::fromLatin1(look.name) + u'-' + QString::number(ancho);
                SCOPED_TRACE(where.toStdString());
                const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
                openModal<F>("creper", [&](F& s) {
                    s.txtTipo->setText("2");
                    s.CmdBuscardoc_Click();
                    s.CmdMp_Click();
                    test::settleLayouts();
                    EXPECT_TRUE(room.contains(s.frameGeometry()));
                    const int fm = test::cellTextMargin(s.lstDetalle);
                    QStringList cut;  // captions drawn other than whole
                    // The texts of a column as drawn: whole where they fit,
                    // cut apart where not.
                    DrawnTexts drawnDetalle(s.lstDetalle), drawnMenu(s.lisMenu);
                    const auto read = [&](QTreeWidget* l, int c, const char* list) {
                        SCOPED_TRACE(list);
                        const QStringList shown = (l == s.lisMenu ? drawnMenu : drawnDetalle).column(c);
                        const int textRoom = l->header()->sectionSize(c) - 2 * fm;
                        for (int i = 0; i < l->topLevelItemCount(); ++i) {
                            const QString text = l->topLevelItem(i)->text(c);
                            if (shown[i] != text) cut << text;
                            if (l->fontMetrics().horizontalAdvance(text) <= textRoom)
                                EXPECT_EQ(shown[i].toStdString(), text.toStdString());
                            for (int k = 0; k < i; ++k)
                                if (l->topLevelItem(k)->text(c) != text)
                                    EXPECT_NE(shown[k].toStdString(), shown[i].toStdString()) << text.toStdString();
                        }
                        return shown;
                    };
                    const auto inside = [&](QTreeWidget* l) {
                        EXPECT_LE(l->header()->length(), l->viewport()->width());
                        EXPECT_EQ(l->horizontalScrollBar()->maximum(), 0);
                        EXPECT_EQ(l->header()->offset(), 0);
                    };
                    const auto texts = [](QTreeWidget* l, int c) {
                        QStringList out;
                        for (int i = 0; i < l->topLevelItemCount(); ++i) out << l->topLevelItem(i)->text(c);
                        return out;
                    };
                    QRect detalle, menu;
                    int captionRoom = 0;
                    for (int i = 0; i < s.lstInicial->count(); ++i) {
                        SCOPED_TRACE(s.lstInicial->item(i)->text().toStdString());
                        s.lstInicial->setCurrentRow(i);
                        s.lstInicial_Click();
                        test::settleLayouts();
                        if (i == 0) {
                            detalle = s.lstDetalle->geometry();
                            menu = s.lisMenu->geometry();
                        }
                        EXPECT_EQ(s.lstDetalle->geometry(), detalle);
                        EXPECT_EQ(s.lisMenu->geometry(), menu);
                        inside(s.lstDetalle);
                        EXPECT_EQ(read(s.lstDetalle, F::DCod, "codes"), texts(s.lstDetalle, F::DCod));
                        read(s.lstDetalle, F::DNombre, "Detalle de Menu");
                        captionRoom = s.lstDetalle->header()->sectionSize(F::DNombre);
                        s.AgregarTodos_Click();
                    }
                    test::settleLayouts();
                    test::saveShot(&s, "frmTipoUsuario-leyendas-" + where);
                    ASSERT_EQ(s.lisMenu->topLevelItemCount(), captions.size());
                    ASSERT_TRUE(s.lisMenu->verticalScrollBar()->isVisible());
                    inside(s.lisMenu);
                    EXPECT_EQ(read(s.lisMenu, F::MCod, "codes"), texts(s.lisMenu, F::MCod));
                    EXPECT_EQ(read(s.lisMenu, F::MInicial, "tabs"), texts(s.lisMenu, F::MInicial));
                    read(s.lisMenu, F::MDetalle, "Menú Restringidos");
                    const int menuRoom = s.lisMenu->header()->sectionSize(F::MDetalle);
                    cut.removeDuplicates();
                    if (ancho == 1366) {
                        EXPECT_EQ(cut, QStringList());
                    } else if (!cut.isEmpty()) {
                        EXPECT_EQ(s.frameGeometry().width(), room.width());
                        EXPECT_NEAR(captionRoom, menuRoom, 1);
                        if (look.pointSize == 12) EXPECT_EQ(cut, QStringList{"Comparativo Prescripto Vs Real"});
                    }
                    s.CmdCp_Click();
                });
            }
        }
    }
};

// The same at a smaller type resolution, where the style's bare scroll bar
// extent is narrower than the bar the lists lay out.
class FontDpi80ProfilesScreen : public ProfilesScreen {};

}  // namespace

TEST(ProfileInput, IdsAndDnisAreWholeNumbersOnly) {
    struct Case {
        const char* text;
        std::optional<qint64> id, dni;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"-", {}, {}},
        {"1,5", {}, {}},
        {"0 or 1=1", {}, {}},
        {"-3", {}, {}},
        {" 7 ", 7, 7},
        {"12345678", 12345678, 12345678},
        {"123456789", 123456789, {}},
        {"9223372036854775807", {}, {}},  // beyond the 18 digits a profile id may have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(users::idPerfil(QString::fromUtf8(c.text)), c.id);
        EXPECT_EQ(users::dniDeTexto(QString::fromUtf8(c.text)), c.dni);
    }
}

// The new id is the largest + 1 whatever the table's order, and an id taken
// by another desk before the save is refused, not overwritten.
TEST_F(ProfilesScreen, NewProfileTakesLargestIdPlusOne) {
    profile(7, "Siete");
    profile(2, "Dos");
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        EXPECT_FALSE(s.FrListas->isEnabled());
        EXPECT_FALSE(s.CmdMp->isEnabled());
        s.CmdAp_Click();
        EXPECT_EQ(s.txtTipo->text(), "8");
        EXPECT_TRUE(s.txtTipo->isReadOnly());
        EXPECT_TRUE(s.FrListas->isEnabled());
        EXPECT_TRUE(s.cmdGP->isEnabled());

        conn().execute("insert into Tipo_De_Usuario (id_tipo_usuario, nombre_tipo) values (8, 'Otro puesto')");
        s.txtDescripcion->setText("Capataz");
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
        EXPECT_EQ(messages->messageTexts().last(), "Ya existe un Perfil con ese Numero, se propone el Numero 9");
        EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 8"), "Otro puesto");
        EXPECT_EQ(s.txtTipo->text(), "9");
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
        EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 9"), "Capataz");
        EXPECT_FALSE(s.cmdGP->isEnabled());
        EXPECT_FALSE(s.txtTipo->isReadOnly());
    });
}

TEST_F(ProfilesScreen, EmptyTableStartsAtZeroWithoutRestrictions) {
    conn().execute("delete from Tipo_De_Usuario");
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        s.CmdAp_Click();
        EXPECT_EQ(s.txtTipo->text(), "0");
        EXPECT_FALSE(s.FrListas->isEnabled());
        s.txtDescripcion->setText("Administrador");
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
    });
    EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 0"), "Administrador");
    EXPECT_EQ(stored(0), QStringList());
}

// An entry and a sub-entry restricted on the screen are stored in the form
// the ribbon reads: both disappear from the ribbon of a user of that
// profile, their neighbours stay.
TEST_F(ProfilesScreen, RestrictionsAreReadBackByTheRibbon) {
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        s.CmdAp_Click();
        ASSERT_EQ(s.txtTipo->text(), "2");
        s.txtDescripcion->setText("Operario");
        tab(s, 3);
        // Plain entries first, then the sub-entries under their holder's number.
        EXPECT_EQ(s.lstDetalle->topLevelItem(1)->text(FrmTipoUsuario::DNombre), "Rodeos");
        EXPECT_EQ(s.lstDetalle->topLevelItem(4)->text(FrmTipoUsuario::DCod), "34");
        EXPECT_EQ(s.lstDetalle->topLevelItem(4)->text(FrmTipoUsuario::DSub), "7");
        EXPECT_TRUE(s.AgregarTodos->isEnabled());
        entry(s, 31, 0);
        s.lstDetalle_DblClick();
        entry(s, 34, 8);
        s.Agregaruno_Click();
        EXPECT_EQ(restricted(s), (QStringList{"31/0", "34/8"}));
        EXPECT_EQ(s.lisMenu->topLevelItem(1)->text(FrmTipoUsuario::MDetalle), "Corrales");
        EXPECT_EQ(s.lisMenu->topLevelItem(1)->text(FrmTipoUsuario::MInicial), "Hacienda");
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
    });
    EXPECT_EQ(messages->messageTexts(), QStringList{"Esta seguro de agregar el Nuevo Tipo de Usuario"});
    EXPECT_EQ(stored(2), (QStringList{"31/0", "34/8"}));

    G().Perfil_Usuario = 2;
    window().CreateRibbonBar();
    for (const char* off : {"Rodeos", "Corrales"}) EXPECT_FALSE(action(off)->isEnabled()) << off;
    for (const char* on : {"Lectura de Comederos", "Categorias", "Turnos", "Alimentos"})
        EXPECT_TRUE(action(on)->isEnabled()) << on;
}

TEST_F(ProfilesScreen, RestrictingTwiceIsRefused) {
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        s.CmdAp_Click();
        tab(s, 3);
        entry(s, 32, 0);
        s.lstDetalle_DblClick();
        s.lstDetalle_DblClick();
        EXPECT_EQ(messages->messageTexts().last(), " Lectura de Comederos, ya esta agregada");
        s.AgregarTodos_Click();
        EXPECT_EQ(messages->messageTexts().last(),
                  "Al menos un Detalle ya esta agregada, debera agregar los menu uno a uno");
        EXPECT_EQ(restricted(s), QStringList{"32/0"});
        s.QuitarTodos_Click();
        s.AgregarTodos_Click();
        EXPECT_EQ(s.cantidadRestringidos(), s.lstDetalle->topLevelItemCount());
    });
}

// "Modificar" edits the profile found, whatever the id box says afterwards;
// an empty list clears its restrictions; other profiles are untouched.
TEST_F(ProfilesScreen, ModifySavesTheProfileSearched) {
    profile(2, "Operario", {{31, 0}, {34, 8}});
    profile(3, "Capataz", {{21, 0}});
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        s.txtTipo->setText("2");
        s.CmdBuscardoc_Click();
        EXPECT_EQ(s.txtDescripcion->text(), "Operario");
        EXPECT_EQ(restricted(s), (QStringList{"31/0", "34/8"}));
        s.CmdMp_Click();
        EXPECT_TRUE(s.txtTipo->isReadOnly());
        s.txtTipo->setText("3");
        s.txtDescripcion->setText("Operario mixer");
        s.lisMenu->setCurrentItem(s.lisMenu->topLevelItem(0));
        s.QuitarUno_Click();
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
        EXPECT_EQ(stored(2), QStringList{"34/8"});
        EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 2"),
                  "Operario mixer");

        s.txtTipo->setText("2");
        s.CmdBuscardoc_Click();
        s.CmdMp_Click();
        s.QuitarTodos_Click();
        messages->pushAnswer(Answer::No);
        s.cmdGP_Click();
        EXPECT_EQ(stored(2), QStringList{"34/8"});
        messages->pushAnswer(Answer::Yes);
        s.cmdGP_Click();
    });
    EXPECT_EQ(stored(2), QStringList());
    EXPECT_EQ(stored(3), QStringList{"21/0"});
    EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 3"), "Capataz");
}

// Ids that are no whole number never reach the database; an empty name is
// not saved.
TEST_F(ProfilesScreen, BadInputIsRefused) {
    profile(2, "Operario", {{31, 0}});
    struct Case {
        const char* id;
        const char* message;
    };
    const Case cases[] = {
        {"", "Debe ingresar un Numero para poder concretar la busqueda"},
        {"1,5", "Solo Puede Ingresar Numeros"},
        {"0 or 1=1", "Solo Puede Ingresar Numeros"},
        {"-", "Solo Puede Ingresar Numeros"},
        {"99", "El Perfil no existe"},
    };
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            s.txtTipo->setText(QString::fromUtf8(c.id));
            s.CmdBuscardoc_Click();
            EXPECT_EQ(messages->messageTexts().last(), c.message);
            EXPECT_FALSE(s.CmdMp->isEnabled());
        }
        // Keys: letters are refused as they are typed, Enter searches.
        s.txtTipo->clear();
        test::typeKeys(s.txtTipo, "2x");
        EXPECT_EQ(s.txtTipo->text(), "2");
        test::typeKeys(s.txtTipo, "\r");
        EXPECT_EQ(s.txtDescripcion->text(), "Operario");

        s.CmdAp_Click();
        s.txtDescripcion->setText("   ");
        s.cmdGP_Click();
        EXPECT_EQ(messages->messageTexts().last(), "Debe ingresar la Descripción del Perfil");
        // Closing with the save pending asks; No keeps the screen.
        messages->pushAnswer(Answer::No);
        s.CmdSp_Click();
        EXPECT_TRUE(s.isVisible());
        EXPECT_EQ(messages->messageTexts().last(), "Esta seguro de salir sin guardar los cambios???");
        s.CmdCp_Click();
    });
    EXPECT_EQ(conn().scalar("select count(*) from Tipo_De_Usuario").toInt(), 2);
    EXPECT_EQ(stored(2), QStringList{"31/0"});
}

// A save that fails midway leaves the profile as it was: name and list.
TEST_F(ProfilesScreen, FailedSaveWritesNothing) {
    profile(2, "Operario", {{31, 0}, {34, 8}});
    conn().execute("create trigger falla before insert on DetallePerfil when new.id_sub = 999 "
                   "begin select raise(abort, 'falla'); end");
    EXPECT_ANY_THROW(users::guardarPerfil(conn(), 2, "Otro", {{21, 0}, {34, 999}}, false));
    EXPECT_EQ(stored(2), (QStringList{"31/0", "34/8"}));
    EXPECT_EQ(conn().scalar("select nombre_tipo from Tipo_De_Usuario where id_tipo_usuario = 2"), "Operario");
    EXPECT_ANY_THROW(users::guardarPerfil(conn(), 5, "Nuevo", {{34, 999}}, true));
    EXPECT_EQ(conn().scalar("select count(*) from Tipo_De_Usuario where id_tipo_usuario = 5").toInt(), 0);
    EXPECT_EQ(users::guardarPerfil(conn(), 6, "Nadie", {}, false), users::ResultadoPerfil::NoExiste);
}

// A restriction whose sub-entry row is gone shows its id; one whose entry is
// gone is not listed, and the next save drops it.
TEST_F(ProfilesScreen, SearchShowsStaleRestrictions) {
    profile(2, "Operario", {{31, 0}, {34, 7}, {34, 77}, {999, 0}});
    const QList<users::RestriccionMostrada> r = users::restriccionesPerfil(conn(), 2);
    ASSERT_EQ(r.size(), 3);
    QStringList detalle;
    for (const auto& m : r) detalle << m.pestana + u':' + m.detalle;
    detalle.sort();
    EXPECT_EQ(detalle, (QStringList{"&Hacienda:77", "&Hacienda:Categorias", "&Hacienda:Rodeos"}));
}

// The list of profiles: ids without separators, header clicks flip the
// order (the first one descending, text order), a double click searches.
TEST_F(ProfilesScreen, ProfileListSortsAsTextAndSearches) {
    profile(9, "Nueve");
    profile(10, "Diez");
    profile(1234, "Mil");
    openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
        s.CmdVer_Click();
        EXPECT_TRUE(s.frtod->isVisible());
        auto ids = [&] {
            QStringList out;
            for (int i = 0; i < s.ListCli->topLevelItemCount(); ++i) out << s.ListCli->topLevelItem(i)->text(0);
            return out;
        };
        EXPECT_EQ(ids(), (QStringList{"1", "10", "1234", "9"}));  // by name
        s.ListCli_ColumnClick(0);
        EXPECT_EQ(ids(), (QStringList{"9", "1234", "10", "1"}));
        s.ListCli_ColumnClick(0);
        EXPECT_EQ(ids(), (QStringList{"1", "10", "1234", "9"}));
        s.ListCli->setCurrentItem(s.ListCli->topLevelItem(2));
        s.ListCli_DblClick();
        EXPECT_FALSE(s.frtod->isVisible());
        EXPECT_EQ(s.txtDescripcion->text(), "Mil");
        EXPECT_TRUE(s.CmdMp->isEnabled());
    });
}

// On both desktops, in both looks: every tab of "Menu Inicial" whole with no
// sideways bar, every heading of the restricted list whole, nothing
// overlapping, the window on the desktop.
TEST_F(ProfilesScreen, WholeOnEveryDesktop) {
    profile(2, "Operario", {{31, 0}, {34, 8}});
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect& room, const QString& where) {
        openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
            s.txtTipo->setText("2");
            s.CmdBuscardoc_Click();
            s.CmdMp_Click();
            tab(s, 3);
            test::settleLayouts();
            test::saveShot(&s, "frmTipoUsuario-" + where);
            EXPECT_TRUE(room.contains(s.frameGeometry()));
            EXPECT_EQ(test::overlappingControls(&s), QStringList());
            EXPECT_EQ(test::cutCells(*s.lisMenu), QStringList());
            EXPECT_FALSE(s.lstInicial->horizontalScrollBar()->isVisible());
            for (int i = 0; i < s.lstInicial->count(); ++i)
                EXPECT_LE(s.lstInicial->fontMetrics().horizontalAdvance(s.lstInicial->item(i)->text()),
                          s.lstInicial->visualItemRect(s.lstInicial->item(i)).width())
                    << s.lstInicial->item(i)->text().toStdString();
            EXPECT_LE(s.lisMenu->header()->length(), s.lisMenu->viewport()->width());
            for (int c = 0; c < s.lisMenu->columnCount(); ++c)
                if (!s.lisMenu->isColumnHidden(c))
                    EXPECT_GE(s.lisMenu->header()->sectionSize(c), s.lisMenu->header()->sectionSizeHint(c))
                        << s.lisMenu->headerItem()->text(c).toStdString();
            s.CmdVer_Click();
            QCoreApplication::processEvents();
            test::saveShot(&s, "frmTipoUsuario_perfiles-" + where);
            s.CmdSAl_Click();
            s.CmdCp_Click();
        });
    });
}

// "Detalle de Menu" in both looks on both desktops, after "Modificar" and a
// click on an entry of "Consultas y Listados": its columns lie inside the
// list, it stays unscrolled sideways, and its codes read whole under "cod".
TEST_F(ProfilesScreen, EntriesListNeverScrollsSideways) {
    profile(2, "Operario", {{31, 0}});
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& where) {
        openModal<FrmTipoUsuario>("creper", [&](FrmTipoUsuario& s) {
            s.txtTipo->setText("2");
            s.CmdBuscardoc_Click();
            s.CmdMp_Click();
            tab(s, 7);
            test::settleLayouts();
            QTreeWidget* l = s.lstDetalle;
            ASSERT_GE(l->topLevelItemCount(), 3);
            const auto inside = [&](const char* when) {
                SCOPED_TRACE(when);
                EXPECT_LE(l->header()->length(), l->viewport()->width());
                EXPECT_EQ(l->horizontalScrollBar()->maximum(), 0);
                EXPECT_EQ(l->header()->offset(), 0);
                EXPECT_EQ(l->header()->sectionViewportPosition(FrmTipoUsuario::DCod), 0);
                EXPECT_GE(l->header()->sectionSize(FrmTipoUsuario::DCod),
                          static_cast<const QAbstractItemView*>(l)->sizeHintForColumn(FrmTipoUsuario::DCod));
                EXPECT_GE(l->header()->sectionSize(FrmTipoUsuario::DCod), l->header()->sectionSizeHint(FrmTipoUsuario::DCod));
            };
            inside("listed");
            // Different captions read apart as drawn.
            l->clearSelection();
            l->setCurrentItem(nullptr);
            test::settleLayouts();
            for (int i = 0; i < l->topLevelItemCount(); ++i)
                for (int k = i + 1; k < l->topLevelItemCount(); ++k) {
                    const QTreeWidgetItem* a = l->topLevelItem(i);
                    const QTreeWidgetItem* b = l->topLevelItem(k);
                    if (a->text(FrmTipoUsuario::DNombre) == b->text(FrmTipoUsuario::DNombre)) continue;
                    const auto drawn = [&](const QTreeWidgetItem* it) {
                        const QRect r = l->visualRect(l->indexFromItem(it, FrmTipoUsuario::DNombre));
                        return l->viewport()->grab(r).toImage();
                    };
                    EXPECT_NE(drawn(a), drawn(b)) << a->text(FrmTipoUsuario::DNombre).toStdString() << " / "
                                                  << b->text(FrmTipoUsuario::DNombre).toStdString();
                }
            for (int i : {l->topLevelItemCount() - 1, 1}) {
                const QRect caption = l->visualItemRect(l->topLevelItem(i));
                QTest::mouseClick(l->viewport(), Qt::LeftButton, {},
                                  QPoint(caption.right() - 2, caption.center().y()));
                test::settleLayouts();
                EXPECT_EQ(l->currentItem(), l->topLevelItem(i));
                inside("clicked");
            }
            test::saveShot(&s, "frmTipoUsuario-consultas-" + where);
            s.CmdCp_Click();
        });
    });
}

TEST_F(ProfilesScreen, AFullRestrictedListFitsItsFrame) { fullListFits(); }

TEST_F(ProfilesScreen, CaptionsReadWholeWhereTheRoomAllows) { captionsRead(); }

TEST_F(FontDpi80ProfilesScreen, CaptionsReadWholeWhereTheRoomAllows) { captionsRead(); }

TEST_F(FontDpi80ProfilesScreen, AFullRestrictedListFitsItsFrame) { fullListFits(); }

// The screens ask for the profile's rights themselves, whoever opens them.
TEST_F(ProfilesScreen, ScreensRefuseARestrictedProfile) {
    profile(2, "Operario", {{82, 0}, {3, 0}});
    for (int perfil : {2, 1}) {
        SCOPED_TRACE(perfil);
        G().Perfil_Usuario = perfil;
        messages->clear();
        std::unique_ptr<QWidget> perfiles(shell::registeredScreen(QStringLiteral("creper"))->factory(nullptr));
        std::unique_ptr<QWidget> propio(shell::registeredScreen(5)->factory(nullptr));
        EXPECT_EQ(perfiles == nullptr, perfil == 2);
        EXPECT_EQ(propio == nullptr, perfil == 2);
        if (perfil == 2)
            EXPECT_EQ(messages->messageTexts(),
                      (QStringList{"No tiene acceso a este proceso", "No tiene acceso a este proceso"}));
    }
}
