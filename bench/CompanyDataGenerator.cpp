#include "CompanyDataGenerator.h"

#include "BenchSupport.h"

#include "core/db/Connection.h"
#include "core/schema/CompanyDatabase.h"
#include "shell/CompanyCatalog.h"
#include "stock/StockBalance.h"

#include <QtCore/QMap>
#include <algorithm>
#include <random>
#include <set>

namespace pellavo::bench {

namespace {

// Rows gathered into multi-row inserts of up to `porLote` rows.
class Insercion {
public:
    Insercion(db::Connection& conn, QString cabecera, int columnas, int porLote = 400)
        : m_conn(conn), m_cabecera(std::move(cabecera)), m_columnas(columnas), m_porLote(porLote) {
        QStringList q;
        for (int i = 0; i < columnas; ++i) q << QStringLiteral("?");
        m_fila = u'(' + q.join(u',') + u')';
    }
    void add(const db::Params& fila) {
        m_params += fila;
        if (++m_filas == m_porLote) flush();
    }
    void flush() {
        if (!m_filas) return;
        QStringList filas;
        for (int i = 0; i < m_filas; ++i) filas << m_fila;
        m_conn.execute(m_cabecera + QStringLiteral(" values ") + filas.join(u','), m_params);
        m_params.clear();
        m_filas = 0;
    }

private:
    db::Connection& m_conn;
    QString m_cabecera, m_fila;
    int m_columnas, m_porLote, m_filas = 0;
    db::Params m_params;
};

// Current prices of the plain feeds, and the compositions of the
// concentrates: the first 30 of feeds only, the rest with one of the first
// 30 among their components (nested two deep).
void fillPricesAndCompositions(db::Connection& conn, const CompanyDataOptions& o, const std::vector<qint64>& alimentos,
                               const std::vector<qint64>& concentrados, CompanyDataCounts& n) {
    db::Transaction tx(conn);
    Insercion precios(conn, QStringLiteral("insert into precio_x_alimento (id_ali, fecha, id_med, precio, vigente)"), 5);
    for (size_t i = 0; i < alimentos.size(); ++i) {
        precios.add({alimentos[i], o.lastDay.addDays(-400), 3, 50.0 + double(i % 40), 0});
        precios.add({alimentos[i], o.lastDay.addDays(-30), 3, 60.0 + double(i % 50), -1});
    }
    precios.flush();
    Insercion partes(conn, QStringLiteral("insert into detalle_concentrado (id_con, id_ali, prop, orden, prop_ms)"), 5);
    for (size_t k = 0; k < concentrados.size(); ++k) {
        const int c = 8 + int(k) % std::max(1, o.componentsPerConcentrate - 7);
        for (int j = 0; j < c; ++j) {
            qint64 ali = alimentos[(k * 7 + size_t(j) * 13) % alimentos.size()];
            if (j == 1 && k >= 30 && concentrados.size() > 30) ali = concentrados[k % 30];
            partes.add({concentrados[k], ali, 100.0 / c, j + 1, 0.0});
            ++n.components;
        }
    }
    partes.flush();
    tx.commit();
}

// Recipes with water and concentrates, years of replaced versions, the
// scenarios with every herd's bunk readings, and the planned trips of the
// first recipes.
void fillRecipes(db::Connection& conn, const CompanyDataOptions& o, const std::vector<qint64>& alimentos,
                 const std::vector<qint64>& concentrados, CompanyDataCounts& n) {
    struct Linea {
        qint64 alim;
        double kgMs, porc, kgTc, ptc;
    };
    std::vector<std::vector<Linea>> recetas;
    db::Transaction tx(conn);
    Insercion cabeceras(conn, QStringLiteral("insert into dietas (id_dieta, descripcion, fecha, ms, nominal, delpro)"), 6);
    Insercion lineas(conn,
                     QStringLiteral("insert into detalle_dieta (id_dieta, id_alim, cantidad, porc, orden, CTC, ptc, "
                                    "no_modif)"),
                     8);
    for (int r = 0; r < o.recipes; ++r) {
        const qint64 id = r + 1;
        const int total = o.recipeLines > 0 ? std::max(2, o.recipeLines) : 15 + (r * 7) % 11;
        std::vector<Linea> ls;
        for (int j = 0; j + 1 < total; ++j) {
            const bool conc = j % 7 == 3 && !concentrados.empty();
            const qint64 alim = conc ? concentrados[size_t(r * 3 + j) % concentrados.size()]
                                     : alimentos[size_t(r * 11 + j * 17) % alimentos.size()];
            const double kg = 0.25 + (j % 6) * 0.5;
            ls.push_back({alim, kg, 100.0 / total, kg / 0.6, 100.0 / total});
        }
        ls.push_back({1, 0.0, 0.0, 8.0 + r % 5, 20.0});
        cabeceras.add({id, QStringLiteral("Receta %1").arg(id, 3, 10, QLatin1Char('0')), o.lastDay.addDays(-(r % 30)),
                       r % 3 ? -1 : 0, r % 2 ? 40.0 + r % 10 : 0.0, 0});
        for (size_t j = 0; j < ls.size(); ++j)
            lineas.add({id, ls[j].alim, ls[j].kgMs, ls[j].porc, int(j + 1), ls[j].kgTc, ls[j].ptc, 0});
        n.recipeLines += qint64(ls.size());
        ++n.recipes;
        recetas.push_back(std::move(ls));
    }
    cabeceras.flush();
    lineas.flush();

    // Versions replaced by the saves of five years, oldest first.
    const QDate primero = o.lastDay.addYears(-o.years).addDays(1);
    const qint64 dias = primero.daysTo(o.lastDay);
    Insercion versiones(conn, QStringLiteral("insert into H_dietas (Id, Id_Dieta, Descripcion, Fecha, Ms, Nominal)"), 6);
    Insercion historial(conn,
                        QStringLiteral("insert into Detalle_H_dieta (ID, Id_Dieta, DesAli, Id_Alim, Cantidad, Porc, "
                                       "orden, CTC, PTC)"),
                        9);
    // Each entry before its lines (the lines refer to it).
    for (int v = 0; v < o.historyVersions && !recetas.empty(); ++v) {
        const int r = v % int(recetas.size());
        const qint64 idDieta = r + 1;
        versiones.add({v + 1, idDieta, QStringLiteral("Receta %1").arg(idDieta, 3, 10, QLatin1Char('0')),
                       primero.addDays(qint64(v) * dias / std::max(1, o.historyVersions)), r % 3 ? -1 : 0,
                       r % 2 ? 40 + r % 10 : 0});
        ++n.historyVersions;
    }
    versiones.flush();
    for (int v = 0; v < o.historyVersions && !recetas.empty(); ++v) {
        const int r = v % int(recetas.size());
        const std::vector<Linea>& ls = recetas[size_t(r)];
        for (size_t j = 0; j < ls.size(); ++j) {
            const double kg = ls[j].kgMs + (v % 3) * 0.05;
            historial.add({v + 1, r + 1, QStringLiteral("Alimento"), ls[j].alim, kg, ls[j].porc, int(j + 1),
                           ls[j].kgTc, ls[j].ptc});
        }
        n.historyLines += qint64(ls.size());
    }
    historial.flush();

    // Scenarios and the bunk readings of every herd in each.
    Insercion escenarios(conn, QStringLiteral("insert into escenarios (id, descripcion)"), 2);
    for (int e = 1; e <= o.scenarios; ++e) escenarios.add({e, QStringLiteral("Escenario %1").arg(e)});
    escenarios.flush();
    Insercion lecturas(conn, QStringLiteral("insert into lectura_comederos (id_cor, escenario, kgcab, porc)"), 4);
    for (int h = 1; h <= o.herds; ++h)
        for (int e = 1; e <= o.scenarios; ++e) {
            lecturas.add({QString::number(h), e, 8.0 + h % 7, 100.0});
            ++n.bunkReadings;
        }
    lecturas.flush();

    // Planned trips of the first 20 recipes, each unloading at its herds.
    Insercion viajes(conn,
                     QStringLiteral("insert into viajes (id, descripcion, fecha, hora, turno, receta, orden, escenario, "
                                    "libre)"),
                     9);
    const int trips = o.recipes > 0 ? o.plannedTrips : 0;
    for (int t = 0; t < trips; ++t) {
        const qint64 receta = 1 + t % std::min(20, o.recipes);
        viajes.add({t + 1, QStringLiteral("Receta %1").arg(receta, 3, 10, QLatin1Char('0')), o.lastDay,
                    QDateTime(o.lastDay, QTime(5 + t % 12, 0)), QStringLiteral("Mañana"), receta, t,
                    1 + t % std::max(1, o.scenarios), 0});
        ++n.plannedTrips;
    }
    // Unloads name their trip: the trips are stored first.
    viajes.flush();
    Insercion descargas(conn, QStringLiteral("insert into viajes_descarga (id_via, id_corral, porc, orden, agrupa)"), 5);
    for (int t = 0; t < trips; ++t)
        for (int k = 0; k < o.unloadsPerPlannedTrip && o.herds > 0; ++k) {
            descargas.add({t + 1, QString::number(1 + (t * o.unloadsPerPlannedTrip + k) % o.herds),
                           100.0 / o.unloadsPerPlannedTrip, k + 1, -1});
            ++n.plannedUnloads;
        }
    descargas.flush();
    tx.commit();
}

// Users (the first of them mixer operators) and, with the prescriptions,
// the snapshot of every feed in each; the compositions of the concentrates
// for the last 60 days where the composition table exists.
void fillDownloadData(db::Connection& conn, const CompanyDataOptions& o, const std::vector<qint64>& alimentos,
                      const std::vector<qint64>& concentrados, const std::vector<qint64>& mezclas,
                      CompanyDataCounts& n) {
    db::Transaction tx(conn);
    if (o.users > 0) {
        conn.execute(QStringLiteral("delete from usuario where id between 1 and ?"), {o.users});
        Insercion usuarios(conn,
                           QStringLiteral("insert into usuario (id, Id_Tipo_Usuario, nombre, apellido, nick, operario, "
                                          "defa)"),
                           7);
        for (int u = 1; u <= o.users; ++u) {
            usuarios.add({u, 1, QStringLiteral("Nombre %1").arg(u), QStringLiteral("Apellido %1").arg(u),
                          QStringLiteral("usuario%1").arg(u), u <= o.operators ? -1 : 0, 0});
            ++n.users;
        }
        usuarios.flush();
    }
    if (o.prescriptionsPerDay > 0) {
        Insercion feeds(conn,
                        QStringLiteral("insert into prescripcion_alimentos (id_prescripcion, id_alim, nombre, Tipo, "
                                       "precio, MS)"),
                        6, 500);
        const bool composiciones = conn.tableExists(QStringLiteral("prescripcion_detalle_concentrado"));
        const qint64 id = n.prescriptions;
        for (qint64 p = 1; p <= id; ++p) {
            for (qint64 a : alimentos) feeds.add({p, a, QStringLiteral("Alimento %1").arg(a), QStringLiteral("Alimento"), 1.5, 0.9});
            for (qint64 a : concentrados)
                feeds.add({p, a, QStringLiteral("Concentrado %1").arg(a), QStringLiteral("Concentrado"), 2.5, 0.9});
            for (qint64 a : mezclas) feeds.add({p, a, QStringLiteral("Mezcla %1").arg(a), QStringLiteral("Mezcla"), 2.0, 0.5});
            n.prescriptionFeeds += qint64(alimentos.size() + concentrados.size() + mezclas.size());
        }
        feeds.flush();
        if (composiciones) {
            for (qint64 p = std::max<qint64>(1, id - 59); p <= id; ++p)
                n.prescriptionComponents += conn.execute(
                    QStringLiteral("insert into prescripcion_detalle_concentrado (id_prescripcion, id_con, id_ali, "
                                   "prop, orden) select ?, id_con, id_ali, prop, orden from detalle_concentrado"),
                    {p});
        }
    }
    tx.commit();
}

// The catalogues herds are filed under (categories, activities, pens),
// the shifts, and the herds themselves: ids "1" .. herds, each of a
// category, an activity and one of that activity's pens, numbered for
// unloading in id order.
void fillHerds(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    db::Transaction tx(conn);
    Insercion act(conn, QStringLiteral("insert into actividad (id, descripcion)"), 2);
    for (int a = 1; a <= o.activities; ++a, ++n.activities) act.add({a, QStringLiteral("Actividad %1").arg(a)});
    act.flush();
    Insercion tur(conn, QStringLiteral("insert into turnos (id, descripcion)"), 2);
    const QStringList nombres = {QStringLiteral("Mañana"), QStringLiteral("Tarde"), QStringLiteral("Noche")};
    for (int t = 1; t <= o.shifts; ++t, ++n.shifts)
        tur.add({t, t <= nombres.size() ? nombres[t - 1] : QStringLiteral("Turno %1").arg(t)});
    tur.flush();
    Insercion cat(conn, QStringLiteral("insert into categorias_hacienda (id_cat, categoria, engorde_diario)"), 3);
    for (int c = 1; c <= o.categories; ++c, ++n.categories)
        cat.add({c, QStringLiteral("Categoria %1").arg(c), 0.5 + (c % 10) / 10.0});
    cat.flush();
    // Pen p belongs to activity 1 + (p - 1) % activities.
    const int actividades = std::max(1, o.activities);
    Insercion cor(conn, QStringLiteral("insert into corral (id_corral, descripcion, id_actividad)"), 3);
    for (int p = 1; p <= o.pens; ++p, ++n.pens) cor.add({p, QStringLiteral("Corral %1").arg(p), 1 + (p - 1) % actividades});
    cor.flush();
    Insercion rod(conn,
                  QStringLiteral("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, cabezas, "
                                 "produccion, actividad, corral, Prioridad, id_exp)"),
                  12);
    for (int h = 1; h <= o.herds; ++h, ++n.herdRows) {
        const int corral = o.pens > 0 ? 1 + (h - 1) % o.pens : 0;
        const int actividad = corral > 0 ? 1 + (corral - 1) % actividades : 1 + (h - 1) % actividades;
        const bool leche = h <= o.milkedHerds;
        rod.add({QString::number(h), o.categories > 0 ? 1 + (h - 1) % o.categories : 0,
                 QStringLiteral("Rodeo %1").arg(h), leche ? -1 : 0, QString::number(h), leche ? -1 : 0, 40 + h % 80, 0,
                 actividad, corral, h, QString::number(h)});
    }
    rod.flush();
    tx.commit();
}

// What hangs on the herd register: mixer operators (unless `users` made
// them), leftovers with their
// herds, and years of milkings (two a day) with a line per milked herd.
void fillHerdRegister(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    db::Transaction tx(conn);
    for (int i = 1; o.users == 0 && i <= o.operators; ++i)
        conn.execute(QStringLiteral("insert into usuario (nombre, apellido, nick, operario, defa) values (?, ?, ?, -1, 0)"),
                     {QStringLiteral("Operario"), QString::number(i), QStringLiteral("op%1").arg(i)});
    Insercion sobrantes(conn, QStringLiteral("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo)"), 2);
    for (int i = 1; i <= o.leftovers; ++i)
        for (int k = 0; k < 3 && o.herds > 0; ++k) sobrantes.add({i, QString::number(1 + (i * 3 + k) % o.herds)});
    sobrantes.flush();
    Insercion ordenies(conn, QStringLiteral("insert into Produccion_Lactea (Id, Fecha, Usuario, Turno, Total_Cabezas)"), 5);
    Insercion lineas(conn, QStringLiteral("insert into Detalle_Produccion_Lactea (Id, Rodeo, Cabezas, Litros)"), 4);
    const int herdsMilked = std::min(o.milkedHerds, o.herds);
    const QDate desde = o.lastDay.addYears(-o.milkingYears).addDays(1);
    // Lines name their milking: the milkings are stored first.
    qint64 id = 0;
    for (QDate d = desde; d <= o.lastDay; d = d.addDays(1))
        for (int t = 0; t < 2; ++t) {
            ordenies.add({++id, QDateTime(d, QTime()), QStringLiteral("Operario 1"),
                          t ? QStringLiteral("Tarde") : QStringLiteral("Mañana"), herdsMilked * 80});
            ++n.milkings;
        }
    ordenies.flush();
    id = 0;
    for (QDate d = desde; d <= o.lastDay; d = d.addDays(1))
        for (int t = 0; t < 2; ++t) {
            ++id;
            for (int h = 1; h <= herdsMilked; ++h) {
                lineas.add({id, QString::number(h), 60 + (h + d.day()) % 40, 1500 + h});
                ++n.milkingLines;
            }
        }
    lineas.flush();
    tx.commit();
}

void fillCloudExchange(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillFeedingTimes(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillStockMovements(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillAuditReadings(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillProfiles(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillReports(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillOperatorScores(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillViewerReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillViewerGroupedReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
void fillViewerUnloadsReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n);
// The listed programme's extras: leftover feeds (ids from 3001, each
// produced by three herds) loaded on every planned trip, and the mixer
// operators of each planned trip.
void fillPlannedProgramme(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    const int trips = o.recipes > 0 ? o.plannedTrips : 0;
    if (trips == 0 || (o.leftoversPerPlannedTrip <= 0 && o.operatorsPerPlannedTrip <= 0)) return;
    db::Transaction tx(conn);
    if (o.leftoversPerPlannedTrip > 0 && o.leftovers > 0) {
        Insercion ali(conn,
                      QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo)"),
                      10);
        for (int i = 0; i < o.leftovers; ++i, ++n.leftoverFeeds)
            ali.add({3001 + i, QStringLiteral("Sobrante %1").arg(i + 1), 0.5, 0, 0, 0, -1, 10, 0, 0});
        ali.flush();
        Insercion productores(conn, QStringLiteral("insert into sobrantes_x_rodeos (id_sobrante, id_rodeo)"), 2);
        for (int i = 0; i < o.leftovers; ++i)
            for (int k = 0; k < 3 && o.herds > 0; ++k)
                productores.add({3001 + i, QString::number(1 + (i * 3 + k) % o.herds)});
        productores.flush();
        Insercion sobrantes(conn, QStringLiteral("insert into viajes_sobrantes (id_viaje, id_sobrante, porc)"), 3);
        const int porViaje = std::min(o.leftoversPerPlannedTrip, o.leftovers);
        for (int t = 0; t < trips; ++t)
            for (int k = 0; k < porViaje; ++k, ++n.plannedLeftovers)
                sobrantes.add({t + 1, 3001 + (t + k) % o.leftovers, 2.0 + k});
        sobrantes.flush();
    }
    if (o.operatorsPerPlannedTrip > 0) {
        std::vector<qint64> operarios;
        auto rs = conn.open(QStringLiteral("select id from usuario where operario <> 0 order by id"));
        for (; !rs->eof(); rs->moveNext()) operarios.push_back(rs->value(0).toLongLong());
        const int porViaje = std::min(o.operatorsPerPlannedTrip, int(operarios.size()));
        Insercion filas(conn, QStringLiteral("insert into viajes_operarios (id_viaje, ID_OPE)"), 2);
        for (int t = 0; t < trips; ++t)
            for (int k = 0; k < porViaje; ++k, ++n.plannedOperators)
                filas.add({t + 1, operarios[size_t(t * porViaje + k) % operarios.size()]});
        filas.flush();
    }
    tx.commit();
}

}  // namespace

CompanyDataCounts fillCompanyData(db::Connection& conn, const CompanyDataOptions& o) {
    std::mt19937 rnd(o.seed);
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rnd); };
    CompanyDataCounts n;
    const QDate primero = o.lastDay.addYears(-o.years).addDays(1);

    std::vector<qint64> alimentos, concentrados, mezclas;
    {
        db::Transaction tx(conn);
        Insercion ali(conn,
                      QStringLiteral("insert into alimentos (id, descripcion, ms, alimento, concentrado, mezcla, "
                                     "sobrante, rigurosidad, Total, inactivo)"),
                      10);
        for (int i = 0; i < o.feeds; ++i) {
            const qint64 id = 2 + i;
            alimentos.push_back(id);
            ali.add({id, QStringLiteral("Alimento %1").arg(id), 0.3 + (i % 60) / 100.0, -1, 0, 0, 0, 10, 0, 0});
        }
        for (int i = 0; i < o.concentrates; ++i) {
            const qint64 id = 1001 + i;
            concentrados.push_back(id);
            ali.add({id, QStringLiteral("Concentrado %1").arg(i + 1), 0.88, 0, -1, 0, 0, 10, 0, 0});
        }
        for (int i = 0; i < o.mixes; ++i) {
            const qint64 id = 2001 + i;
            mezclas.push_back(id);
            ali.add({id, QStringLiteral("Mezcla %1").arg(i + 1), 0.6, 0, -1, -1, 0, 10, 0, 0});
        }
        ali.flush();
        tx.commit();
    }
    n.feeds = qint64(alimentos.size() + concentrados.size() + mezclas.size());
    if (!alimentos.empty()) {
        fillPricesAndCompositions(conn, o, alimentos, concentrados, n);
        fillRecipes(conn, o, alimentos, concentrados, n);
    }
    fillHerds(conn, o, n);

    // Trips: a day's trips, the first of them making a mix.
    {
        db::Transaction tx(conn);
        Insercion viajes(conn,
                         QStringLiteral("insert into lectura_viajes (id, turno, id_receta, des_receta, fecha, cab_tot, "
                                        "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres)"),
                         11);
        Insercion cargas(conn,
                         QStringLiteral("insert into lectura_carga (id_viaje, id_alim, Descripcion, Porcentaje, Kg_Sug, "
                                        "Kg_Real, Hora, Operario, id_tablet, nom_tablet, Kg_Prescriptos, estado)"),
                         12);
        Insercion descargas(conn,
                            QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                           "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Operario, id_tablet, "
                                           "nom_tablet, Kg_Prescriptos, estado, gps)"),
                            16);
        auto operario = [&](int k) { return o.users > 0 && o.operators > 0 ? 1 + k % o.operators : 1; };
        // The day's prescription and its copies, when asked for.
        const bool conPrescripciones = o.prescriptionsPerDay > 0;
        Insercion prescripciones(conn, QStringLiteral("insert into prescripcion (id, fecha, hora, precio_leche)"), 4);
        Insercion presViajes(conn,
                             QStringLiteral("insert into prescripcion_viajes (id_prescripcion, id_viaje, descripcion, "
                                            "fecha, hora, turno, receta, escenario, id_escenario, kilos, ms_receta)"),
                             11);
        Insercion presAlimentos(conn,
                                QStringLiteral("insert into prescripcion_detalle_alimentos (id_prescripcion, id_viaje, "
                                               "id_alimento, Alimento, porcentaje, kilos)"),
                                6);
        Insercion presDescargas(conn,
                                QStringLiteral("insert into prescripcion_descarga (id_prescripcion, id_viaje, id_corral, "
                                               "nom_corral, porc, kilos)"),
                                6);
        Insercion presRodeos(conn,
                             QStringLiteral("insert into Prescripcion_Rodeos (Id_Prescripcion, Id, Id_Cat, Descripcion, "
                                            "produce, consumo, entrega, cabezas, produccion, actividad, corral)"),
                             11);
        // The copies name their prescription: the prescriptions go first.
        if (conPrescripciones) {
            qint64 id = 0;
            for (QDate d = primero; d <= o.lastDay; d = d.addDays(1)) {
                prescripciones.add({++id, QDateTime(d.addDays(-1), QTime(0, 0)), QTime(18, 0), 0.3});
                ++n.prescriptions;
            }
            prescripciones.flush();
            for (qint64 p = 1; p <= id; ++p)
                for (int h = 1; h <= o.snapshotHerds; ++h) {
                    presRodeos.add({p, QString::number(h), 1, QStringLiteral("Rodeo %1").arg(h), 0, QString(), 0,
                                    100 + h, 0, 1, h});
                    ++n.herdSnapshots;
                }
            presRodeos.flush();
        }
        qint64 idPrescripcion = 0;
        qint64 idViaje = 0;
        for (QDate d = primero; d <= o.lastDay; d = d.addDays(1)) {
            if (conPrescripciones) ++idPrescripcion;
            for (int t = 0; t < o.tripsPerDay; ++t) {
                ++idViaje;
                const bool haceMezcla = t == 0 && !mezclas.empty();
                const qint64 receta = haceMezcla ? mezclas[size_t(entre(0, int(mezclas.size()) - 1))] : 100 + t;
                const QDateTime fecha(d, QTime(5 + t, entre(0, 59)));
                double total = 0;
                for (int k = 0; k < o.loadsPerTrip; ++k) {
                    qint64 alim;
                    const int r = entre(0, 99);
                    if (!haceMezcla && r < 8 && !mezclas.empty())
                        alim = mezclas[size_t(entre(0, int(mezclas.size()) - 1))];
                    else if (r < 20 && !concentrados.empty())
                        alim = concentrados[size_t(entre(0, int(concentrados.size()) - 1))];
                    else
                        alim = alimentos[size_t(entre(0, int(alimentos.size()) - 1))];
                    const double kg = entre(50, 1500);
                    total += kg;
                    cargas.add({idViaje, alim, QStringLiteral("Alimento"), QVariant(), kg, kg + entre(-20, 20),
                                QTime(5 + t, k), operario(t), QStringLiteral("T1"), QStringLiteral("Tablet"), kg,
                                QStringLiteral("M")});
                    ++n.loads;
                    if (conPrescripciones) {
                        presAlimentos.add({idPrescripcion, t + 1, alim, QStringLiteral("Alimento"), 10.0, kg});
                        ++n.prescribedFeedLines;
                    }
                }
                for (int k = 0; k < o.unloadsPerTrip; ++k) {
                    const double kg = total / o.unloadsPerTrip;
                    descargas.add({idViaje,
                                   o.spreadUnloads ? 1 + (idViaje * o.unloadsPerTrip + k) % std::max(1, o.herds)
                                                   : 1 + (t * 7 + k) % 60,
                                   QStringLiteral("Rodeo"), 100, 1, 1,
                                   1 + k, kg, kg, QTime(6 + t, k), operario(t), QStringLiteral("T1"),
                                   QStringLiteral("Tablet"), kg, QStringLiteral("M"),
                                   o.unloadGps ? QVariant(QStringLiteral("-33.%1,-60.%2").arg(entre(100000, 999999))
                                                              .arg(entre(100000, 999999)))
                                               : QVariant()});
                    ++n.unloads;
                }
                if (conPrescripciones) {
                    presViajes.add({idPrescripcion, t + 1, QStringLiteral("Receta %1").arg(receta), QDateTime(d, QTime(0, 0)),
                                    fecha, QStringLiteral("1"), QString::number(receta), QStringLiteral("Escenario 1"),
                                    1, total, 100.0});
                    ++n.prescribedTrips;
                    for (int k = 0; k < o.prescribedUnloadsPerTrip; ++k) {
                        presDescargas.add({idPrescripcion, t + 1, QString::number(1 + (t * 7 + k) % 60),
                                           QStringLiteral("Rodeo"), 100.0 / o.prescribedUnloadsPerTrip,
                                           total / o.prescribedUnloadsPerTrip});
                        ++n.prescribedUnloads;
                    }
                }
                if (conPrescripciones)
                    viajes.add({idViaje, haceMezcla ? 99 : 1 + t % 3, receta, QStringLiteral("Receta %1").arg(receta),
                                fecha, 120, total, total, t + 1, idPrescripcion, total});
                else
                    viajes.add({idViaje, haceMezcla ? 99 : 1 + t % 3, receta, QStringLiteral("Receta %1").arg(receta),
                                fecha, 120, total, total, idViaje, 1, QVariant()});
                ++n.trips;
            }
        }
        viajes.flush();
        cargas.flush();
        descargas.flush();
        presViajes.flush();
        presAlimentos.flush();
        presDescargas.flush();
        // Readings deleted one by one (duplicates removed by hand), spread
        // over the years; their load and unload lines stay.
        for (int k = 0; k < o.deletedTrips; ++k) {
            const qint64 id = 1 + (qint64(k) * idViaje) / o.deletedTrips;
            n.deletedTrips += conn.execute(QStringLiteral("delete from lectura_viajes where id = ?"), {id});
        }
        tx.commit();
    }

    fillDownloadData(conn, o, alimentos, concentrados, mezclas, n);

    // Automatic-trip templates behind by some days, unloading at herds with
    // their head counts (the herds are added when there are none).
    if (o.automaticTemplates > 0 && !alimentos.empty()) {
        db::Transaction tx(conn);
        const int herds = std::max(1, o.herds);
        if (conn.scalar(QStringLiteral("select count(*) from rodeos")).toInt() == 0) {
            Insercion rodeos(conn,
                             QStringLiteral("insert into rodeos (id, id_cat, descripcion, produce, consumo, entrega, "
                                            "cabezas, produccion, actividad, corral, Prioridad)"),
                             11);
            for (int h = 1; h <= herds; ++h)
                rodeos.add({QString::number(h), 1, QStringLiteral("Rodeo %1").arg(h), 0, QString(), 0, 50 + h % 100, 0,
                            1, h % 1000, h});
            rodeos.flush();
        }
        for (int i = 0; i < o.automaticTemplates; ++i) {
            conn.execute(QStringLiteral("insert into Viajes_Automaticos (turno, id_receta, des_receta, fecha, cab_tot, "
                                        "kg_tot_sug, kg_tot_real, id_prg, id_pres, Kg_Tot_Pres, Actualizado) "
                                        "values (0, ?, ?, ?, 0, 0, 0, ?, ?, 0, ?)"),
                         {100 + i, QStringLiteral("Receta %1").arg(100 + i), QDateTime(o.lastDay.addDays(-60), QTime(0, 0)),
                          i + 1, 1, QDateTime(o.lastDay.addDays(-o.templateDaysBehind), QTime(0, 0))});
            const qint64 id = conn.lastInsertId();
            for (int k = 0; k < o.templateUnloads; ++k)
                conn.execute(QStringLiteral("insert into Descargas_Automaticos (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                            "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Kg_Prescriptos) "
                                            "values (?, ?, 'Rodeo', 0, 1, 1, 1, ?, 0, ?, 0)"),
                             {id, 1 + (i * o.templateUnloads + k) % herds, 8.5 + k % 3, QTime(6, 0)});
            for (int k = 0; k < o.loadsPerTrip; ++k)
                conn.execute(QStringLiteral("insert into Cargas_Automaticos (id_viaje, id_alim, Descripcion, Porcentaje, "
                                            "Kg_Sug, Kg_Real, Hora, Kg_Prescriptos) values (?, ?, 'Alimento', ?, 0, 0, ?, 0)"),
                             {id, alimentos[size_t(k) % alimentos.size()], 100.0 / o.loadsPerTrip, QTime(6, 0)});
            ++n.templates;
        }
        tx.commit();
    }

    // Corrections of reading lines, on the trip's day or a few days later.
    // Lines get their id_mod in the order they were written: load k is
    // line k of trip (k - 1) / loadsPerTrip + 1.
    if (o.corrections > 0 && n.loads + n.unloads > 0) {
        db::Transaction tx(conn);
        Insercion hist(conn,
                       QStringLiteral("insert into historial_modificaciones (Tabla, Id_Tabla, fecha, usuario, "
                                      "descripcion, val_ant, val_act, hora)"),
                       8);
        const QStringList usuarios = {QStringLiteral("Perez, Juan"), QStringLiteral("Gomez, Ana"),
                                      QStringLiteral("Diaz, Pedro"), QStringLiteral("Ruiz, Marta")};
        std::set<std::pair<bool, qint64>> corregidas;
        int masCorrecciones = 0;
        while (n.corrections < o.corrections) {
            const bool carga = n.unloads == 0 || entre(0, 99) < 70;
            const qint64 linea = carga ? entre(1, int(n.loads)) : entre(1, int(n.unloads));
            if (!corregidas.insert({carga, linea}).second) continue;
            const int porViaje = carga ? o.loadsPerTrip : o.unloadsPerTrip;
            const QDate dia = primero.addDays((linea - 1) / porViaje / o.tripsPerDay);
            const int veces = int(qMin<qint64>(entre(1, 3), o.corrections - n.corrections));
            int valor = entre(50, 1500);
            for (int v = 0; v < veces; ++v) {
                const int nuevo = valor + entre(-40, 40);
                hist.add({carga ? QStringLiteral("lectura_carga") : QStringLiteral("lectura_descarga"), linea,
                          dia.addDays(entre(0, 2)), usuarios[entre(0, int(usuarios.size()) - 1)],
                          carga ? QStringLiteral("modificacion de kilos reales")
                                : (entre(0, 1) ? QStringLiteral("modificacion de Kg Reales")
                                               : QStringLiteral("modificacion de Cabezas")),
                          QString::number(valor), QString::number(nuevo),
                          QTime(6 + entre(0, 12), entre(0, 59), entre(0, 59)).toString(QStringLiteral("HH:mm:ss"))});
                valor = nuevo;
                ++n.corrections;
            }
            if (carga && veces > masCorrecciones) {
                masCorrecciones = veces;
                n.mostCorrectedLoad = linea;
            }
        }
        hist.flush();
        tx.commit();
    }

    // Purchases through the years, then the open lots of every plain feed.
    {
        db::Transaction tx(conn);
        const QString cabecera = QStringLiteral(
            "insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, Produccion, "
            "Recuento, TotKg, TotPre) values (?, ?, ?, -1, 0, -1, 0, 0, '', '')");
        Insercion lineas(conn,
                         QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                        "Total, Nombre)"),
                         6);
        std::vector<qint64> todos = alimentos;
        todos.insert(todos.end(), concentrados.begin(), concentrados.end());
        int numero = 0;
        for (QDate d = primero; d <= o.lastDay; d = d.addDays(7)) {
            for (int c = 0; c < o.purchasesPerWeek; ++c) {
                conn.execute(cabecera, {QStringLiteral("Compra"),
                                        QStringLiteral("0001-%1").arg(++numero, 8, 10, QLatin1Char('0')),
                                        QDateTime(d.addDays(c), QTime(10, 0))});
                const qint64 id = conn.lastInsertId();
                ++n.vouchers;
                for (int k = 0; k < 10; ++k) {
                    const qint64 alim = todos[size_t(entre(0, int(todos.size()) - 1))];
                    const double kg = entre(100, 400) * 100.0, precio = entre(50, 900) / 100.0;
                    lineas.add({id, alim, kg, precio, kg * precio, QStringLiteral("Alimento")});
                    ++n.voucherLines;
                }
            }
        }
        lineas.flush();
        // Open lots as a purchase save leaves them, kept at the feed's
        // current balance by the last FIFO pass.
        const auto saldos = stock::Comprobar_Stock_Todos(conn);
        Insercion lotes(conn,
                        QStringLiteral("insert into stock_compra (id_compra, id_alim, fecha_compra, STK_FECHA, "
                                       "STOCK_COMPRA, restante, precio_uni)"),
                        7);
        for (qint64 alim : alimentos) {
            const double saldo = saldos.at(alim).saldo;
            for (int k = 0; k < o.lotsPerFeed; ++k) {
                lotes.add({numero, alim, o.lastDay.addDays(-30 + k), saldo, 5000.0, 2000.0 * (k + 1),
                           entre(50, 900) / 100.0});
                ++n.lots;
            }
        }
        lotes.flush();
        tx.commit();
    }
    fillHerdRegister(conn, o, n);
    fillCloudExchange(conn, o, n);
    fillPlannedProgramme(conn, o, n);
    fillFeedingTimes(conn, o, n);
    fillStockMovements(conn, o, n);
    fillAuditReadings(conn, o, n);
    fillProfiles(conn, o, n);
    fillReports(conn, o, n);
    fillOperatorScores(conn, o, n);
    fillViewerReport(conn, o, n);
    fillViewerGroupedReport(conn, o, n);
    fillViewerUnloadsReport(conn, o, n);
    return n;
}

std::unique_ptr<CompanyDataFile> makeCompanyDataFile(const CompanyDataOptions& options,
                                                     const std::function<void(db::Connection&)>& prepare) {
    shell::installCompanyCatalog();
    auto f = std::make_unique<CompanyDataFile>();
    f->path = f->dir.filePath(QStringLiteral("empresa.mdb"));
    schema::buildBlankDatabase(f->path, schema::companyCatalog());
    f->conn = db::openSqlite(f->path);
    if (prepare) prepare(*f->conn);
    f->counts = fillCompanyData(*f->conn, options);
    return f;
}

std::shared_ptr<db::Connection> makeMySqlCompanyData(const CompanyDataOptions& options) {
    return makeMySqlCompanyDataWithParams(options).conn;
}

MySqlCompany makeMySqlCompanyDataWithParams(const CompanyDataOptions& options) {
    return makeMySqlCompany(true, [&options](db::Connection& c) {
        shell::installCompanyCatalog();
        schema::buildCompanySchema(c, schema::companyCatalog());
        fillCompanyData(c, options);
    });
}

namespace {

// What the cloud exchanges start from: the milkings already sent (their
// cloud ids are their own ids) and the mixer register.
void fillCloudExchange(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    db::Transaction tx(conn);
    if (o.milkingsSynced)
        conn.execute(QStringLiteral("update Produccion_Lactea set Actualizado = -1, Proceso = 'DESCARGADO', "
                                    "Id_Remoto = Id"));
    Insercion mixers(conn, QStringLiteral("insert into mixers (dir_caja, nombre, calibracion, peso_con, tara)"), 5);
    for (int i = 1; i <= o.mixers; ++i, ++n.mixers)
        mixers.add({QStringLiteral("00:1A:7D:DA:71:%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Mixer %1").arg(i),
                    QStringLiteral("1.0%1").arg(i), QStringLiteral("500"), QString::number(7000 + 100 * i)});
    mixers.flush();
    tx.commit();
}

}  // namespace

namespace {

// Unloads of the feeding-times window: every herd fed 2 or 3 times a day,
// early, at midday and late, a few minutes either way, each unload on one
// of the day's trip readings.
void fillFeedingTimes(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (o.feedingHerds <= 0) return;
    std::mt19937 rnd(o.seed + 18);
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rnd); };
    QMap<QDate, std::vector<qint64>> viajesDelDia;
    {
        auto rs = conn.open(QStringLiteral("select id, fecha from lectura_viajes where id > 0"));
        for (; !rs->eof(); rs->moveNext()) {
            const QVariant f = rs->value(1);
            const QDate d = f.typeId() == QMetaType::QDateTime ? f.toDateTime().date() : f.toDate();
            viajesDelDia[d].push_back(rs->value(0).toLongLong());
        }
    }
    db::Transaction tx(conn);
    Insercion descargas(conn,
                        QStringLiteral("insert into lectura_descarga (id_viaje, id_rodeo, Descripcion, Cabezas, "
                                       "Categoria, Actividad, Corral, Kg_Sug, Kg_Real, Hora, Operario, Kg_Prescriptos)"),
                        12);
    for (auto it = viajesDelDia.cbegin(); it != viajesDelDia.cend(); ++it) {
        const std::vector<qint64>& viajes = it.value();
        for (int h = 1; h <= o.feedingHerds; ++h) {
            const int veces = entre(2, 3);
            for (int k = 0; k < veces; ++k) {
                const int base = veces == 2 ? (k == 0 ? 7 * 60 : 16 * 60) : (6 + 6 * k) * 60;
                const int minuto = std::clamp(base + entre(-90, 90), 0, 24 * 60 - 1);
                const double kg = entre(300, 900);
                descargas.add({viajes[size_t(entre(0, int(viajes.size()) - 1))], h, QStringLiteral("Rodeo %1").arg(h),
                               100, 1, 1, 1 + h % 60, kg, kg, QTime(minuto / 60, minuto % 60), 1, kg});
                ++n.unloads;
            }
        }
    }
    descargas.flush();
    tx.commit();
}

}  // namespace

}  // namespace pellavo::bench

