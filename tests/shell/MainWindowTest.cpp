#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtGui/QScreen>
#include <QtWidgets/QToolTip>
#include <cmath>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtCore/QTimer>

#include "CellFit.h"
#include "Desktop.h"
#include "MainWindowSupport.h"
#include "reports/viewer/FrmReportes.h"
#include "shell/ReportScreens.h"
#include <QtWidgets/QMdiArea>
#include <QtWidgets/QMdiSubWindow>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include "core/settings/ProgramDir.h"
#include "core/vb/VbError.h"
#include "shell/ImageLists.h"
#include "shell/Panels.h"
#include "core/ui/controls/CutCaption.h"
#include <QtGui/QHelpEvent>
#include <functional>

using namespace pellavo;
using pellavo::shell::Command;
using Kind = pellavo::ui::ScriptedMessages::Kind;

namespace {

using MainWindow = test::MainWindowTest;

// The buttons a tab shows (a group's drop-down only while the group is
// collapsed).
QList<shell::RibbonButton*> botonesVistos(QWidget* pagina) {
    QList<shell::RibbonButton*> out;
    for (shell::RibbonButton* b : pagina->findChildren<shell::RibbonButton*>())
        if (b->isVisibleTo(pagina)) out << b;
    return out;
}

// Captions of the menu rows that should become controls: entries without
// sub-entries and sub-entries, separators left out.
QStringList controlCaptions(db::Connection& conn) {
    QStringList out;
    auto rs = conn.open(QStringLiteral("select d.nombre from detalle_menue d where d.nombre <> '-' and not exists "
                                       "(select 1 from submenu s where s.menue = d.menue and s.clave = d.clave)"));
    for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
    rs = conn.open(QStringLiteral("select nombre from submenu"));
    for (; !rs->eof(); rs->moveNext()) out << rs->value(0).toString();
    out.sort();
    return out;
}

qint64 entryNumber(db::Connection& conn, const QString& caption) {
    return conn.scalar(QStringLiteral("select clave from detalle_menue where nombre = ?"), {caption}).toLongLong();
}

}  // namespace

TEST_F(MainWindow, LoadsOnTemplateDatabaseWithRibbonFromMenuTables) {
    shell::MdiPrincipal& w = load();
    EXPECT_EQ(w.windowTitle(), "Sistema Pellavo");
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();

    // One tab per menue row, in id order.
    auto rs = conn().open(QStringLiteral("select * from menue order by id_menu"));
    int tab = 0;
    for (; !rs->eof(); rs->moveNext(), ++tab) EXPECT_EQ(w.CommandBars->tabText(tab), rs->value(1).toString());
    EXPECT_EQ(w.CommandBars->count(), tab);

    // Every entry and sub-entry is a control, all on for a profile without restrictions.
    QStringList made;
    for (QAction* a : w.CommandBars->commandActions()) {
        made << w.CommandBars->command(a).caption;
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
    made.sort();
    EXPECT_EQ(made, controlCaptions(conn()));
    EXPECT_TRUE(w.CommandBars->popupCaptions().contains("Mantenimiento de Tablas"));

    // Keys and control ids as the rows give them.
    EXPECT_EQ(w.CommandBars->command(action("Alimentos")).key, "carali");
    EXPECT_EQ(w.CommandBars->command(action("Tablero de Control")).id, 508);
    EXPECT_EQ(w.CommandBars->command(action("Plateado")).id, 501);
    // The upgrade's rows are there, the obsolete one is not.
    for (const char* c : {"Viajes Faltantes", "Comparativo Prescripto Vs Real", "Grafico de Horarios",
                          "Ver Prescripciones", "Cabezas y Produccion"})
        EXPECT_NE(action(QString::fromUtf8(c)), nullptr) << c;
    EXPECT_EQ(action("Reporte Dinamico"), nullptr);

    // Groups start at the separators and take their tooltip as caption.
    const int stock = w.CommandBars->tabIndex("&Stock");
    ASSERT_GE(stock, 0);
    const auto groups = w.CommandBars->groups(stock);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->caption(), "Movimientos");
    EXPECT_EQ(groups[0]->buttonCount(), 4);
    EXPECT_EQ(groups[1]->caption(), "Consultas");

    // The reports table comes with the database: its group, without reports.
    int reportGroups = 0;
    for (auto* g : w.CommandBars->groups(w.CommandBars->tabIndex("C&onsultas y Listados")))
        if (g->caption() == "Reportes Creados") {
            ++reportGroups;
            EXPECT_EQ(g->buttonCount(), 0);
        }
    EXPECT_EQ(reportGroups, 1);

    // Status bar on an empty database.
    EXPECT_EQ(w.PanelUsuario->text(), "Usuario: Juan, Perez");
    EXPECT_EQ(w.PanelDatos->text(), "No existen registros de datos reales");
    EXPECT_EQ(G().Fecha_Datos_Reales, QDate::currentDate());
    EXPECT_FALSE(w.PanelFecha->text().isEmpty());

    // Settings and panels; timers as the template's settings ask.
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Mi Empresa");
    EXPECT_EQ(G().Mensajes_Exito, "No");
    EXPECT_TRUE(w.FrAlaPunt->isHidden());
    EXPECT_TRUE(w.FrAlaStock->isHidden());
    EXPECT_TRUE(w.FrAlaGra->isHidden());
    EXPECT_EQ(w.FrAlaStock->caption(), "Alarma de Stock");
    EXPECT_EQ(w.FrAlaGra->caption(), "Sucesos");
    EXPECT_TRUE(w.T2->isActive());
    EXPECT_TRUE(w.T2->isSingleShot());
    EXPECT_EQ(w.T2->interval(), 1000);
    EXPECT_FALSE(w.TimeDesc->isActive());
    EXPECT_EQ(G().Estado_Fondo, 0);
    EXPECT_GT(G().Altura_Popup, 0);
    EXPECT_TRUE(w.MessageBar->isHidden());
}

