// A profile's restrictions hold on every way to a screen: the ribbon's
// dispatch, a screen opened over another through the registry, and the
// drill-downs that build a ribbon screen themselves. They hold as the ribbon
// was last built: a saved change waits for the next build.
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <functional>

#include "MainWindowSupport.h"
#include "audit/FrmAuditoria.h"
#include "audit/FrmBonif.h"
#include "core/ui/Modal.h"
#include "herds/FrmRodeos.h"
#include "outflows/FrmEgresoxAlim.h"
#include "prescriptions/FrmVerPres.h"
#include "shell/Startup.h"
#include "stock/ledger/FrmConStock.h"
#include "stock/vouchers/FrmStockIn.h"
#include <QtWidgets/QRadioButton>
#include "trips/planning/FrmViajes.h"

using namespace pellavo;
using Lateral = planning::FrmViajes::Lateral;

namespace {

// Compared with all the messages joined by "|", so a refusal shown twice fails as well.
const QString kRefused = QStringLiteral("No tiene acceso a este proceso");

// Stands in for a registered screen: says it was made and closes as soon as
// it shows.
class Probe : public QDialog {
public:
    explicit Probe(QWidget* owner) : QDialog(owner) {}

protected:
    void showEvent(QShowEvent* e) override {
        QDialog::showEvent(e);
        // The zero timer closes the dialog on a later turn of the event loop, after the show event
        // has finished. With the probe as its context, the call is dropped if the probe is deleted
        // first.
        QTimer::singleShot(0, this, [this] { QDialog::done(QDialog::Rejected); });
    }
};

// A ribbon entry that carries a screen, and the DetallePerfil row that
// switches it off.
struct Entry {
    // Lower case, as keyedEntries() stores it; the keys in the table of other ways must be written
    // the same way.
    QString key;
    qint64 entry = 0;
    // The id_submenu of a sub-entry, or 0 for an entry that stands directly on the tab.
    qint64 sub = 0;
};

// Records what opens while a restricted profile tries to reach screens. Two sources write to
// opened: probes add their registry key, and the timer adds the class name of a real modal screen.
// A check therefore clears the list before it opens anything.
class ScreenAccess : public test::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Real screens that open modally are recorded by class and closed.
        m_closer.setInterval(5);
        // A modal screen blocks its caller in a nested event loop, where this timer still fires;
        // without it the test would wait for a user. Probes are passed over because they record
        // and close themselves. They are found by dynamic_cast, as Probe has no Q_OBJECT for
        // qobject_cast to use.
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            QWidget* top = ui::topModal();
            if (!top || !top->isVisible() || dynamic_cast<Probe*>(top)) return;
            opened << QString::fromLatin1(top->metaObject()->className());
            if (auto* d = qobject_cast<QDialog*>(top))
                d->QDialog::done(QDialog::Rejected);
            else
                top->hide();
        });
        m_closer.start();
    }

    // The entries of the blank company's ribbon that carry a screen key.
    QList<Entry> keyedEntries() {
        QList<Entry> out;
        // An entry that has sub-entries is left out, even with a key of its own, and its
        // sub-entries are listed instead. The constant 0 fills the sub column for direct entries,
        // which gives the pair of ids that DetallePerfil stores.
        auto rs = conn().open("select e.comando, e.clave, 0 from detalle_menue e where e.comando <> '' and "
                              "not exists (select 1 from submenu s where s.menue = e.menue and s.clave = e.clave) "
                              "union all select s.comando, s.clave, s.id_submenu from submenu s where s.comando <> ''");
        for (; !rs->eof(); rs->moveNext()) {
            const QString key = rs->value(0).toString().toLower();
            if (key != QLatin1String("cu"))  // changes the user; no screen
                out.append({key, rs->value(1).toLongLong(), rs->value(2).toLongLong()});
        }
        return out;
    }

    // Every registered key made a probe from here on; each records its key.
    void probeEveryScreen(const QList<Entry>& entries) {
        for (const Entry& e : entries) {
            // Works on a copy, so fields not set below keep their registered values. The pointer
            // is dereferenced unchecked; the caller first asserts that every key is registered.
            shell::ScreenRegistration r = *shell::registeredScreen(e.key);
            // No before or after step written for the real screen may run on a probe.
            r.before = {};
            r.after = {};
            r.shared = false;
            // The key is captured by value because the factory is called long after this loop has
            // moved on.
            r.factory = [this, key = e.key](QWidget* owner) -> QWidget* {
                opened << key;
                return new Probe(owner);
            };
            shell::registerScreen(e.key, r);
        }
    }

    // Inserts one stock movement and returns its id. voucher(false, "compra") sets Ingreso and
    // Compra to 1 and the rest to 0; voucher(true, "recuento") sets Egreso and Recuento. An
    // outflow is flagged Recuento whatever kind is passed.
    qint64 voucher(bool egreso, const char* kind) {
        conn().execute(QStringLiteral("insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, "
                                      "Egreso, Compra, Produccion, Recuento) values (?, '1', '2024-03-01', ?, ?, ?, ?, ?)"),
                       {QString::fromLatin1(kind), egreso ? 0 : 1, egreso ? 1 : 0, qstrcmp(kind, "compra") == 0 ? 1 : 0,
                        qstrcmp(kind, "produccion") == 0 ? 1 : 0, egreso || qstrcmp(kind, "recuento") == 0 ? 1 : 0});
        return conn().scalar("select max(id) from Movimientos_Stock").toLongLong();
    }

    QStringList opened;
    // Declared after opened and so destroyed before it, which keeps the timer's lambda from
    // writing to a list that is gone.
    QTimer m_closer;
};