namespace pellavo::bench {

namespace {

// Each week a recount in, a recount out (one number sequence) and a
// production of concentrates and mixes, 10 lines each, besides the purchases.
void fillStockMovements(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (!o.weeklyStockMovements) return;
    std::mt19937 rnd(o.seed + 19);
    auto entre = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rnd); };
    const QDate primero = o.lastDay.addYears(-o.years).addDays(1);
    db::Transaction tx(conn);
    const QString cabecera = QStringLiteral(
        "insert into Movimientos_Stock (Descripcion, N_Operacion, Fecha, Ingreso, Egreso, Compra, Produccion, "
        "Recuento, TotKg, TotPre) values (?, ?, ?, ?, ?, 0, ?, ?, '', '')");
    Insercion lineas(conn,
                     QStringLiteral("insert into detalle_Movimiento_Stock (id, Id_Alim, Cantidad, Precio_Uni, "
                                    "Total, Nombre)"),
                     6);
    int recuento = 0, produccion = 0;
    for (QDate d = primero; d <= o.lastDay; d = d.addDays(7)) {
        struct Clase {
            const char* desc;
            int ingreso, egreso, produccion, recuento;
        };
        for (const Clase& c : {Clase{"Recuento", -1, 0, 0, -1}, Clase{"Merma", 0, -1, 0, -1},
                               Clase{"Produccion", -1, 0, -1, 0}}) {
            const int numero = c.produccion ? ++produccion : ++recuento;
            conn.execute(cabecera, {QString::fromLatin1(c.desc), QStringLiteral("%1").arg(numero, 8, 10, QLatin1Char('0')),
                                    QDateTime(d.addDays(3), QTime(11, 0)), c.ingreso, c.egreso, c.produccion,
                                    c.recuento});
            const qint64 id = conn.lastInsertId();
            ++n.vouchers;
            for (int k = 0; k < 10; ++k) {
                qint64 alim;
                if (c.produccion && o.concentrates > 0 && k % 2 == 0) alim = 1001 + entre(0, o.concentrates - 1);
                else if (c.produccion && o.mixes > 0) alim = 2001 + entre(0, o.mixes - 1);
                else alim = 2 + entre(0, std::max(0, o.feeds - 1));
                const double kg = entre(1, 300) * 10.0, precio = entre(50, 900) / 100.0;
                lineas.add({id, alim, kg, precio, kg * precio, QStringLiteral("Alimento")});
                ++n.voucherLines;
            }
        }
    }
    lineas.flush();
    tx.commit();
}