TEST_F(MainWindow, PanelsAndTimersFollowTheCompanySettings) {
    conn().execute("update mi_empresa set ala_stk = -1, ala_punt = -1, ala_suc = -1, descauto = -1, minutos = 2");
    G().Minutos_Alarma = 7;
    shell::MdiPrincipal& w = load();
    EXPECT_FALSE(w.FrAlaPunt->isHidden());
    EXPECT_FALSE(w.FrAlaStock->isHidden());
    EXPECT_FALSE(w.FrAlaGra->isHidden());
    EXPECT_EQ(scorePanels, 1);
    EXPECT_TRUE(w.TimeDesc->isActive());
    EXPECT_EQ(w.TimeDesc->interval(), 60000);
    EXPECT_EQ(G().Minutos_Alarma, 0);
    // Placed as the window's first show places them: score panel on top,
    // stock panel under it.
    w.Ubicar_Paneles();
    EXPECT_GT(w.FrAlaStock->y(), w.FrAlaPunt->y() + w.FrAlaPunt->height() - 1);

    // Minute timer: nothing before the minutes are reached, then every tick.
    w.TimeDesc_Timer();
    EXPECT_EQ(alarmPasses, 0);
    w.TimeDesc_Timer();
    EXPECT_EQ(alarmPasses, 1);
    w.TimeDesc_Timer();
    EXPECT_EQ(alarmPasses, 2);
    // 401 (a modal screen is up) is passed over silently.
    shell::shellHooks().Pasada_Alarma_Stock = [](QWidget*) { pellavo::raise(err::CantShowNonModal); };
    w.TimeDesc_Timer();
    EXPECT_TRUE(messages->calls().isEmpty());
    // Other errors are shown.
    shell::shellHooks().Pasada_Alarma_Stock = [](QWidget*) { pellavo::raise(err::ObjectNotSet); };
    w.TimeDesc_Timer();
    ASSERT_EQ(messages->calls().size(), 1);
    EXPECT_EQ(messages->calls()[0].title, "Error en TimeDesc_Timer ");
    EXPECT_TRUE(messages->calls()[0].text.endsWith("en procedimiento TimeDesc_Timer de Formulario MdiPrincipal"));

    // A panel's close button switches its setting off.
    w.CmdSalAla->click();
    EXPECT_TRUE(w.FrAlaStock->isHidden());
    EXPECT_FALSE(G().Mostrar_Alarma_Stock);
}

