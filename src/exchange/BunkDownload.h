// The bunk-reading download: the company's local bunk readings replaced by
// the ones the cloud holds for its client id ("Verificar Lectores" of the
// bunk-reading screen).
//
// Numbers come from the cloud with a decimal point whatever the locale; they
// are read as numbers and stored bound, never by editing their text. The
// delete and the inserts run in one local transaction: a failure leaves the
// local readings as they were. A reading whose kilograms, percentage or
// scenario cannot be read, or whose herd id does not fit the local column,
// is left out and the others stored; a warning names the herds left out.
// When the cloud holds no reading (a reply without "{", or none that can be
// read) nothing local changes and the run is a success; a reply the service
// refused (a status other than 2xx) ends in the error report, with nothing
// local changed.
#pragma once
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <vector>

namespace pellavo::db {
class Connection;
}

namespace pellavo::exchange {

inline const QString kLecturasSincronizadas = QStringLiteral("Datos Sincronizados correctamente con el servidor");
inline const QString kLecturasSincronizadasTitulo = QStringLiteral("Informacion... Exitosa");

struct LecturaNube {
    QString idRodeo;
    qint64 escenario = 0;
    double kgCab = 0;
    double porc = 0;
};

struct LecturasLeidas {
    std::vector<LecturaNube> lecturas;
    QStringList omitidos;  // herd ids of the readings left out, in order
};

// Builds the readings from the cloud's values (id_rodeo, escenario, kg_cab,
// porc), as the web service or the remote database gives them.
class LectorLecturas {
public:
    void agregar(const QVariant& idRodeo, const QVariant& escenario, const QVariant& kgCab, const QVariant& porc);
    LecturasLeidas& resultado() { return m_leidas; }

private:
    LecturasLeidas m_leidas;
};

// The warning that names the herds whose readings were left out.
QString avisoLecturasOmitidas(const QStringList& omitidos);

// Every local reading replaced by these, in one transaction (rolled back
// whole and raised on any error).
void Reemplazar_Lecturas(db::Connection& conn, const std::vector<LecturaNube>& lecturas);

// The exchange, with its messages. Quiet: no success message. A second call
// while one runs does nothing.
void Sincronizar_Lecturas(bool silencioso);

}  // namespace pellavo::exchange