// The readings as the audit meets them: trip days without a time, unloads
// naming their herd with its category, activity and pen, and every state
// code among the load and unload lines.
void fillAuditReadings(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (!o.auditReadings) return;
    db::Transaction tx(conn);
    if (conn.engine() == db::Engine::Sqlite)
        conn.execute(QStringLiteral("update lectura_viajes set fecha = substr(fecha, 1, 10) where length(fecha) > 10"));
    else
        conn.execute(QStringLiteral("update lectura_viajes set fecha = date(fecha)"));
    struct Rodeo {
        qint64 id;
        QVariant nombre, categoria, actividad, corral;
    };
    std::vector<Rodeo> rodeos;
    auto rs = conn.open(QStringLiteral("select id, descripcion, id_cat, actividad, corral from rodeos"));
    for (; !rs->eof(); rs->moveNext()) {
        bool ok = false;
        const qint64 id = rs->value(0).toString().toLongLong(&ok);
        if (ok) rodeos.push_back({id, rs->value(1), rs->value(2), rs->value(3), rs->value(4)});
    }
    for (const Rodeo& r : rodeos)
        n.auditUnloads += conn.execute(QStringLiteral("update lectura_descarga set Descripcion = ?, Categoria = ?, "
                                                      "Actividad = ?, Corral = ? where id_rodeo = ?"),
                                       {r.nombre, r.categoria, r.actividad, r.corral, r.id});
    const QString estados = QStringLiteral(
        "set estado = case (id_mod % 12) when 1 then 'S' when 2 then 'I' when 3 then 'X' when 4 then 'E' "
        "when 5 then 'L' when 6 then '' when 7 then 'modif' else 'M' end");
    conn.execute(QStringLiteral("update lectura_carga ") + estados);
    conn.execute(QStringLiteral("update lectura_descarga ") + estados);
    tx.commit();
}

}  // namespace

}  // namespace pellavo::bench