TEST_F(MainWindow, ProfileRestrictionsSwitchEntriesOffUntilChangeOfUser) {
    const qint64 feeds = entryNumber(conn(), "Alimentos");
    const qint64 tables = entryNumber(conn(), "Mantenimiento de Tablas");
    const qint64 pens = conn().scalar("select id_submenu from submenu where nombre = 'Corrales'").toLongLong();
    conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
    conn().execute("insert into DetallePerfil values (2, ?, 0)", {feeds});
    conn().execute("insert into DetallePerfil values (2, ?, ?)", {tables, pens});
    // Another profile's restriction does not count.
    conn().execute("insert into DetallePerfil values (1, ?, 0)", {entryNumber(conn(), "Dietas")});
    G().Perfil_Usuario = 2;

    shell::MdiPrincipal& w = load();
    EXPECT_FALSE(action("Alimentos")->isEnabled());
    EXPECT_FALSE(action("Corrales")->isEnabled());
    EXPECT_TRUE(action("Categorias")->isEnabled());
    EXPECT_TRUE(action("Dietas")->isEnabled());
    EXPECT_TRUE(action("Concentrados")->isEnabled());

    // "cu": the login accepts a user of profile 1; the settings are read
    // again and the ribbon follows the new profile.
    conn().execute("update mi_empresa set denominacion = 'Otra Empresa'");
    int logins = 0;
    shell::shellHooks().Cambiar_Usuario = [&](QWidget* owner) {
        ++logins;
        EXPECT_EQ(owner, &w);
        G().Perfil_Usuario = 1;
        return true;
    };
    Command cu = w.CommandBars->command(action("Cambiar Usuario"));
    EXPECT_EQ(cu.key, "cu");
    w.Execute(cu);
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(G().Nombre_Empresa.toString(), "Otra Empresa");
    EXPECT_TRUE(action("Alimentos")->isEnabled());
    EXPECT_TRUE(action("Corrales")->isEnabled());
    EXPECT_FALSE(action("Dietas")->isEnabled());
    EXPECT_EQ(alarmPasses, 1);
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(MainWindow, ReportsGroupListsTopReportsAndChildren) {
    conn().execute("create table if not exists reportes (Id integer primary key autoincrement, Nombre text, Icono text, Hijo integer)");
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Consumos', '12', null)");     // 1
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock', '508', null)");       // 2
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock diario', '7', 2)");     // 3
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock anual', '8', 2)");      // 4
    shell::MdiPrincipal& w = load();

    const int tab = w.CommandBars->tabIndex("C&onsultas y Listados");
    const auto groups = w.CommandBars->groups(tab);
    ASSERT_FALSE(groups.isEmpty());
    EXPECT_EQ(groups.last()->caption(), "Reportes Creados");
    EXPECT_EQ(groups.last()->buttonCount(), 2);

    const Command plain = w.CommandBars->command(action("Consumos"));
    EXPECT_EQ(plain.parameter, "reportes");
    EXPECT_EQ(plain.id, 12);
    EXPECT_EQ(action("Stock"), nullptr);  // a parent with children is only a drop-down
    EXPECT_TRUE(w.CommandBars->popupCaptions().contains("Stock"));
    EXPECT_EQ(w.CommandBars->command(action("Stock anual")).parameter, "reportes");
    EXPECT_EQ(w.CommandBars->command(action("Stock diario")).id, 7);
    // Children in name order.
    const auto& all = w.CommandBars->commandActions();
    EXPECT_LT(all.indexOf(action("Stock anual")), all.indexOf(action("Stock diario")));
}

// A report button goes through the dispatch with its parameter: a new
// modeless report window per click, captioned with the report's name, which
// its start-up timer then loads.
TEST_F(MainWindow, ReportButtonOpensANewReportWindowPerClick) {
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Consumo de O''Neil', '12', null)");
    const qint64 id = conn().scalar("select max(Id) from reportes").toLongLong();
    conn().execute("insert into detalle_reporte (id, Opcion, Nombre, SQLdb) values (?, '0', 'Por nombre', "
                   "'select Nombre as Reporte from reportes')",
                   {id});
    shell::registerReportScreens();
    shell::MdiPrincipal& w = load();
    QAction* boton = action("Consumo de O'Neil");
    ASSERT_NE(boton, nullptr);
    QList<Command> hechos;
    QObject::connect(&w, &shell::MdiPrincipal::commandExecuted, [&](const Command& c) { hechos << c; });

    // The ribbon hands its command on from the event loop.
    boton->trigger();
    QApplication::processEvents();
    ASSERT_EQ(hechos.size(), 1);
    EXPECT_EQ(hechos[0].parameter, "reportes");
    auto* primero = qobject_cast<reports::FrmReportes*>(w.lastScreen());
    ASSERT_NE(primero, nullptr);
    EXPECT_EQ(primero->windowTitle(), "Consumo de O'Neil");
    ASSERT_EQ(w.mdi->subWindowList().size(), 1);
    EXPECT_EQ(w.mdi->subWindowList()[0]->widget(), primero);
    EXPECT_TRUE(primero->isVisibleTo(w.mdi));
    // Its start-up timer loads it, half a second later (or, on a busy
    // machine, already while the click was handed on).
    for (int i = 0; i < 3000 && primero->Timer1()->isActive(); ++i) QTest::qWait(10);
    EXPECT_FALSE(primero->Timer1()->isActive());
    EXPECT_EQ(primero->Op(0)->text(), "Por nombre");
    EXPECT_EQ(primero->Report()->columnCount(), 1);

    boton->trigger();
    QApplication::processEvents();
    auto* segundo = qobject_cast<reports::FrmReportes*>(w.lastScreen());
    ASSERT_NE(segundo, nullptr);
    EXPECT_NE(segundo, primero);
    EXPECT_EQ(segundo->windowTitle(), "Consumo de O'Neil");
    EXPECT_EQ(w.mdi->subWindowList().size(), 2);
    EXPECT_TRUE(messages->calls().isEmpty()) << messages->messageTexts().join(" | ").toStdString();
}

// "Consultas y Listados" at 1024x768 in 12 points, with the reports a farm
// names: a caption the buttons' room cannot hold on one line takes a second
// one, and only one that two lines cannot hold either is cut; where the room
// holds every caption on one line, they keep one line. The ribbon keeps its
// height from tab to tab.
TEST_F(MainWindow, RibbonCaptionsTakeASecondLineBeforeTheyAreCut) {
    for (const char* nombre : {"Reporte 1", "Reporte 2", "Descargas por rodeo y receta", "Consumo de silaje por corral",
                               "Kilos por receta y alimento", "Cabezas y producción por rodeo"})
        conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '12', null)", {QString::fromUtf8(nombre)});
    test::forEachDesktop([&](const test::DesktopLook& look, int ancho, const QRect&, const QString& donde) {
        shell::MdiPrincipal& w = load();
        w.setGeometry(QRect(0, 0, ancho, 768));
        w.show();
        test::settleLayouts();
        shell::Ribbon* cinta = w.CommandBars;
        const int alto = cinta->height();
        for (int tab = 0; tab < cinta->count(); ++tab) {
            cinta->setCurrentIndex(tab);
            test::settleLayouts();
            EXPECT_EQ(cinta->height(), alto) << cinta->tabText(tab).toStdString();
        }
        cinta->setCurrentIndex(cinta->tabIndex("C&onsultas y Listados"));
        test::settleLayouts();
        test::saveShot(cinta, QStringLiteral("cinta-consultas-") + donde);
        QStringList cortadas;
        const auto botones = botonesVistos(cinta->currentWidget());
        ASSERT_EQ(botones.size(), 10);
        for (const shell::RibbonButton* b : botones) {
            const QString leido = b->shownCaption();
            const QStringList lineas = leido.split(u'\n');
            ASSERT_LE(lineas.size(), 2) << leido.toStdString();
            for (const QString& linea : lineas)
                EXPECT_LE(b->fontMetrics().horizontalAdvance(linea), b->captionRoom()) << linea.toStdString();
            if (leido.contains(QChar(0x2026))) cortadas << b->text();
            else EXPECT_EQ(QString(leido).replace(u'\n', u' '), b->text());
            // Only a caption that two lines cannot hold is cut.
            if (leido.contains(QChar(0x2026))) {
                EXPECT_EQ(lineas.size(), 2) << leido.toStdString();
            }
        }
        // The menu's entries and the short reports read whole everywhere;
        // in 9 points every caption does.
        for (const char* entera : {"Consumo por Corral", "Viajes Faltantes", "Grafico de Horarios", "Reporte 1"})
            EXPECT_FALSE(cortadas.contains(QString::fromUtf8(entera))) << entera;
        if (look.pointSize <= 9) {
            EXPECT_EQ(cortadas, QStringList());
        }
        m_window.reset();
    });
}

