// The options dialog's remote buttons: "Probar" of a remote data address
// and "Purgar Nube", with the dialog's boxes as typed.
//
// Web route: a GET with an empty body on "http://" + address (no proxy) must
// answer with a text holding "ACTIVO". Remote-database route: a MySQL
// connection on the address (port of Seteos_Nube.ini) with the database,
// user and password boxes, opened and closed again on a scratch connection
// of its own. Connection and reply time-outs are those of Seteos_Nube.ini.
//
// The purge asks nothing (the button is the user's decision) and runs:
//   "DELETE FROM cabezas_produccion where cliente = <id> "
//   "delete from detalle_cabezas_produccion WHERE id not in (select id from cabezas_produccion)"
// with the saved client id, which must be a whole number, on the route of
// the saved Tipo_Conexion_Nube (not the option on screen).
#pragma once
#include <QtCore/QString>

#include "settings/FrmTablero.h"

class QWidget;

namespace pellavo::exchange {

inline const QString kTestTitle = QStringLiteral("Error en CmdProbar_Click de Formulario FrmTablero");

QString purgeHeadsSql(qint64 clientId);
QString purgeDetailSql();

void probarServidor(const settings::RemoteBoxes& boxes, QWidget* owner);
void purgarNube(const settings::RemoteBoxes& boxes, QWidget* owner);

}  // namespace pellavo::exchange