namespace pellavo::bench {

namespace {

// Profiles 2 .. profiles + 1, each restricting a run of the menu's entries
// (entry number, 0) and sub-entries (holding entry, sub-entry id), starting
// one place further on for each profile; the users take the profiles in turn.
void fillProfiles(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (o.profiles <= 0) return;
    std::vector<std::pair<qint64, qint64>> menu;
    {
        auto rs = conn.open(QStringLiteral("select clave from detalle_menue where submenu = 0 and nombre <> '-' "
                                           "order by clave"));
        for (; !rs->eof(); rs->moveNext()) menu.emplace_back(rs->value(0).toLongLong(), 0);
        rs = conn.open(QStringLiteral("select clave, id_submenu from submenu order by id_submenu"));
        for (; !rs->eof(); rs->moveNext()) menu.emplace_back(rs->value(0).toLongLong(), rs->value(1).toLongLong());
    }
    db::Transaction tx(conn);
    Insercion perfiles(conn, QStringLiteral("insert into Tipo_De_Usuario (id_tipo_usuario, nombre_tipo)"), 2);
    Insercion detalle(conn, QStringLiteral("insert into DetallePerfil (Id_Tipo_Usuario, id_Detalle_menu, id_sub)"), 3);
    const int porPerfil = std::min<int>(o.restrictionsPerProfile, int(menu.size()));
    for (int p = 0; p < o.profiles; ++p, ++n.profiles) {
        perfiles.add({p + 2, QStringLiteral("Perfil %1").arg(p + 2)});
        for (int k = 0; k < porPerfil; ++k, ++n.restrictions) {
            const auto& [entrada, sub] = menu[size_t(p + k) % menu.size()];
            detalle.add({p + 2, entrada, sub});
        }
    }
    perfiles.flush();
    detalle.flush();
    if (o.users > 0)
        conn.execute(QStringLiteral("update usuario set Id_Tipo_Usuario = 1 + id % ? where id between 1 and ?"),
                     {o.profiles + 1, o.users});
    tx.commit();
}

}  // namespace

CompanyDataOptions usersAndProfiles() {
    CompanyDataOptions o;
    o.years = 1;
    o.tripsPerDay = 2;
    o.corrections = 0;
    o.historyVersions = 500;
    o.milkingYears = 0;
    o.users = 200;
    o.operators = 60;
    o.plannedTrips = 500;
    o.operatorsPerPlannedTrip = 2;
    o.profiles = 20;
    o.restrictionsPerProfile = 40;
    return o;
}

}  // namespace pellavo::bench