// "Consultas y Listados" with ten created reports whose names begin alike,
// at 1024 and 1366 in both looks, and in 10 points at 72 and 80 dpi (where
// their buttons fit the tab at their least width): a
// caption that two lines cannot hold is cut apart from the tab's other
// captions (no two buttons read alike, the menu's "Consumo por Corral"
// neither), each line within its button; a cut caption reads whole as the
// button's tooltip. Where two lines hold enough, a caption is cut at whole
// words ("…seca por / lote y mes"): most cut captions read so.
TEST_F(MainWindow, RibbonCaptionsTwoLinesCannotHoldAreCutApart) {
    for (const char* nombre : {"Consumo de materia seca por rodeo y mes", "Consumo de materia seca por lote y mes",
                               "Consumo de materia seca por corral y día", "Consumo de materia seca por receta y mes",
                               "Consumo de alimentos por rodeo y mes", "Consumo de alimentos por lote y mes",
                               "Descargas por rodeo y viaje", "Descargas por rodeo y receta",
                               "Cabezas y producción por rodeo", "Cabezas y producción por lote"})
        conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '12', null)", {QString::fromUtf8(nombre)});
    int cortados = 0, enPalabras = 0;
    const auto check = [&](const QString& donde) {
        shell::MdiPrincipal& w = load();
        w.setGeometry(QRect(0, 0, QGuiApplication::primaryScreen()->availableGeometry().width(), 768));
        w.show();
        test::settleLayouts();
        shell::Ribbon* cinta = w.CommandBars;
        cinta->setCurrentIndex(cinta->tabIndex("C&onsultas y Listados"));
        test::settleLayouts();
        test::saveShot(cinta, QStringLiteral("cinta-informes-") + donde);
        const auto botones = botonesVistos(cinta->currentWidget());
        // Where the reports' buttons do not fit at their least width, their
        // group is one drop-down beside the menu's four.
        const bool plegado = cinta->groups(cinta->currentIndex()).last()->collapsed();
        ASSERT_EQ(botones.size(), plegado ? 5 : 14);
        QHash<QString, QString> leidos;  // shown caption -> caption
        for (shell::RibbonButton* b : botones) {
            const QString leido = b->shownCaption();
            const QString entero = QString(b->text()).remove(u'&');
            // Each line as the style draws it in the caption's room: not
            // cut again.
            for (const QString& linea : leido.split(u'\n'))
                EXPECT_EQ(b->fontMetrics().elidedText(linea, Qt::ElideMiddle, b->captionRoom(), Qt::TextShowMnemonic),
                          linea);
            EXPECT_FALSE(leidos.contains(leido)) << leido.toStdString() << " for " << entero.toStdString() << " and "
                                                 << leidos.value(leido).toStdString();
            leidos.insert(leido, entero);
            if (!b->captionCut()) continue;
            ++cortados;
            const QStringList palabras = entero.split(u' ');
            const QStringList piezas = QString(leido).replace(QChar(0x2026), u' ').replace(u'\n', u' ').split(u' ', Qt::SkipEmptyParts);
            if (std::all_of(piezas.begin(), piezas.end(), [&](const QString& p) { return palabras.contains(p); }))
                ++enPalabras;
            QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), b->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(b, &tip);
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), entero);
        }
        QToolTip::hideText();
        m_window.reset();
    };
    test::forEachDesktop([&](const test::DesktopLook&, int, const QRect&, const QString& donde) { check(donde); });
    // 10 points at 72 and at 80 dpi: the type of that size at that
    // resolution, on the offscreen desktop's 96.
    for (const auto& [estilo, dpi] : {std::pair{"windows", 72}, std::pair{"fusion", 80}}) {
        test::ScopedDesktopLook aspecto({estilo, 10, estilo});
        QFont f = QApplication::font();
        f.setPointSizeF(10.0 * dpi / 96);
        QApplication::setFont(f);
        for (const int ancho : {1024, 1366}) {
            test::ScopedDesktop escritorio(QSize(ancho, 768));
            const QString donde = QStringLiteral("%1-10pt-%2dpi-%3").arg(QLatin1String(estilo)).arg(dpi).arg(ancho);
            SCOPED_TRACE(donde.toStdString());
            check(donde);
        }
    }
    EXPECT_GT(cortados, 0);
    EXPECT_GE(2 * enPalabras, cortados) << enPalabras;
}

namespace {

// The looks and sizes the farm offices' desktops use: both looks in 9 and
// 12 points, at 1024 and 1366 wide.
void forEachLookAndSize(const std::function<void(const QString&)>& f) {
    for (const char* estilo : {"windows", "fusion"})
        for (const int puntos : {9, 12}) {
            test::ScopedDesktopLook aspecto({estilo, puntos, estilo});
            for (const int ancho : {1024, 1366}) {
                test::ScopedDesktop escritorio(QSize(ancho, 768));
                const QString donde = QStringLiteral("%1-%2pt-%3").arg(QLatin1String(estilo)).arg(puntos).arg(ancho);
                SCOPED_TRACE(donde.toStdString());
                f(donde);
            }
        }
}

// The reports a menu reaches, by their captions as its entries show them
// ("&&" shows "&"), a submenu's under its title.
void reportsOf(const QMenu* menu, const QString& under, QStringList& out) {
    for (const QAction* a : menu->actions()) {
        const QString shown = QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        EXPECT_FALSE(shown.contains(u'&')) << a->text().toStdString() << ": a name's \"&\" is no mnemonic";
        const QString name = QString(shown).replace(u'\x01', u'&');
        if (a->menu()) reportsOf(a->menu(), under + name + QStringLiteral(" > "), out);
        else out << under + name;
    }
}

}  // namespace