// One way to a screen besides the ribbon and showScreenOver, and what it
// shows when it opens: the screen's probe (null) or a screen's class.
struct OtherWay {
    const char* key;
    const char* way;
    const char* shows;
    std::function<void()> open;
};

}  // namespace

// Takes each keyed entry through two rounds, restricted and then open. A round saves the right,
// shows that the old one still holds, rebuilds the ribbon and then tries every known way to the
// screen.
TEST_F(ScreenAccess, ARestrictedEntryOpensByNoWayAndAnOpenOneByEvery) {
    shell::installScreens();
    // Nothing here may reach out: no update check, no cloud.
    m_dir.write("Seteos_Acceso.ini", "False\r\n");
    shell::shellHooks().Buscar_Actualizaciones = {};
    shell::shellHooks().Sitio_Disponible = [] { return false; };
    shell::shellHooks().Sincronizar_Produccion = {};
    conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
    // Profile 2 must be current before load(), so that the ribbon is built for it; the
    // DetallePerfil rows below use the same number.
    G().Perfil_Usuario = 2;
    shell::MdiPrincipal& w = load();
    // Stopped so that it does not fire while the test lets events run.
    w.T2->stop();

    // What the program registers for every entry of the ribbon that carries
    // a key.
    const QList<Entry> entries = keyedEntries();
    // A floor for the query: with few or no entries the loops below would pass having checked next
    // to nothing.
    ASSERT_GE(entries.size(), 30);
    for (const Entry& e : entries) ASSERT_NE(shell::registeredScreen(e.key), nullptr) << e.key.toStdString();

    // The screens that open others, made while nothing is restricted.
    std::unique_ptr<QWidget> trips(shell::registeredScreen("pres")->factory(&w));
    // The editor must come from the real factory, so this stands before probeEveryScreen()
    // replaces the factories.
    auto* editor = qobject_cast<planning::FrmViajes*>(trips.get());
    ASSERT_NE(editor, nullptr);
    prescriptions::FrmVerPres* viewer = prescriptions::FrmVerPres::instancia(&w);
    // The key "merma" has no kind of its own in the table: it is an outflow flagged as a recount.
    const QHash<QString, qint64> vouchers{{"compra", voucher(false, "compra")},
                                          {"recuento", voucher(false, "recuento")},
                                          {"produccion", voucher(false, "produccion")},
                                          {"merma", voucher(true, "recuento")}};
    probeEveryScreen(entries);

    const QDate day(2024, 3, 1);
    // The inner lambda runs after this call has returned, so it copies kind; a reference to the
    // parameter would dangle. The helpers below copy theirs for the same reason. The hook gets the
    // day as text, here "01/03/2024".
    auto chart = [&](const char* kind) {
        return [&, kind] {
            G().Grafico_Sucesos = QString::fromLatin1(kind);
            shell::shellHooks().Chart_DblClickHotSpot(day.toString("dd/MM/yyyy"));
        };
    };
    auto ledger = [&](const char* key) {
        return [&, key] {
            // The flag is true for the three inflow kinds and false for "merma", which selects the
            // outflow screen.
            stock::ledger::FrmConStock::abrirComprobante()(&w, QString(key) != "merma", vouchers.value(key));
        };
    };
    auto side = [&](Lateral which) { return [editor, which] { editor->abrirLateral(which); }; };
    auto catalogue = [&](const char* table) {
        return [&w, table] { herds::herdScreenHooks().abrirCatalogo(QString::fromLatin1(table), &w); };
    };
    const char* const kAudit = "pellavo::audit::FrmAuditoria";
    const char* const kVoucherIn = "pellavo::stock::vouchers::FrmStockIn";
    // A null third field means the way goes through the registry, so the probe reports the key. A
    // class name means the way builds the real screen itself, and the closing timer reports that
    // class.
    const OtherWay others[] = {
        {"diet", "feeding outflows, Recetas", nullptr, [&] { outflows::outflowHooks().abrirRecetas(&w); }},
        {"diet", "trip editor, Recetas", nullptr, side(Lateral::Recetas)},
        {"hac", "feeding outflows, Rodeos", nullptr, [&] { outflows::outflowHooks().abrirRodeos(&w); }},
        {"hac", "trip editor, Rodeos", nullptr, side(Lateral::Rodeos)},
        {"escenarios", "trip editor", nullptr, side(Lateral::Escenarios)},
        {"escenarios", "herd screen", nullptr, catalogue("escenarios")},
        {"turnos", "trip editor", nullptr, side(Lateral::Turnos)},
        {"turnos", "herd screen", nullptr, catalogue("turnos")},
        {"sobrantes", "trip editor", nullptr, side(Lateral::Sobrantes)},
        {"creus", "trip editor, operators", nullptr, side(Lateral::Operarios)},
        {"categorias", "herd screen", nullptr, catalogue("categorias_Hacienda")},
        {"actividades", "herd screen", nullptr, catalogue("actividad")},
        {"corrales", "herd screen", nullptr, catalogue("Corral")},
        {"prescripciones", "trip editor", nullptr, [editor] { editor->verPrescripciones(); }},
        {"prescripciones", "prescription viewer", "pellavo::prescriptions::FrmPrescripciones",
         [viewer] { viewer->PushButton3->click(); }},
        {"consprop", "bonus, double click", kAudit,
         [&] { audit::FrmBonif::abrirAuditoria()(&w, day, day); }},
        {"consprop", "report chart and other drill-downs", kAudit, [&] { audit::abrirAuditoria(&w, day, day); }},
        {"consprop", "dashboard chart", kAudit, chart("PCD")},
        {"comppres", "dashboard chart", "pellavo::prescriptions::Frminfter", chart("PC")},
        {"compra", "stock ledger", kVoucherIn, ledger("compra")},
        {"recuento", "stock ledger", kVoucherIn, ledger("recuento")},
        {"produccion", "stock ledger", kVoucherIn, ledger("produccion")},
        {"merma", "stock ledger", "pellavo::stock::vouchers::FrmStockOut", ledger("merma")},
    };
    QSet<QString> keys;
    for (const Entry& e : entries) keys << e.key;
    // A misspelt key would match no entry in the loop below, and its way would go untested without
    // a failure.
    for (const OtherWay& o : others) ASSERT_TRUE(keys.contains(o.key)) << o.key;

    for (const Entry& e : entries) {
        SCOPED_TRACE(e.key.toStdString());
        struct Way {
            QString name;
            QString shows;
            std::function<void()> open;
        };
        // Each entry has these two ways, plus those listed for its key: "diet" ends up with four
        // and "consprop" with five.
        QList<Way> ways{
            {"ribbon", e.key, [&] { w.Execute(w.CommandBars->command(w.CommandBars->findKey(e.key))); }},
            {"showScreenOver", e.key, [&] { shell::showScreenOver(e.key, &w); }},
        };
        for (const OtherWay& o : others)
            if (e.key == QLatin1String(o.key))
                ways.append({o.way, o.shows ? QString::fromLatin1(o.shows) : e.key, o.open});

        // The order matters. The ribbon starts with nothing restricted, so the first round finds
        // open rights still in force after the restriction is saved. The second round finds the
        // restriction still in force after it is deleted, and leaves the entry open for the next
        // one.
        for (const bool restricted : {true, false}) {
            SCOPED_TRACE(restricted ? "restricted" : "open");
            conn().execute("delete from DetallePerfil where Id_Tipo_Usuario = 2");
            if (restricted) conn().execute("insert into DetallePerfil values (2, ?, ?)", {e.entry, e.sub});

            // Saved, not yet built: the rights the ribbon has still hold.
            messages->clear();
            opened.clear();
            shell::showScreenOver(e.key, &w);
            // Expectations are reversed here, because the ribbon still has the previous round's
            // rights: the newly restricted screen opens and the newly freed one is refused.
            EXPECT_EQ(opened.join("|").toStdString(), restricted ? e.key.toStdString() : "");
            EXPECT_EQ(messages->messageTexts().join("|").toStdString(), restricted ? "" : kRefused.toStdString());

            // Rebuilds the ribbon from the saved rows; from here on the new right counts.
            w.Seteos_Menu();
            EXPECT_EQ(w.CommandBars->findKey(e.key)->isEnabled(), !restricted);
            for (const Way& way : ways) {
                SCOPED_TRACE(way.name.toStdString());
                messages->clear();
                opened.clear();
                way.open();
                w.T2->stop();  // the feeding outflows start it again
                // Gives work queued by the way a turn before messages and screens are read.
                QCoreApplication::processEvents();
                const std::string said = messages->messageTexts().join("|").toStdString();
                if (restricted) {
                    EXPECT_EQ(opened.join("|").toStdString(), "");
                    EXPECT_EQ(said, kRefused.toStdString());
                } else {
                    // One screen exactly: a second one would add its name after a "|".
                    EXPECT_EQ(opened.join("|").toStdString(), way.shows.toStdString());
                    // Real screens may show messages of their own, so only the refusal is ruled
                    // out.
                    EXPECT_FALSE(messages->messageTexts().contains(kRefused)) << said;
                }
            }
        }
    }
}