namespace pellavo::bench {

namespace {

// The report definitions: o.reports top-level reports, each with
// o.childReportsPerReport children; every report has three options of ten
// filters whose SQL groups the loads by feed (and month), a drill-down
// SQL, a chart (X and two Y columns), grouping and totals rows.
void fillReports(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (o.reports <= 0) return;
    QStringList cols = {QStringLiteral("id"), QStringLiteral("Opcion"), QStringLiteral("Nombre"),
                        QStringLiteral("SQLdb")};
    for (int f = 1; f <= 10; ++f) {
        const QString k = QString::number(f);
        cols << QStringLiteral("Filtro") + k << QStringLiteral("Tipo") + k << QStringLiteral("reemplazo") + k
             << QStringLiteral("SQL") + k;
    }
    cols << QStringLiteral("subSqlDb");
    const QStringList sqls = {
        QStringLiteral("select c.Descripcion as Alimento, sum(c.Kg_Real) as 'Kilos', count(*) as '^Cargas'\r\n"
                       "from lectura_carga c inner join lectura_viajes v on v.id = c.id_viaje\r\n"
                       "where v.fecha >= #01/01/2020# and v.fecha <= #12/31/2024# and c.Descripcion like '%'\r\n"
                       "group by c.Descripcion"),
        QStringLiteral("select c.Descripcion as Alimento, month(v.fecha) as Mes, sum(c.Kg_Real) as 'Kilos', "
                       "avg(c.Kg_Real) as '~Promedio'\r\nfrom lectura_carga c inner join lectura_viajes v on "
                       "v.id = c.id_viaje\r\nwhere v.fecha >= #01/01/2020# and v.fecha <= #12/31/2024#\r\n"
                       "group by c.Descripcion, month(v.fecha)"),
        QStringLiteral("select v.des_receta as Receta, sum(c.Kg_Real) as 'Kilos'\r\nfrom lectura_carga c "
                       "inner join lectura_viajes v on v.id = c.id_viaje\r\nwhere v.fecha >= #01/01/2024#\r\n"
                       "group by v.des_receta")};
    const QList<QStringList> columnas = {{"Alimento", "Kilos'", "^Cargas"},
                                         {"Alimento", "Mes", "Kilos'", "~Promedio"},
                                         {"Receta", "Kilos'"}};
    db::Transaction tx(conn);
    // One row at a time: a report is stored before its detail rows are.
    Insercion reportes(conn, QStringLiteral("insert into reportes (Id, Nombre, Icono, Hijo)"), 4, 1);
    Insercion opciones(conn, QStringLiteral("insert into detalle_reporte (") + cols.join(u',') + u')', 45, 50);
    Insercion grafico(conn, QStringLiteral("insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo)"),
                      5);
    Insercion agrupa(conn, QStringLiteral("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion)"), 4);
    Insercion totaliza(conn,
                       QStringLiteral("insert into detalle_reporte_totaliza (Id, Opcion, Id_Campo, campo, operacion)"),
                       5);
    qint64 id = conn.scalar(QStringLiteral("select max(Id) from reportes")).toLongLong();
    auto reporte = [&](const QVariant& hijo) {
        ++id;
        ++n.reports;
        reportes.add({id, QStringLiteral("Reporte %1").arg(id), QString::number(1 + id % 40), hijo});
        for (int k = 0; k < 3; ++k) {
            ++n.reportOptions;
            db::Params p = {id, QString::number(k), QStringLiteral("Opcion %1").arg(k + 1), sqls[k]};
            for (int f = 1; f <= 10; ++f)
                p << QStringLiteral("Filtro %1").arg(f) << (f % 3 == 0 ? "Fecha" : f % 3 == 1 ? "Texto" : "Numerico")
                  << QStringLiteral("#01/01/2020#") << QStringLiteral("select distinct descripcion from alimentos");
            p << QStringLiteral("select * from lectura_carga where id_viaje = 1");
            opciones.add(p);
            const QStringList& c = columnas[k];
            grafico.add({id, k, QStringLiteral("Barras"), QStringLiteral("X"), c[0]});
            for (int i = 1; i < c.size() && i < 3; ++i) grafico.add({id, k, QStringLiteral("Barras"), QStringLiteral("Y"), c[i]});
            for (int i = 0; i < c.size(); ++i) {
                agrupa.add({id, k, c[i], i == 0 ? QStringLiteral("agrupa") : QStringLiteral("Suma")});
                if (c[i].contains(u'\'') || c[i].contains(u'^') || c[i].contains(u'~'))
                    totaliza.add({id, k, i, c[i], QStringLiteral("Suma")});
            }
        }
    };
    for (int r = 0; r < o.reports; ++r) {
        reporte(QVariant());
        const qint64 padre = id;
        for (int h = 0; h < o.childReportsPerReport; ++h) reporte(padre);
    }
    reportes.flush();
    opciones.flush();
    grafico.flush();
    agrupa.flush();
    totaliza.flush();
    tx.commit();
}

}  // namespace

}  // namespace pellavo::bench

