/*
 * Moves recorded trips to another prescription. verModificarPrescripcion passes the first trip and
 * its current prescription to the viewer through the form's fields, reads the answer back from the
 * same form, and hands all the trips to Guardar_Modif. That function rewrites the links in lots
 * and then has the prescribed kilograms computed again, within one transaction. Asking and saving
 * sit in separate try blocks because a failure in the first returns false and one in the second
 * still returns true.
 */
#include "prescriptions/Relink.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/db/TabletFold.h"
#include "core/ui/Messages.h"
#include "core/ui/Modal.h"
#include "core/ui/WaitFrame.h"
#include "core/vb/VbError.h"
#include "prescriptions/FrmVerPres.h"
#include "trips/planning/ReadingCompletion.h"

namespace pellavo::prescriptions {

namespace {

const QString kAuditoria = QStringLiteral("FrmAuditoria");
constexpr int kLote = 400;  // ids bound per statement

// For 3 it gives "?, ?, ?". Zero would give an empty list and an invalid "in ()", but the lots
// passed below hold at least one id.
QString marcas(qsizetype n) {
    QString s;
    for (qsizetype i = 0; i < n; ++i) s += i ? QStringLiteral(", ?") : QStringLiteral("?");
    return s;
}

}  // namespace

// A text counts when all of it, once trimmed, is a 32-bit integer: " 15 ", "Total", "7", "15"
// gives 15 and 7.
QList<qint32> viajesDeTextos(const QStringList& texts) {
    QList<qint32> out;
    for (const QString& t : texts) {
        bool ok = false;
        const qint32 id = t.trimmed().toInt(&ok);
        if (ok && !out.contains(id)) out << id;
    }
    return out;
}

// Repeated trips are dropped first, so each is bound once. With 901 distinct trips the lots are
// 400, 400 and 101. An empty list updates no link, yet the completion at the end still runs.
void Guardar_Modif(db::Connection& conn, const QList<qint32>& trips, qint32 p) {
    QList<qint32> unicos;
    for (qint32 t : trips)
        if (!unicos.contains(t)) unicos << t;
    // The transaction surrounds all the lots, so an error in the third also undoes the first two.
    db::runTransaction(conn, [&] {
        for (qsizetype i = 0; i < unicos.size(); i += kLote) {
            const QList<qint32> lote = unicos.mid(i, kLote);
            db::Params ids;
            for (qint32 t : lote) ids << t;
            const QString en = QStringLiteral(" in (") + marcas(lote.size()) + QStringLiteral(")");
            // The trip of the same recipe, whichever way the mixer spelled
            // it (core/db/TabletFold.h).
            const QString plan = QStringLiteral(
                                     "(select min(pv.id_viaje) from prescripcion_viajes pv where pv.id_prescripcion = ? "
                                     "and ") +
                                 db::plegarAcentosSql(QStringLiteral("pv.descripcion")) + QStringLiteral(" = ") +
                                 db::plegarAcentosSql(QStringLiteral("lectura_viajes.des_receta")) +
                                 QStringLiteral(")");
            // The subquery appears twice in the statement and each copy binds the prescription,
            // which with id_pres makes the three p that must come before the ids. When no planned
            // trip has the recipe, min gives null, the comparison with 1 is not true, and id_prg
            // keeps its value. When several have it, the lowest id is taken.
            conn.execute(QStringLiteral("update lectura_viajes set id_pres = ?, kg_tot_pres = 0, id_prg = case when ") +
                             plan + QStringLiteral(" >= 1 then ") + plan +
                             QStringLiteral(" else id_prg end where id") + en,
                         db::Params{p, p, p} + ids);
            conn.execute(QStringLiteral("update lectura_carga set kg_prescriptos = 0 where id_viaje") + en, ids);
            conn.execute(QStringLiteral("update lectura_descarga set kg_prescriptos = 0 where id_viaje") + en, ids);
        }
        // It receives the connection but not the trips, so it has to follow the last lot, when the
        // new links and the zeros are all in place.
        planning::Completar_Kg_Prescriptos(conn);
    });
}

// Returns a reference to the stored function, so assigning to the result replaces how the viewer
// is shown. It must not be left empty, because calling an empty std::function throws.
std::function<void(FrmVerPres&)>& mostrarVerPres() {
    static std::function<void(FrmVerPres&)> mostrar = [](FrmVerPres& w) { ui::showModal(&w); };
    return mostrar;
}

bool verModificarPrescripcion(QWidget* owner, const QList<qint32>& trips, ui::WaitFrame* espera) {
    if (trips.isEmpty()) return false;
    db::Connection& conn = *G().Conexion_Principal;
    qint32 nueva = 0;
    try {
        // The first trip alone decides what the viewer opens on; the prescriptions of the others
        // are not looked at. If that trip no longer exists, the command ends without a message.
        auto rs = conn.open(QStringLiteral("select id_pres from lectura_viajes where id = ?"), {trips.first()},
                            db::LockType::ReadOnly);
        if (rs->eof()) return false;
        // A trip with no prescription opens the viewer on none.
        const QVariant pres = rs->value(0);
        FrmVerPres* w = FrmVerPres::instancia(owner);
        w->ID_Viaje = trips.first();
        w->Id_Prescripcion = pres.isNull() ? 0 : pres.toInt();
        // The fields must be set before this call and read after it. Whatever shows the form has
        // to return only once the user has answered.
        mostrarVerPres()(*w);
        // Any value other than 1 means no change was confirmed. Otherwise Id_Prescripcion now
        // holds the chosen prescription instead of the one passed in.
        if (w->Modificar != 1) return false;
        nueva = w->Id_Prescripcion;
    } catch (const VbError& e) {
        ui::showError(errorInProcedure(e, QStringLiteral("mnupres_Click"), kAuditoria), owner);
        return false;
    }
    try {
        if (espera) {
            espera->setCaption(QStringLiteral("Modificando prescripcion actual"));
            espera->setMaximum(100);
            espera->setValue(0);
            espera->showInFront();
        }
        Guardar_Modif(conn, trips, nueva);
        if (espera) {
            espera->setCaption(QStringLiteral("Finalizando"));
            espera->setValue(90);
        }
        // The frame goes down before the message, as it does in the error path, so that it is not
        // left up while the user reads.
        if (espera) espera->hide();
        ui::MsgBox(QStringLiteral("Proceso ejecutado correctamente"), ui::Buttons::Ok, ui::Icon::Information,
                   kProgramTitle, owner);
    } catch (const VbError& e) {
        if (espera) espera->hide();
        ui::showError(errorInProcedure(e, QStringLiteral("Guardar_Modif"), kAuditoria, InProcedureTitle::ErrorNumber,
                                       MsgIcon::Critical),
                      owner);
    }
    return true;
}

}  // namespace pellavo::prescriptions
