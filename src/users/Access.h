// Access rights of a profile: the ribbon entries and sub-entries its
// DetallePerfil rows switch off, told by the command they carry (their key,
// or their control id when they have none). The ribbon greys what this
// refuses, and the dispatch and every screen that opens refuse it alike.
#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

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

// The current user's rights (Perfil_Usuario) on the main connection.
bool tieneAcceso(const QString& key, int commandId = 0);
// For a screen about to open: false after saying "No tiene acceso a este
// proceso" over the owner when the current user may not run it.
bool verificarAcceso(const QString& key, int commandId, QWidget* owner);

}  // namespace pellavo::users