namespace pellavo::bench {

namespace {

void fillOperatorScores(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts&) {
    if (!o.operatorScores) return;
    std::vector<qint64> feeds, operators;
    {
        auto rs = conn.open(QStringLiteral("select id from alimentos order by id"));
        for (; !rs->eof(); rs->moveNext()) feeds.push_back(rs->value(0).toLongLong());
        rs = conn.open(QStringLiteral("select id from usuario where operario <> 0 order by id"));
        for (; !rs->eof(); rs->moveNext()) operators.push_back(rs->value(0).toLongLong());
    }
    auto inList = [](const std::vector<qint64>& ids) {
        QStringList l;
        for (qint64 id : ids) l << QString::number(id);
        return l.join(QLatin1Char(','));
    };
    db::Transaction tx(conn);
    // Strictness 0 .. 10 and empty, by feed in turn.
    for (int r = 0; r <= 11; ++r) {
        std::vector<qint64> ids;
        for (size_t i = size_t(r); i < feeds.size(); i += 12) ids.push_back(feeds[i]);
        if (ids.empty()) continue;
        conn.execute(QStringLiteral("update alimentos set rigurosidad = ? where id in (") + inList(ids) +
                         QStringLiteral(")"),
                     {r <= 10 ? QVariant(r) : QVariant()});
    }
    // Each operator loads the feeds of their turn.
    for (size_t k = 0; k < operators.size(); ++k) {
        std::vector<qint64> ids;
        for (size_t i = k; i < feeds.size(); i += operators.size()) ids.push_back(feeds[i]);
        if (ids.empty()) continue;
        conn.execute(QStringLiteral("update lectura_carga set Operario = ? where id_alim in (") + inList(ids) +
                         QStringLiteral(")"),
                     {operators[k]});
    }
    tx.commit();
}

// The report windows' reports: the range the trips cover, as a date filter
// of the trips ("v") in the engine's own date literals.
QString rangoDeViajes(const db::Connection& conn, const CompanyDataOptions& o) {
    const bool sqlite = conn.engine() == db::Engine::Sqlite;
    const auto fecha = [&](const QDate& d) {
        return sqlite ? d.toString(QStringLiteral("'#'MM dd yyyy'#'")) : d.toString(QStringLiteral("''yyyy-MM-dd''"));
    };
    return QStringLiteral("v.fecha between ") + fecha(o.lastDay.addYears(-o.years).addDays(1)) +
           QStringLiteral(" and ") + fecha(o.lastDay);
}

// The report window's report: per day, over the whole range the trips
// cover, in the engine's own date literals.
void fillViewerReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (!o.viewerReport) return;
    const QString rango = rangoDeViajes(conn, o);
    const QString receta = QStringLiteral("v.des_receta like 'Receta 001'");
    const QString sql =
        QStringLiteral("select date(v.fecha) as Fecha, year(v.fecha) * 100 + month(v.fecha) as Mes, sum(c.Kg_Real) as "
                       "[Real'], sum(c.Kg_Sug) as [Sugerido'], sum(c.Kg_Real) - sum(c.Kg_Sug) as [Diferencia'], "
                       "avg(c.Kg_Real) as [Promedio^], sum(c.Kg_Real) as [Real-Dia^]\r\nfrom lectura_viajes v inner "
                       "join lectura_carga c on c.id_viaje = v.id\r\nwhere ") +
        rango + QStringLiteral(" and ") + receta + QStringLiteral("\r\ngroup by date(v.fecha), year(v.fecha) * 100 + month(v.fecha) order by 1");
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, '5', null)"),
                 {QStringLiteral("Consumo real y sugerido")});
    const qint64 id = conn.scalar(QStringLiteral("select max(Id) from reportes")).toLongLong();
    conn.execute(QStringLiteral("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, Filtro1, Tipo1, reemplazo1, "
                                "SQL1, Filtro2, Tipo2, reemplazo2, SQL2, subSqlDb) values (?, '0', 'Por dia', ?, "
                                "'Fecha', 'Fecha', ?, '', 'Receta', 'Texto', ?, ?, '')"),
                 {id, sql, rango, receta,
                  QStringLiteral("select distinct des_receta from lectura_viajes order by des_receta")});
    for (const auto& [eje, campo] : {std::pair{"X", "Mes"}, {"Y", "Real'"}, {"Y", "Sugerido'"}})
        conn.execute(QStringLiteral("insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo) values "
                                    "(?, 0, 'Lineas', ?, ?)"),
                     {id, QString::fromLatin1(eje), QString::fromLatin1(campo)});
    const QStringList columnas = {"Real'", "Sugerido'", "Diferencia'", "Promedio^", "Real-Dia^"};
    for (int i = 0; i < columnas.size(); ++i)
        conn.execute(QStringLiteral("insert into detalle_reporte_totaliza (Id, Opcion, Id_Campo, campo, operacion) "
                                    "values (?, 0, ?, ?, ?)"),
                     {id, i + 2, columnas[i], i == 2 ? QStringLiteral("(2)-(3)") : QString()});
    tx.commit();
    ++n.reports;
    ++n.reportOptions;
}

