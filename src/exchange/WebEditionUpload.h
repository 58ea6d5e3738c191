// Upload of the company's master data to the web edition: four members of one
// family, each behind the hidden "Migrar al web" button of its host screen.
//
//   Operarios  the mixer operators         -> users (operario = 1 only)
//   Rodeos     herds, bunk readings,        -> corrales, lectura_comederos,
//              categories, activities          categorias, actividades, and a
//                                              default mixers row when empty
//   Alimentos  feeds, concentrates, mixes   -> productos, detalle_premezcla
//   Recetas    recipes and their lines      -> recetas, detalle_receta
//
// A run: account check of the cloud service; every batch is built from the
// company database (so a local failure deletes nothing on the server); the
// member's deletes; one INSERT per web table with all of its rows (in the
// reverse of the order read); then one message: success only when every
// table went, otherwise one box naming the failed tables (left empty on the
// server until the next run). Values go quoted ('' for a quote), decimals
// written from their number with "." whatever the locale.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/vb/ErrorMessages.h"

class QWidget;

namespace pellavo::db {
class Connection;
}
namespace pellavo::ui {
class WaitFrame;
}

namespace pellavo::exchange {

enum class MiembroWeb { Operarios, Rodeos, Alimentos, Recetas };

inline const QString kWebExitoso = QStringLiteral("Se envió correctamente la informacion al servidor ¡Velnor + Web! :)");
inline const QString kWebExitosoTitulo = QStringLiteral("Informacion... Exitosa");
inline const QString kWebConectando = QStringLiteral("Iniciando conexion con el servidor");
// Every member reports a run-time error as the feeds screen's handler.
inline const QString kWebErrorSufijo = QStringLiteral(" en Procedimiento CmdMigrar_Click de Formulario FrmAlimentos");
// Placeholder address of the operators in the web edition.
inline const QString kWebEmailOperario = QStringLiteral("operario@velnor.local");

// One web table of a member: its INSERT head and its row texts, already in
// the order they go ("('a','b')" each, newest first).
struct TablaWeb {
    QString tabla;    // web table name
    QString leyenda;  // wait caption
    QString cabeza;   // "INSERT INTO ... VALUES "
    QString falla;    // failure message of its insert
    QStringList filas;
    // Sent only when the table at this index had rows (-1: always).
    int siHayFilasEn = -1;
    QString sentencia() const;  // "" when there is no row
};

struct LoteWeb {
    QStringList borrados;  // delete statements, in order
    std::vector<TablaWeb> tablas;
    bool mixerPorDefecto = false;  // member B: the default mixers row when the web has none
    // First failed price look-up (member C), shown once before anything is sent.
    std::optional<ErrorMessage> avisoPrecios;
};

// The batches of each member, read from the company database. Raise VbError
// when a local read fails. progreso (member A) gets (maximum, value) as the
// operators are read.
LoteWeb armarOperarios(db::Connection& conn, const std::function<void(int, int)>& progreso = {});
LoteWeb armarRodeos(db::Connection& conn);
LoteWeb armarAlimentos(db::Connection& conn);
LoteWeb armarRecetas(db::Connection& conn);
LoteWeb armarLote(MiembroWeb miembro, db::Connection& conn, const std::function<void(int, int)>& progreso = {});

// A herd's text id read as a number: the digits at its start ("07" -> 7),
// 0 when it does not start with one.
qint64 numeroDeRodeo(const QString& id);

// The whole run of a member, on the host screen's wait frame; messages
// through the message service. A second start while one runs does nothing.
void migrarWeb(MiembroWeb miembro, ui::WaitFrame& frEspere, QWidget* parent = nullptr);
// Member A, for the users screen.
inline void migrarOperarios(ui::WaitFrame& frEspere, QWidget* parent = nullptr) {
    migrarWeb(MiembroWeb::Operarios, frEspere, parent);
}
bool migracionWebEnCurso();

}  // namespace pellavo::exchange