// "Consultas y Listados" with 20, 40 and 100 created reports (one with
// children, names with "&" and "..."), at 1024 and 1366 in both looks and 9
// and 12 points: no button stands over another or past the tab's edge, the
// buttons of a group stand on one line, the menu's captions read whole, and
// every report is reachable as it is stored: by its button, or where the
// group's buttons cannot fit at their least width, by the entries of the
// group's one drop-down, in the same structure (a report with children only
// through a submenu of them). Names read as stored in caption, tooltip and
// menus.
TEST_F(MainWindow, EveryCreatedReportIsReachableHoweverManyThereAre) {
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock de silo & grano', '12', null)");
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Consumo...', '12', null)");
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock & existencias', '508', null)");
    const qint64 padre = conn().scalar("select max(Id) from reportes").toLongLong();
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock diario', '7', ?)", {padre});
    conn().execute("insert into reportes (Nombre, Icono, Hijo) values ('Stock & anual...', '8', ?)", {padre});
    QStringList esperados{"Stock de silo & grano", "Consumo...", "Stock & existencias > Stock & anual...",
                          "Stock & existencias > Stock diario"};
    int creados = 3;
    bool colapsado = false;
    for (const int total : {20, 40, 100}) {
        SCOPED_TRACE(total);
        for (; creados < total; ++creados) {
            const QString nombre = QStringLiteral("Consumo de materia seca por rodeo y mes %1").arg(creados);
            conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '12', null)", {nombre});
            esperados << nombre;
        }
        esperados.sort();
        forEachLookAndSize([&](const QString& donde) {
            shell::MdiPrincipal& w = load();
            w.setGeometry(QRect(0, 0, QGuiApplication::primaryScreen()->availableGeometry().width(), 768));
            w.show();
            shell::Ribbon* cinta = w.CommandBars;
            const int tab = cinta->tabIndex("C&onsultas y Listados");
            cinta->setCurrentIndex(tab);
            test::settleLayouts();
            test::saveShot(&w, QStringLiteral("cinta-%1-reportes-").arg(total) + donde);
            QWidget* pagina = cinta->currentWidget();
            shell::RibbonGroup* grupo = cinta->groups(tab).last();
            ASSERT_EQ(grupo->caption(), "Reportes Creados");
            // Shown buttons: within the tab, none over another, a group's on one line.
            QList<shell::RibbonButton*> vistos;
            for (shell::RibbonButton* b : pagina->findChildren<shell::RibbonButton*>())
                if (b->isVisibleTo(pagina)) vistos << b;
            for (int i = 0; i < vistos.size(); ++i) {
                const QRect r(vistos[i]->mapTo(pagina, QPoint(0, 0)), vistos[i]->size());
                EXPECT_TRUE(pagina->rect().contains(r)) << vistos[i]->text().toStdString();
                for (int j = i + 1; j < vistos.size(); ++j) {
                    const QRect o(vistos[j]->mapTo(pagina, QPoint(0, 0)), vistos[j]->size());
                    EXPECT_FALSE(r.intersects(o)) << vistos[i]->text().toStdString() << " / " << vistos[j]->text().toStdString();
                    if (vistos[i]->parentWidget() == vistos[j]->parentWidget()) EXPECT_EQ(r.top(), o.top());
                }
                // The menu's captions read whole.
                if (vistos[i]->parentWidget() != grupo) EXPECT_FALSE(vistos[i]->captionCut()) << vistos[i]->text().toStdString();
            }
            // Every report reached, as stored, in the same structure.
            QStringList alcanzados;
            for (QToolButton* b : grupo->buttons()) {
                if (!b->isVisibleTo(pagina)) continue;
                if (b->menu()) reportsOf(b->menu(), b->property("pellavoCaption").toString() + " > ", alcanzados);
                else alcanzados << cinta->command(b->defaultAction()).caption;
                const auto* rb = static_cast<shell::RibbonButton*>(b);
                const QString nombre = b->menu() ? b->property("pellavoCaption").toString()
                                                 : cinta->command(b->defaultAction()).caption;
                if (!rb->captionCut()) EXPECT_EQ(QString(rb->shownCaption()).replace(u'\n', u' '), nombre);
                EXPECT_EQ(b->toolTip(), nombre);
            }
            if (grupo->collapsed()) {
                colapsado = true;
                ASSERT_NE(grupo->dropDown(), nullptr);
                EXPECT_TRUE(grupo->dropDown()->isVisibleTo(pagina));
                reportsOf(grupo->dropDown()->menu(), QString(), alcanzados);
                // Shown, the list stays on the screen.
                QMenu* menu = grupo->dropDown()->menu();
                menu->popup(grupo->dropDown()->mapToGlobal(QPoint(0, grupo->dropDown()->height())));
                test::settleLayouts();
                const QRect g = menu->geometry(), pantalla = QGuiApplication::primaryScreen()->geometry();
                EXPECT_LE(g.height(), pantalla.height());
                EXPECT_TRUE(g.left() >= pantalla.left() && g.right() <= pantalla.right() && g.top() >= pantalla.top())
                    << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
                test::saveShot(menu, QStringLiteral("cinta-%1-reportes-menu-").arg(total) + donde);
                menu->hide();
            }
            alcanzados.sort();
            EXPECT_EQ(alcanzados, esperados);
            m_window.reset();
        });
    }
    EXPECT_TRUE(colapsado);
}

