// The composition of concentrates, read once and walked level by level into
// nested concentrates. Every walk carries the concentrates it is inside and
// does not enter one of them again, so a concentrate that contains itself,
// directly or through another, ends the walk instead of looping.
#pragma once
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <functional>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::feeds {

// One component of a concentrate as the recipe list shows it.
struct ComponenteConcentrado {
    qint64 idAli = 0;
    double prop = 0;
    bool concentrado = false;  // the component is itself a concentrate
    QVariant adicionado;       // its added percentage
};

// What the walk hands over for each component.
struct PasoComposicion {
    qint64 idConcentrado = 0;  // the concentrate the component belongs to
    int nivel = 1;             // 1 for a direct component
    ComponenteConcentrado componente;
    // The component is a concentrate the walk is already inside: it is not
    // entered again.
    bool ciclo = false;
};

class Composiciones {
public:
    // Every composition row whose component exists in alimentos, by orden.
    static Composiciones leer(db::Connection& conn);

    const std::vector<ComponenteConcentrado>& de(qint64 idConcentrado) const;

    // Depth first, in orden, entering nested concentrates.
    void recorrer(qint64 idConcentrado, const std::function<void(const PasoComposicion&)>& visita) const;

    // Whether a concentrate with these components would contain itself.
    bool formaCiclo(qint64 idConcentrado, const QList<qint64>& componentes) const;

private:
    void recorrer(qint64 id, int nivel, QList<qint64>& dentro,
                  const std::function<void(const PasoComposicion&)>& visita) const;
    bool alcanza(qint64 desde, qint64 buscado, QList<qint64>& dentro) const;

    QHash<qint64, std::vector<ComponenteConcentrado>> m_filas;
};

}  // namespace pellavo::feeds
