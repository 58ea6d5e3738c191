// Copying a stored report definition under a new id ("Pegar").
#pragma once
#include <QtCore/QString>

namespace pellavo::db {
class Connection;
}

namespace pellavo::reports {

inline const QString kCopiadoCorrectamente =
    QStringLiteral("reporte copiado correctamente en la ubicacion seleccionada");
inline const QString kCopiadoNoExiste = QStringLiteral("El reporte copiado ya no existe");

// Copies report idCopiado (its row and its rows of the four detail tables,
// not its children) as a child of padre, or as a top-level report when
// padre is 0, in one transaction rolled back whole on failure (the VbError
// is raised again). Returns the copy's id; 0 when the marked report is no
// longer stored, and then nothing is added.
qint64 pegarReporte(db::Connection& conn, qint64 idCopiado, qint64 padre);

}  // namespace pellavo::reports