// A hundred created reports whose names of 179 characters differ only at
// their end ("… campaña 2025/2026", "… campaña 2026/2027"), and reports
// with children of 182 characters, at 1024 and 1366 in both looks and 9 and
// 12 points: the group's drop-down menu and each submenu stay on the
// screen, a submenu beside its parent's rows, not over them; their names
// are cut apart (no two entries read alike) and read whole in their
// tooltips, and a report's command still runs from its entry.
TEST_F(MainWindow, TheReportsMenusStayOnTheScreenWithTheirNamesApart) {
    const QString cuerpo = QStringLiteral(
        "Consumo de materia seca por rodeo, receta y alimento del establecimiento de engorde a corral con el detalle "
        "de los viajes del mixer de la mañana y de la tarde de la ");
    for (int i = 0; i < 100; ++i) {
        const QString nombre = cuerpo + QStringLiteral("campaña %1/%2").arg(1926 + i).arg(1927 + i);
        conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '12', null)", {nombre});
        if (i % 25 != 0) continue;
        const qint64 padre = conn().scalar("select max(Id) from reportes").toLongLong();
        for (const char* hijo : {"por día", "por mes"})
            conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '7', ?)",
                           {QVariant(cuerpo + QStringLiteral("campaña de %1 ").arg(1926 + i) + QString::fromUtf8(hijo)),
                            QVariant(padre)});
    }
    forEachLookAndSize([&](const QString& donde) {
        shell::MdiPrincipal& w = load();
        const QRect pantalla = QGuiApplication::primaryScreen()->availableGeometry();
        w.setGeometry(QRect(0, 0, pantalla.width(), 768));
        w.show();
        shell::Ribbon* cinta = w.CommandBars;
        const int tab = cinta->tabIndex("C&onsultas y Listados");
        cinta->setCurrentIndex(tab);
        test::settleLayouts();
        shell::RibbonGroup* grupo = cinta->groups(tab).last();
        ASSERT_TRUE(grupo->collapsed());
        QMenu* menu = grupo->dropDown()->menu();
        menu->popup(grupo->dropDown()->mapToGlobal(QPoint(0, grupo->dropDown()->height())));
        test::settleLayouts();
        test::saveShot(menu, QStringLiteral("cinta-menu-largos-") + donde);
        const QRect g = menu->geometry();
        EXPECT_TRUE(g.left() >= pantalla.left() && g.right() <= pantalla.right() && g.top() >= pantalla.top() &&
                    g.height() <= pantalla.height())
            << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        QSet<QString> leidos;
        QAction* conHijos = nullptr;
        for (QAction* a : menu->actions()) {
            const QString leido = QString(a->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
            EXPECT_FALSE(leidos.contains(leido)) << leido.toStdString();
            leidos.insert(leido);
            EXPECT_TRUE(a->toolTip().startsWith(cuerpo)) << a->toolTip().toStdString();
            if (a->menu() && !conHijos) conHijos = a;
        }
        ASSERT_NE(conHijos, nullptr);
        EXPECT_TRUE(menu->toolTipsVisible());
        // The submenu, opened from the keyboard as the menu opens it: beside
        // its parent's rows.
        menu->setActiveAction(conHijos);
        QTest::keyClick(menu, Qt::Key_Right);
        QMenu* sub = conHijos->menu();
        ASSERT_TRUE(test::processEventsUntil([&] { return sub->isVisible(); }, 10000));
        test::settleLayouts();
        test::saveShot(sub, QStringLiteral("cinta-submenu-largos-") + donde);
        const QRect h = sub->geometry();
        EXPECT_TRUE(h.left() >= pantalla.left() && h.right() <= pantalla.right() && h.top() >= pantalla.top() &&
                    h.height() <= pantalla.height())
            << h.x() << "," << h.y() << " " << h.width() << "x" << h.height();
        EXPECT_FALSE(h.intersects(g)) << "over its parent's rows";
        QStringList hijos;
        for (QAction* a : sub->actions()) hijos << a->text();
        ASSERT_EQ(hijos.size(), 2);
        EXPECT_NE(hijos[0], hijos[1]);
        sub->hide();
        menu->hide();
        m_window.reset();
    });
}

// Ten and eleven created reports at 1024 in the Windows look in 9 points at
// 72 dpi: the reports' buttons give up the room, the menu's captions read
// whole ("Comparativo Prescripto Vs Real" too). A hundred at 1366 in 12
// points: once the reports fold into their drop-down, the menu's captions
// take one line where the room holds them.
TEST_F(MainWindow, TheMenusCaptionsStayWholeBesideTheCreatedReports) {
    const auto crear = [&](int hasta) {
        const int hay = conn().scalar("select count(*) from reportes").toInt();
        for (int i = hay; i < hasta; ++i)
            conn().execute("insert into reportes (Nombre, Icono, Hijo) values (?, '12', null)",
                           {QStringLiteral("Consumo de materia seca por rodeo y mes %1").arg(i)});
    };
    const auto fijos = [&](shell::Ribbon* cinta) {
        QList<shell::RibbonButton*> out;
        shell::RibbonGroup* reportes = cinta->groups(cinta->currentIndex()).last();
        for (shell::RibbonButton* b : botonesVistos(cinta->currentWidget()))
            if (b->parentWidget() != reportes) out << b;
        return out;
    };
    {
        test::ScopedDesktopLook aspecto({"windows", 9, "windows"});
        QFont f = QApplication::font();
        f.setPointSizeF(9.0 * 72 / 96);
        QApplication::setFont(f);
        test::ScopedDesktop escritorio(QSize(1024, 768));
        for (const int total : {10, 11}) {
            SCOPED_TRACE(total);
            crear(total);
            shell::MdiPrincipal& w = load();
            w.setGeometry(QRect(0, 0, 1024, 768));
            w.show();
            shell::Ribbon* cinta = w.CommandBars;
            cinta->setCurrentIndex(cinta->tabIndex("C&onsultas y Listados"));
            test::settleLayouts();
            test::saveShot(cinta, QStringLiteral("cinta-%1-windows-9pt-72dpi-1024").arg(total));
            for (const shell::RibbonButton* b : fijos(cinta))
                EXPECT_FALSE(b->captionCut()) << b->shownCaption().toStdString();
            m_window.reset();
        }
    }
    crear(100);
    test::ScopedDesktopLook aspecto({"windows", 12, "windows"});
    test::ScopedDesktop escritorio(QSize(1366, 768));
    shell::MdiPrincipal& w = load();
    w.setGeometry(QRect(0, 0, 1366, 768));
    w.show();
    shell::Ribbon* cinta = w.CommandBars;
    cinta->setCurrentIndex(cinta->tabIndex("C&onsultas y Listados"));
    test::settleLayouts();
    test::saveShot(cinta, QStringLiteral("cinta-100-windows-12pt-1366"));
    ASSERT_TRUE(cinta->groups(cinta->currentIndex()).last()->collapsed());
    for (const shell::RibbonButton* b : fijos(cinta)) {
        EXPECT_FALSE(b->captionCut()) << b->shownCaption().toStdString();
        EXPECT_FALSE(b->shownCaption().contains(u'\n')) << b->shownCaption().toStdString();
    }
}

