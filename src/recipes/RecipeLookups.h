// The recipe screen's name, dry-matter and price look-ups over feeds,
// current prices and compositions read once: the same answers as the
// per-item look-ups of the feed module (Buscar_Ali, Buscar_MS_A,
// Buscar_Precio_A, Buscar_Precio_C of the recipe screen), for listing many
// recipes without a query per line.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::recipes {

class BuscadorReceta {
public:
    // One component of a concentrate whose feed exists, in composition order.
    struct Componente {
        qint64 idAli = 0;
        QVariant prop;
        QVariant concentrado;  // the component's own flag, as stored
        QVariant adicionado;   // its added percentage, as stored
    };

    static BuscadorReceta leer(db::Connection& conn);

    bool existe(qint64 id) const { return m_alimentos.contains(id); }
    // The feed's name, "No Existe" when it does not exist.
    QString Buscar_Ali(qint64 id) const;
    // The dry matter to two decimals, 0 when the feed does not exist; an
    // empty dry matter raises 94.
    double Buscar_MS_A(qint64 id) const;
    // The current price to two decimals, 0 when there is none.
    double Buscar_Precio_A(qint64 id) const;
    // The composed price of a concentrate (its components' current prices
    // weighted by proportion, plus its added percentage) to two decimals;
    // without composition its own current price.
    double Buscar_Precio_C(qint64 id) const;
    // The concentrado flag of a feed as stored (Null when empty or missing).
    QVariant concentrado(qint64 id) const;
    const std::vector<Componente>& composicion(qint64 idConcentrado) const;

private:
    struct Alimento {
        QVariant descripcion;
        QVariant ms;
        QVariant concentrado;
        QVariant adicionado;
        double ms2 = 0;  // ms to two decimals, when it is not empty
    };
    // A current price as stored and to two decimals (when not empty).
    struct Precio {
        QVariant valor;
        double precio2 = 0;
    };
    QHash<qint64, Alimento> m_alimentos;
    QHash<qint64, Precio> m_precios;                            // current price, first row per feed
    mutable QHash<qint64, double> m_compuestos;                 // composed prices worked out
    QHash<qint64, std::vector<std::pair<qint64, QVariant>>> m_partes;  // every composition row
    QHash<qint64, std::vector<Componente>> m_componentes;        // rows whose component exists
};

}  // namespace pellavo::recipes