// The report window's second report over the whole range the trips cover:
// merged by its grouping entries, and with a drill-down to the loads.
void fillViewerGroupedReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (!o.viewerGroupedReport) return;
    const QString rango = rangoDeViajes(conn, o);
    const QString desde = QStringLiteral("\r\nfrom lectura_viajes v inner join lectura_carga c on c.id_viaje = v.id\r\nwhere ");
    const QString agrupado =
        QStringLiteral("select v.des_receta as Receta, c.Descripcion as Alimento, date(v.fecha) as Fecha, "
                       "sum(c.Kg_Real) as [Real'], sum(c.Kg_Sug) as [Sugerido'], avg(c.Kg_Real) as [Promedio^]") +
        desde + rango + QStringLiteral("\r\ngroup by v.des_receta, c.Descripcion, date(v.fecha) order by 1, 2, 3");
    const QString conCargas =
        QStringLiteral("select v.des_receta as Receta, c.Descripcion as Alimento, sum(c.Kg_Real) as [Real'], "
                       "sum(c.Kg_Sug) as [Sugerido']") +
        desde + rango + QStringLiteral("\r\ngroup by v.des_receta, c.Descripcion order by 1, 2");
    const QString cargas =
        QStringLiteral("select v.fecha as Fecha, v.id as Viaje, c.Kg_Real as Kilos, c.Kg_Sug as Sugeridos") + desde +
        QStringLiteral("v.des_receta = 'columna0' and c.Descripcion = 'columna1' and ") + rango +
        QStringLiteral(" order by v.fecha, c.id_mod");
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, '5', null)"),
                 {QStringLiteral("Kilos por receta y alimento")});
    const qint64 id = conn.scalar(QStringLiteral("select max(Id) from reportes")).toLongLong();
    const QString opcion = QStringLiteral("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, Filtro1, Tipo1, "
                                          "reemplazo1, SQL1, subSqlDb) values (?, ?, ?, ?, 'Fecha', 'Fecha', ?, '', ?)");
    conn.execute(opcion, {id, QStringLiteral("0"), QStringLiteral("Agrupado"), agrupado, rango, QString()});
    conn.execute(opcion, {id, QStringLiteral("1"), QStringLiteral("Con cargas"), conCargas, rango, cargas});
    for (const auto& [campo, operacion] : {std::pair{"Receta", "agrupa"}, {"Alimento", "agrupa"}, {"Real'", "Suma"},
                                           {"Sugerido'", "Suma"}, {"Promedio^", "Promedia"}})
        conn.execute(QStringLiteral("insert into detalle_reporte_agrupa (Id, Opcion, campo, operacion) values "
                                    "(?, 0, ?, ?)"),
                     {id, QString::fromLatin1(campo), QString::fromLatin1(operacion)});
    for (const auto& [eje, campo] : {std::pair{"X", "Receta"}, {"Y", "Real'"}})
        conn.execute(QStringLiteral("insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo) values "
                                    "(?, 0, 'Barras', ?, ?)"),
                     {id, QString::fromLatin1(eje), QString::fromLatin1(campo)});
    for (int op : {0, 1}) {
        const QStringList columnas = op == 0 ? QStringList{"Real'", "Sugerido'", "Promedio^"} : QStringList{"Real'", "Sugerido'"};
        for (int i = 0; i < columnas.size(); ++i)
            conn.execute(QStringLiteral("insert into detalle_reporte_totaliza (Id, Opcion, Id_Campo, campo, operacion) "
                                        "values (?, ?, ?, ?, '')"),
                         {id, op, i + (op == 0 ? 3 : 2), columnas[i]});
    }
    tx.commit();
    ++n.reports;
    n.reportOptions += 2;
}

