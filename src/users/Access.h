// Access rights of a profile: the ribbon entries and sub-entries its
// DetallePerfil rows switch off, told by the command they carry (their key,
// or their control id when they have none). The ribbon greys what this
// refuses, and every way of opening a screen refuses it alike.
#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

class QWidget;

namespace pellavo::db {
class Connection;
}

namespace pellavo::users {

inline const QString kSinAcceso = QStringLiteral("No tiene acceso a este proceso");

class Acceso {
public:
    // Allows everything.
    Acceso() = default;
    // The profile's restrictions, read once.
    static Acceso leer(db::Connection& conn, qint64 perfil);

    // False when a switched-off entry or sub-entry carries the key (compared
    // in lower case) or, among those with no key, the control id (0: none).
    bool permite(const QString& key, int commandId = 0) const;

private:
    QSet<QString> m_keys;
    QSet<int> m_ids;
};

// The rights the ribbon was built with, for the profile it was built for.
// They answer for every screen that opens, whoever opens it, until the ribbon
// is built again: a saved change of a profile waits for that. Without them
// (no ribbon yet, the main window gone, or the ribbon built for another
// profile) the current profile's rows are read at each question.
void fijarDerechosDelMenu(qint64 perfil, const Acceso& acceso);
void olvidarDerechosDelMenu();

// The current user's rights (Perfil_Usuario): the ribbon's, as above.
bool tieneAcceso(const QString& key, int commandId = 0);
// For a screen about to open: false after saying "No tiene acceso a este
// proceso" over the owner when the current user may not run it. The main
// window's dispatch, the screens it registers, and every screen that opens
// one of them by other means ask this with the key of the ribbon entry that
// carries the screen.
bool verificarAcceso(const QString& key, int commandId, QWidget* owner);

}  // namespace pellavo::users