// The stock-in screen serves three ribbon entries: opened for one kind, it
// offers only the kinds the profile allows.
TEST_F(ScreenAccess, TheStockInScreenOffersOnlyTheKindsTheProfileAllows) {
    m_dir.write("Seteos_Acceso.ini", "False\r\n");
    shell::shellHooks().Buscar_Actualizaciones = {};
    shell::shellHooks().Sitio_Disponible = [] { return false; };
    shell::shellHooks().Sincronizar_Produccion = {};
    conn().execute("insert into Tipo_De_Usuario values (2, 'Operador')");
    G().Perfil_Usuario = 2;
    // Saved before load(), so the first build of the ribbon already takes these rows in and no
    // rebuild is needed. Of the three inflow kinds, only the recount stays allowed.
    for (const Entry& e : keyedEntries())
        if (e.key == QLatin1String("compra") || e.key == QLatin1String("produccion"))
            conn().execute("insert into DetallePerfil values (2, ?, ?)", {e.entry, e.sub});
    shell::MdiPrincipal& w = load();
    w.T2->stop();

    stock::vouchers::FrmStockIn screen(&w);
    // Asks for the allowed kind, so its option must be both chosen and enabled, while the two
    // restricted ones stay visible in the test as disabled options.
    screen.setProperty("Opcion", QStringLiteral("Recuento"));
    EXPECT_TRUE(screen.OptRec->isChecked());
    EXPECT_TRUE(screen.OptRec->isEnabled());
    EXPECT_FALSE(screen.OptCompra->isEnabled());
    EXPECT_FALSE(screen.OptProd->isEnabled());
}
