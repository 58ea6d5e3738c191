// A main window on a fresh company database with the profile screens
// registered, and helpers to drive the profiles screen's lists.
#pragma once
#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>

#include "feeds/ScreenFixture.h"
#include "shell/ProfileScreens.h"
#include "users/FrmTipoUsuario.h"

namespace pellavo::test {

// Types the text into the box key by key, as the keyboard does (Enter as
// "\r").
inline void typeKeys(QWidget* w, const QString& text) {
    for (QChar c : text) {
        const int key = c == u'\r' ? int(Qt::Key_Return) : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

class ProfileScreenTest : public FeedScreenTest {
protected:
    void SetUp() override {
        FeedScreenTest::SetUp();
        shell::registerProfileScreens();
    }

    // Clicks the tab of that id in "Menu Inicial".
    static void tab(users::FrmTipoUsuario& s, qint64 idMenu) {
        for (int i = 0; i < s.lstInicial->count(); ++i)
            if (s.lstInicial->item(i)->data(Qt::UserRole).toLongLong() == idMenu) {
                s.lstInicial->setCurrentRow(i);
                s.lstInicial_Click();
                return;
            }
        ADD_FAILURE() << "no tab " << idMenu;
    }
    // Selects the listed entry (entry number, sub-entry id) in "Detalle de Menu".
    static void entry(users::FrmTipoUsuario& s, qint64 cod, qint64 sub) {
        using F = users::FrmTipoUsuario;
        for (int i = 0; i < s.lstDetalle->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = s.lstDetalle->topLevelItem(i);
            if (it->text(F::DCod) == QString::number(cod) && it->text(F::DSub) == QString::number(sub)) {
                s.lstDetalle->clearSelection();
                s.lstDetalle->setCurrentItem(it);
                it->setSelected(true);
                return;
            }
        }
        ADD_FAILURE() << "no entry " << cod << "/" << sub;
    }
    // The restricted list as "entry/sub" pairs, in order.
    static QStringList restricted(const users::FrmTipoUsuario& s) {
        using F = users::FrmTipoUsuario;
        QStringList out;
        for (int i = 0; i < s.lisMenu->topLevelItemCount(); ++i)
            out << s.lisMenu->topLevelItem(i)->text(F::MCod) + u'/' + s.lisMenu->topLevelItem(i)->text(F::MIdSub);
        return out;
    }
    // The stored restrictions of a profile as "entry/sub", sorted.
    QStringList stored(qint64 profile) {
        QStringList out;
        auto rs = conn().open(QStringLiteral("select id_Detalle_menu, id_sub from DetallePerfil where "
                                             "Id_Tipo_Usuario = ? order by id_Detalle_menu, id_sub"),
                              {profile});
        for (; !rs->eof(); rs->moveNext())
            out << rs->value(0).toString() + u'/' + rs->value(1).toString();
        return out;
    }
    void profile(qint64 id, const QString& name, const QList<QPair<int, int>>& restrictions = {}) {
        conn().execute("insert into Tipo_De_Usuario (id_tipo_usuario, nombre_tipo) values (?, ?)", {id, name});
        for (const auto& [e, s] : restrictions)
            conn().execute("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu, id_sub) values (?, ?, ?)",
                           {id, e, s});
    }
};

}  // namespace pellavo::test