// The status bar's panels at 1024 and 1366 in both looks: a text too long
// for its panel is cut at a whole letter with "…" and reads whole as its
// tooltip; the user's long name at 1024 in 12 points is.
TEST_F(MainWindow, StatusBarPanelsCutTheirTextsWithAnEllipsis) {
    G().Nombre_Usuario = QStringLiteral("Ana María, Fernández Ibáñez de la Cruz");
    bool cortado = false;
    forEachLookAndSize([&](const QString& donde) {
        shell::MdiPrincipal& w = load();
        w.setGeometry(QRect(0, 0, QGuiApplication::primaryScreen()->availableGeometry().width(), 768));
        w.show();
        test::settleLayouts();
        test::saveShot(w.statusBar(), QStringLiteral("barra-estado-") + donde);
        for (QLabel* l : {w.PanelUsuario, w.PanelFecha, w.PanelDatos, w.PanelContacto}) {
            auto* panel = qobject_cast<ui::CutLabel*>(l);
            ASSERT_NE(panel, nullptr);
            const QString visto = panel->shownText();
            EXPECT_LE(QFontMetricsF(panel->fontMetrics()).horizontalAdvance(visto), panel->contentsRect().width())
                << visto.toStdString();
            QHelpEvent tip(QEvent::ToolTip, QPoint(5, 5), panel->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(panel, &tip);
            if (visto == panel->text()) {
                EXPECT_FALSE(QToolTip::isVisible() && QToolTip::text() == panel->text());
                continue;
            }
            cortado = true;
            ASSERT_TRUE(visto.endsWith(QChar(0x2026))) << visto.toStdString();
            EXPECT_TRUE(panel->text().startsWith(visto.chopped(1))) << visto.toStdString();
            EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), panel->text());
            QToolTip::hideText();
        }
        m_window.reset();
    });
    EXPECT_TRUE(cortado);
}

// The panels share the bar by what their texts need: a panel is cut only
// when no other has room its text leaves over, and where the bar holds
// every text (1024 in 12 points too, with a user's usual name) today's date
// reads whole.
TEST_F(MainWindow, StatusBarPanelsShareTheBarByWhatTheyNeed) {
    for (const QString& usuario : {G().Nombre_Usuario, QStringLiteral("Ana María, Fernández Ibáñez de la Cruz Echeverría")}) {
    G().Nombre_Usuario = usuario;
    const bool usual = usuario.size() < 20;
    forEachLookAndSize([&](const QString& donde) {
        shell::MdiPrincipal& w = load();
        w.setGeometry(QRect(0, 0, QGuiApplication::primaryScreen()->availableGeometry().width(), 768));
        w.show();
        test::settleLayouts();
        test::saveShot(w.statusBar(), QStringLiteral("barra-estado-reparto-") + donde);
        const QList<ui::CutLabel*> paneles{qobject_cast<ui::CutLabel*>(w.PanelUsuario),
                                           qobject_cast<ui::CutLabel*>(w.PanelFecha),
                                           qobject_cast<ui::CutLabel*>(w.PanelDatos)};
        if (usual) {
            EXPECT_EQ(paneles[1]->shownText(), paneles[1]->text());
        }
        bool alguno = false, sobra = false;
        for (const ui::CutLabel* p : paneles) {
            alguno = alguno || p->shownText() != p->text();
            sobra = sobra || p->width() > p->sizeHint().width();
        }
        EXPECT_FALSE(alguno && sobra) << "a panel cut beside one with room to spare";
        m_window.reset();
    });
    }
}

TEST_F(MainWindow, StatusBarShowsTheNewestRealData) {
    conn().execute("insert into lectura_viajes (id, fecha) values (1, '2024-03-01'), (2, '2024-03-05 17:20:00'), "
                   "(3, '2024-02-28')");
    shell::MdiPrincipal& w = load();
    EXPECT_EQ(w.PanelDatos->text(), "Datos reales actualizados al 05/03/2024");
    EXPECT_EQ(G().Fecha_Datos_Reales, QDate(2024, 3, 6));

    conn().execute("delete from lectura_viajes");
    w.Cargar_Barra_Estado();
    EXPECT_EQ(w.PanelDatos->text(), "No existen registros de datos reales");
    EXPECT_EQ(G().Fecha_Datos_Reales, QDate::currentDate());
}

TEST_F(MainWindow, InicializarUsuariosShowsOtherErrorsWithItsText) {
    shell::MdiPrincipal& w = load();
    conn().execute("drop table mi_empresa");
    w.Inicializar_Usuarios();
    ASSERT_EQ(messages->calls().size(), 1);
    const auto& call = messages->calls()[0];
    EXPECT_EQ(call.title, "Error en Inicializar_Usuarios ");
    EXPECT_EQ(call.icon, ui::Icon::Critical);
    EXPECT_TRUE(call.text.startsWith("Error "));
    EXPECT_TRUE(call.text.endsWith(") en procedimiento Inicializar_Usuarios de Formulario MdiPrincipal"))
        << call.text.toStdString();
}

TEST_F(MainWindow, T2RunsItsJobsInOrderAndSwallowsErrors) {
    QStringList jobs;
    auto& h = shell::shellHooks();
    h.Sitio_Disponible = [&] {
        jobs << "probe";
        return true;
    };
    h.Sincronizar_Produccion = [&](bool quiet) {
        EXPECT_TRUE(quiet);
        jobs << "milk";
    };
    h.dar_viajes_automaticos = [&] { jobs << "trips"; };
    h.Grafico_Comparativo = [&] { jobs << "chart"; };
    h.Buscar_Actualizaciones = [&] { jobs << "update"; };
    h.Mostrar_Popup_Backup = [&](const QString& m) { jobs << "popup:" + m; };
    conn().execute("update mi_empresa set ala_suc = -1, Sinc_Prod_Lac = 1");
    shell::MdiPrincipal& w = load();
    G().Mensaje_Backup = "El archivo de BackUp ok";
    jobs.clear();
    w.T2_Timer();
    EXPECT_EQ(jobs, QStringList({"probe", "milk", "trips", "chart", "update", "popup:El archivo de BackUp ok"}));

    // An error ends the tick without a message.
    h.dar_viajes_automaticos = [&] { pellavo::raise(err::ObjectNotSet); };
    jobs.clear();
    w.T2_Timer();
    EXPECT_EQ(jobs, QStringList({"probe", "milk"}));
    EXPECT_TRUE(messages->calls().isEmpty());
}

