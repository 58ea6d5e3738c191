#include "feeds/RecipeCalc.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/ui/Messages.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::feeds {

LineaDieta lineaDieta(const db::Recordset& rs) {
    LineaDieta l;
    l.idDieta = rs.value(0).toLongLong();
    l.idAlim = rs.value(1).toLongLong();
    l.cantidad = rs.value(2);
    l.porc = rs.value(3);
    l.orden = rs.value(4);
    l.ctc = rs.value(5);
    l.ptc = rs.value(6);
    l.noModif = rs.value(7);
    return l;
}

namespace {

// A water adjustment leaves at most 0.005 kg to go, so the second pass ends;
// the bound only guards against lines that never settle.
constexpr int kMaxPasadas = 50;

void reportarCalculo(const VbError& e, const NombresCalculo& n) {
    ui::showError(errorInProcedure(e, n.procedimiento, n.pantalla, InProcedureTitle::Program, MsgIcon::None));
}

LineaDieta lineaDe(const db::Recordset& rs) {
    LineaDieta l;
    const int n = rs.fieldCount();
    auto at = [&](int i) { return i < n ? rs.value(i) : QVariant(); };
    l.idDieta = at(0).toLongLong();
    l.idAlim = at(1).toLongLong();
    l.cantidad = at(2);
    l.porc = at(3);
    l.orden = at(4);
    l.ctc = at(5);
    l.ptc = at(6);
    l.noModif = at(7);
    return l;
}

}  // namespace

double redondear(double value, const QString& pattern) { return CDbl(Format(value, pattern)); }
double redondear2(double value) { return redondear(value, QStringLiteral("#,##0.00")); }
double redondear3(double value) { return redondear(value, QStringLiteral("#,##0.000")); }
double redondear5(double value) { return redondear(value, QStringLiteral("#,##0.00000")); }

double kgTalCual(double kgMs, double fraccion) { return redondear3(Dividir(kgMs, fraccion)); }

double porcentajeMs(double kgMs, double kgTalCual) { return redondear2(Dividir(kgMs, kgTalCual) * 100); }

AjusteNominal ajusteNominal(double kgMs, double kgTalCual, double nominal) {
    AjusteNominal a;
    a.necesario = redondear5(Dividir(kgMs, nominal) * 100);
    a.diferencia = redondear5(a.necesario - kgTalCual);
    a.enObjetivo = redondear(a.diferencia, QStringLiteral("0.0")) == 0;
    return a;
}

double aguaAjustada(double agua, double diferencia) { return redondear2(agua + diferencia); }

bool errorSalteable(int number) { return number == err::Overflow || number == err::TypeMismatch; }

const NombresCalculo& nombresModulo() {
    static const NombresCalculo n{QStringLiteral("Calcular"), QStringLiteral("FrmRecetas"),
                                  QStringLiteral("FrmConcentrados")};
    return n;
}

double buscarMsEn(const MsPorAlimento& ms, qint64 id, const QString& pantalla) {
    const auto it = ms.constFind(id);
    if (it == ms.constEnd()) {
        G().MS_Alimento = 0;
    } else {
        try {
            G().MS_Alimento = redondear2(CDbl(*it));
        } catch (const VbError& e) {
            ui::showError(errorPantalla(e, QStringLiteral("Buscar_MS_A"), pantalla));
        }
    }
    return G().MS_Alimento;
}