// The report window's third report: every unload of the range the trips
// cover, in trip order, with its herd, recipe and day.
void fillViewerUnloadsReport(db::Connection& conn, const CompanyDataOptions& o, CompanyDataCounts& n) {
    if (!o.viewerUnloadsReport) return;
    const QString rango = rangoDeViajes(conn, o);
    const QString sql =
        QStringLiteral("select r.descripcion as Rodeo, v.des_receta as Receta, date(v.fecha) as Dia, d.Kg_Real as "
                       "[Kilos'], d.Kg_Sug as [Sugerido']\r\nfrom lectura_descarga d, lectura_viajes v, rodeos r\r\n"
                       "where v.id = d.id_viaje and r.id = d.id_rodeo and ") +
        rango + QStringLiteral("\r\norder by v.fecha, v.id, d.id_mod");
    db::Transaction tx(conn);
    conn.execute(QStringLiteral("insert into reportes (Nombre, Icono, Hijo) values (?, '5', null)"),
                 {QStringLiteral("Descargas por rodeo")});
    const qint64 id = conn.scalar(QStringLiteral("select max(Id) from reportes")).toLongLong();
    conn.execute(QStringLiteral("insert into detalle_reporte (id, Opcion, Nombre, SQLdb, Filtro1, Tipo1, reemplazo1, "
                                "SQL1, subSqlDb) values (?, '0', 'Por descarga', ?, 'Fecha', 'Fecha', ?, '', '')"),
                 {id, sql, rango});
    conn.execute(QStringLiteral("insert into detalle_reporte_grafico (Id, Opcion, Tipo_Grafico, Eje, Campo) values "
                                "(?, 0, 'Lineas', 'Y', ?)"),
                 {id, QStringLiteral("Kilos'")});
    tx.commit();
    ++n.reports;
    ++n.reportOptions;
}

}  // namespace

}  // namespace pellavo::bench