TEST_F(MainWindow, BackgroundPictureChangesAndComesBack) {
    shell::MdiPrincipal& w = load();
    const QString picture = m_dir.file("foto.png");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(picture));

    messages->pushPath(picture);
    w.Cambiar_Fondo();
    EXPECT_EQ(G().Estado_Fondo, 1);
    EXPECT_TRUE(QFile::exists(programFile("logo.bmp")));
    EXPECT_EQ(w.pic->picture().size(), QSize(40, 30));
    const auto dialog = messages->calls(Kind::OpenFile);
    ASSERT_EQ(dialog.size(), 1);
    EXPECT_TRUE(dialog[0].filter.contains("*.gif"));

    // The logo is the background of the next load.
    shell::MdiPrincipal second;
    second.Form_Load();
    EXPECT_EQ(G().Estado_Fondo, 1);
    EXPECT_EQ(second.pic->picture().size(), QSize(40, 30));

    // Cancelled dialog: state 0, no message.
    messages->pushPath(QString());
    w.Cambiar_Fondo();
    EXPECT_EQ(G().Estado_Fondo, 0);

    // Built-in picture back, logo gone (twice: a missing logo is passed over).
    for (int i = 0; i < 2; ++i) {
        Command c;
        c.id = 506;
        w.Execute(c);
        EXPECT_EQ(G().Estado_Fondo, 2);
        EXPECT_FALSE(QFile::exists(programFile("logo.bmp")));
    }
    EXPECT_EQ(messages->calls(Kind::MsgBox).size(), 0);
}

// What the main window shows of its commands: real icons from the icon
// theme for every picture number it uses, and readable group captions.

namespace {

using RibbonLook = test::MainWindowTest;

// An icon drawn from the installed theme, not a drawn placeholder.
::testing::AssertionResult themeIcon(const QIcon& icon, const QString& what) {
    if (icon.isNull()) return ::testing::AssertionFailure() << what.toStdString() << ": no icon";
    if (icon.name().isEmpty() || !QIcon::hasThemeIcon(icon.name()))
        return ::testing::AssertionFailure() << what.toStdString() << ": not a theme icon ("
                                             << icon.name().toStdString() << ")";
    return ::testing::AssertionSuccess();
}

double luminance(QRgb c) {
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Contrast of the text drawn in a rectangle of the picture: the most
// common colour is the background; the text is the colour farthest from it.
double textContrast(const QImage& image, const QRect& r) {
    QHash<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > most) most = it.value(), background = it.key();
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it) best = std::max(best, contrast(it.key(), background));
    return best;
}

}  // namespace

TEST_F(RibbonLook, EveryCommandAndWindowIconComesFromTheIconTheme) {
    shell::MdiPrincipal& w = load();
    EXPECT_EQ(QIcon::themeName(), "breeze");
    for (QAction* a : w.CommandBars->commandActions()) EXPECT_TRUE(themeIcon(a->icon(), a->text()));
    for (QToolButton* b : w.CommandBars->findChildren<QToolButton*>()) {
        if (b->menu()) {
            EXPECT_TRUE(themeIcon(b->icon(), b->text()));
        }
    }

    // The background's context menu.
    const QWidget* pic = w.findChild<QWidget*>(QStringLiteral("pic"));
    ASSERT_TRUE(pic);
    for (QMenu* m : w.findChildren<QMenu*>()) {
        if (m->title() == "Context Menu") {
            for (QAction* a : m->actions()) EXPECT_TRUE(themeIcon(a->icon(), a->text()));
        }
    }

    // Window icons the dispatch gives to the screens it opens.
    int iconed = 0;
    for (const QString& key : shell::dispatchKeys()) {
        if (key == "cu") continue;
        QIcon got;
        shell::ScreenRegistration r;
        r.factory = [](QWidget* owner) {
            auto* d = new QDialog(owner);
            QTimer::singleShot(0, d, &QDialog::reject);
            return d;
        };
        r.before = [&got](QWidget* s) { got = s->windowIcon(); };
        r.shared = false;
        shell::registerScreen(key, r);
        Command c;
        c.id = 901;
        c.key = key;
        w.Execute(c);
        QCoreApplication::processEvents();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(top) && top->isVisible()) top->close();
        if (got.isNull() || got.cacheKey() == QApplication::windowIcon().cacheKey()) continue;
        ++iconed;
        EXPECT_TRUE(themeIcon(got, key));
    }
    EXPECT_GE(iconed, 9) << "vifal, grafhor, compra, recuento, produccion, merma, consmov, coxcor, cabprod";
}

TEST_F(RibbonLook, GroupCaptionsAreReadableInEveryTheme) {
    shell::MdiPrincipal& w = load();
    w.resize(1024, 768);
    w.show();
    for (int id = 500; id <= 505; ++id) {
        SCOPED_TRACE(id);
        Command c;
        c.id = id;
        w.Execute(c);
        for (int tab = 0; tab < w.CommandBars->count(); ++tab) {
            w.CommandBars->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            // What the window shows: the page over the ribbon's background.
            const QImage image = w.grab().toImage();
            if (tab <= 1) test::saveShot(&w, QStringLiteral("MdiPrincipal-%1-%2").arg(id).arg(tab));
            for (shell::RibbonGroup* g : w.CommandBars->groups(tab)) {
                for (QLabel* label : g->findChildren<QLabel*>()) {
                    if (label->text() != g->caption() || g->caption().isEmpty()) continue;
                    EXPECT_TRUE(label->isEnabled()) << g->caption().toStdString();
                    const QRect r(label->mapTo(&w, QPoint(0, 0)), label->size());
                    EXPECT_GE(textContrast(image, r.intersected(image.rect())), 4.5) << g->caption().toStdString();
                }
            }
        }
    }
}