bool calcularLineas(std::vector<LineaDieta>& lineas, const MsPorAlimento& ms, double& pct, double nominal,
                    const NombresCalculo& nombres) {
    bool cambio = false;
    // Set once the water line went to 0: the next pass only works the
    // percentage out over the lines as they now are.
    bool aguaEnCero = false;
    try {
        for (int pasada = 0; pasada < kMaxPasadas; ++pasada) {
            double kgMs = 0;
            for (const LineaDieta& l : lineas) kgMs += CDbl(l.cantidad);

            double kgTc = 0;
            for (const LineaDieta& l : lineas) {
                if (l.idAlim == kAgua) {
                    kgTc += CDbl(l.ctc);
                    continue;
                }
                const double fraccion = buscarMsEn(ms, l.idAlim, nombres.pantallaBusqueda);
                try {
                    kgTc += kgTalCual(CDbl(l.cantidad), fraccion);
                } catch (const VbError& e) {
                    if (!errorSalteable(e.number())) throw;
                }
            }

            if (kgTc > 0 && nominal > 0 && !aguaEnCero) {
                // Calcular_Nominal_Receta: an overflow ends the adjustment.
                try {
                    pct = porcentajeMs(kgMs, kgTc);
                    const AjusteNominal a = ajusteNominal(kgMs, kgTc, nominal);
                    if (a.enObjetivo) return cambio;
                    auto agua = std::find_if(lineas.begin(), lineas.end(),
                                             [](const LineaDieta& l) { return l.idAlim == kAgua; });
                    if (agua == lineas.end()) return cambio;
                    const double nuevo = aguaAjustada(CDbl(agua->ctc), a.diferencia);
                    agua->ctc = nuevo;
                    cambio = true;
                    if (nuevo < 0) {
                        // The percentage of the recipe as it is stored, not
                        // the one before the water went: the trip and herd
                        // figures divide by it, from the first load on.
                        agua->ctc = 0.0;
                        aguaEnCero = true;
                    }
                } catch (const VbError& e) {
                    if (errorSalteable(e.number())) return cambio;
                    throw;
                }
                continue;  // Calcular again on the adjusted recipe
            }
            try {
                pct = porcentajeMs(kgMs, kgTc);
            } catch (const VbError& e) {
                if (!errorSalteable(e.number())) throw;
            }
            return cambio;
        }
    } catch (const VbError& e) {
        reportarCalculo(e, nombres);
    }
    return cambio;
}

MsPorAlimento leerMsAlimentos(db::Connection& conn) {
    MsPorAlimento ms;
    auto rs = conn.open(QStringLiteral("select id, ms from alimentos"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext()) ms.insert(rs->value(0).toLongLong(), rs->value(1));
    return ms;
}

void calcularReceta(db::Connection& conn, qint64 idDieta, double& pct, double nominal, const NombresCalculo& nombres) {
    try {
        auto rs = conn.open(QStringLiteral("select * from detalle_dieta where id_dieta = ?"), {idDieta});
        std::vector<LineaDieta> lineas;
        for (; !rs->eof(); rs->moveNext()) lineas.push_back(lineaDe(*rs));

        MsPorAlimento ms;
        auto rm = conn.open(QStringLiteral("select id, ms from alimentos where id in "
                                           "(select id_alim from detalle_dieta where id_dieta = ?)"),
                            {idDieta}, db::LockType::ReadOnly);
        for (; !rm->eof(); rm->moveNext()) ms.insert(rm->value(0).toLongLong(), rm->value(1));

        if (!calcularLineas(lineas, ms, pct, nominal, nombres)) return;
        // Only the first water line moves.
        qint64 i = 0;
        while (i < qint64(lineas.size()) && lineas[size_t(i)].idAlim != kAgua) ++i;
        if (i == qint64(lineas.size())) return;
        rs->moveFirst();
        for (qint64 k = 0; k < i; ++k) rs->moveNext();
        rs->setValue(5, lineas[size_t(i)].ctc);
        rs->update();
    } catch (const VbError& e) {
        reportarCalculo(e, nombres);
    }
}

void Calcular(db::Connection& conn, qint64 idDieta, double& pct, double nominal) {
    calcularReceta(conn, idDieta, pct, nominal, nombresModulo());
}

void Calcular(qint64 idDieta, double& pct, double nominal) { Calcular(conexionPrincipal(), idDieta, pct, nominal); }

double buscarMsAlimento(db::Connection& conn, qint64 id, const QString& pantalla) {
    MsPorAlimento ms;
    try {
        auto rs = conn.open(QStringLiteral("Select ms, descripcion from Alimentos where id = ?"), {id},
                            db::LockType::ReadOnly);
        if (!rs->eof()) ms.insert(id, rs->value(0));
    } catch (const VbError& e) {
        ui::showError(errorPantalla(e, QStringLiteral("Buscar_MS_A"), pantalla));
        return G().MS_Alimento;
    }
    return buscarMsEn(ms, id, pantalla);
}

double Buscar_MS_A(db::Connection& conn, qint64 id) {
    return buscarMsAlimento(conn, id, nombresModulo().pantallaBusqueda);
}

double Buscar_MS_A(qint64 id) { return Buscar_MS_A(conexionPrincipal(), id); }

}  // namespace pellavo::feeds
