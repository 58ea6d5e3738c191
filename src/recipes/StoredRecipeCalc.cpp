/*
 * Forwards recipe and dry matter calculations to the feeds module, handing it one fixed set of
 * names so that they are reported under this screen.
 */
#include "recipes/StoredRecipeCalc.h"

#include "feeds/RecipeCalc.h"

namespace pellavo::recipes::rodeos {

namespace {

// Built on first use and returned by reference, so all calls share one set.
const feeds::NombresCalculo& nombres() {
    static const feeds::NombresCalculo n{QStringLiteral("Calcular_Ms"), QStringLiteral("FrmRodeos"),
                                         QStringLiteral("FrmRodeos")};
    return n;
}

}  // namespace

void Calcular_Ms(db::Connection& conn, qint64 receta, double& msAct, double msNom) {
    feeds::calcularReceta(conn, receta, msAct, msNom, nombres());
}

void Calcular_Ms(qint64 receta, double& msAct, double msNom) {
    Calcular_Ms(feeds::conexionPrincipal(), receta, msAct, msNom);
}

double Buscar_MS_A(db::Connection& conn, qint64 id) {
    return feeds::buscarMsAlimento(conn, id, nombres().pantallaBusqueda);
}

}  // namespace pellavo::recipes::rodeos
