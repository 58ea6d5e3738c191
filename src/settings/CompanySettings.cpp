/*
 * Fills the settings globals from the first row of mi_empresa, column by column, and reads two
 * smaller sources: one value of configuraciones and the "Name: value" lines of a text file in the
 * program folder. loadCompanySettings opens the recordset and gives a Reader the positions in a
 * fixed order; the Reader converts each value and stores it in G(). Some positions depend on a
 * global that an earlier position has just set, so the order is part of the logic.
 * readCloudAccount touches no global: it returns a CloudAccount whose defaults are replaced line
 * by line.
 */
#include "settings/CompanySettings.h"

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"

namespace pellavo::settings {

namespace {

// "" & value.
QString textOf(const QVariant& v) { return v.isNull() ? QString() : CStr(v); }

// Equal to True (-1), not merely non-zero.
bool isTrue(const QVariant& v) {
    // Null counts as off. A stored 1 is off too, since it does not equal -1; a value that is
    // already a Bool is taken as it stands.
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    return CDbl(v) == -1.0;
}

// Moves one column of the current row into its global per call. It keeps a reference to the
// recordset, so it must not outlive it, and it does not move the row.
class Reader {
public:
    Reader(db::Recordset& rs, SettingsReload mode) : m_rs(rs), m_mode(mode) {}

    // Error 380 leaves this position's global as it was and lets the load go on, so a table with
    // fewer columns still gives what it has. Any other VbError ends the loops of
    // loadCompanySettings, and later positions stay unread.
    void read(int pos) {
        try {
            apply(pos);
        } catch (const VbError& e) {
            if (e.number() != err::InvalidPropertyValue) throw;
        }
    }

private:
    QVariant at(int pos) const {
        // Positions count from 0: with 40 columns the last is 39, and asking for 40 raises the
        // error that read() passes over.
        if (pos >= m_rs.fieldCount()) raise(err::InvalidPropertyValue);
        return m_rs.value(pos);
    }

    // The value is read and converted before the assignment, so a conversion that raises leaves
    // its global unchanged. A position without a case, such as 45, is ignored.
    void apply(int pos) {
        Globals& g = G();
        switch (pos) {
        case 0: g.Nombre_Empresa = at(0); break;
        case 1: g.Direccion_Empresa = at(1); break;
        case 2: g.Telefono_Empresa = CStr(at(2)); break;
        case 3: g.Mail_Empresa = CStr(at(3)); break;
        case 4: g.Dias_Sin_Stock = CDbl(at(4)); break;
        case 5: g.Dias_Stock_Muy_Bajo = CDbl(at(5)); break;
        case 6: g.Dias_Stock_Bajo = CDbl(at(6)); break;
        case 7: g.Dias_Stock_Ok = CDbl(at(7)); break;
        case 8: g.Stock_Fifo = CBool(at(8)); break;
        case 9: g.Usar_Umbrales_Stock = CBool(at(9)); break;
        case 10: g.Mostrar_Alarma_Stock = CBool(at(10)); break;
        case 11: g.Mostrar_Puntaje_Operarios = CBool(at(11)); break;
        case 12: g.Puntaje_Por_Horarios = CBool(at(12)); break;
        case 13: g.Puntaje_Por_Descarga = CBool(at(13)); break;
        case 14: g.Dias_Backup = CInt(at(14)); break;
        case 15: g.Mostrar_Grafico = CBool(at(15)); break;
        case 16: g.Puntaje_Bien = CDbl(at(16)); break;
        case 17: g.Puntaje_Regular_Desde = CDbl(at(17)); break;
        case 18: g.Puntaje_Regular_Hasta = CDbl(at(18)); break;
        case 19: g.Puntaje_Mal = CDbl(at(19)); break;
        case 20: g.Id_Cliente_Nube = textOf(at(20)); break;
        case 21: g.Servidor_Nube = textOf(at(21)); break;
        case 22: g.Password_Nube = textOf(at(22)); break;
        case 23: {
            const QVariant v = at(23);
            // The comparison is exact: "odbc", null or any other text becomes "WEB".
            g.Tipo_Conexion_Nube = !v.isNull() && v.toString() == QLatin1String("ODBC") ? QStringLiteral("ODBC")
                                                                                      : QStringLiteral("WEB");
            break;
        }
        case 24: g.Descarga_Automatica = CBool(at(24)); break;
        case 25: {
            // Uses the switch stored by position 24, which must therefore be read first. With it
            // off the minutes become 0 and the column is not looked at.
            if (!g.Descarga_Automatica) {
                g.Minutos_Descarga = 0;
                break;
            }
            const QVariant v = at(25);
            if (v.isNull()) raise(err::InvalidUseOfNull);
            // The value's own text, point as the decimal mark.
            g.Minutos_Descarga = Val(v.toString());
            break;
        }
        case 26: g.Actualizar_Lectura = CBool(at(26)); break;
        case 27:
            g.Backup_Automatico = m_mode == SettingsReload::OptionsDialog ? isTrue(at(27)) : CBool(at(27));
            break;
        case 28: g.No_Reparar = m_mode == SettingsReload::OptionsDialog ? isTrue(at(28)) : CBool(at(28)); break;
        case 29: g.Importar_Delpo = CBool(at(29)); break;
        // Positions 30 to 33 depend on the switch stored by position 29. When it is off their
        // columns are not read and the globals are emptied, so no text of an earlier load stays
        // behind.
        case 30: g.Ruta_Delpo = g.Importar_Delpo ? CStr(at(30)) : QString(); break;
        case 31: g.Archivo_Delpo = g.Importar_Delpo ? CStr(at(31)) : QString(); break;
        case 32: g.Hora_Delpo = g.Importar_Delpo ? CStr(at(32)) : QString(); break;
        case 33: g.Tipo_Delpo = g.Importar_Delpo ? textOf(at(33)) : QString(); break;
        case 34: g.Delimitador_Campo = textOf(at(34)); break;
        case 35: g.Delimitador_Decimal = textOf(at(35)); break;
        case 36: g.Grafico_Sucesos = textOf(at(36)); break;
        case 37: g.No_Incluir_Rodeos = CBool(at(37)); break;
        case 38: g.Sinc_Produccion_Auto = CBool(at(38)); break;
        case 39: g.Alarma_Stock_Real = CBool(at(39)); break;
        case 40: g.Base_Nube = textOf(at(40)); break;
        case 41: g.Usuario_Base_Nube = textOf(at(41)); break;
        case 42: g.Password_Base_Nube = textOf(at(42)); break;
        case 43: g.Actualizar_Cabezas_Nube = CBool(at(43)); break;
        case 44: g.Actualizar_Cabezas_Delpo = CBool(at(44)); break;
        case 46: g.Direccion_Migracion = textOf(at(46)); break;
        default: break;
        }
    }

    db::Recordset& m_rs;
    SettingsReload m_mode;
};

}  // namespace

void loadCompanySettings(db::Connection& conn, SettingsReload mode) {
    auto rs = conn.open(QStringLiteral("Select * from mi_empresa ;"), {}, db::LockType::ReadOnly);
    if (!rs->isOpen() || rs->eof()) return;
    const bool dialog = mode == SettingsReload::OptionsDialog;
    Reader reader(*rs, mode);
    for (int p = 0; p <= 15; ++p) reader.read(p);
    if (!dialog) reader.read(36);
    // Going upwards keeps 24 ahead of 25 and 29 ahead of 30 to 33, as apply() needs.
    for (int p = 16; p <= 35; ++p) reader.read(p);
    for (int p = 37; p <= 44; ++p) reader.read(p);
    if (!dialog) reader.read(46);
}

void loadSuccessMessages(db::Connection& conn) {
    auto rs = conn.open(QStringLiteral("select * from configuraciones"), {}, db::LockType::ReadOnly);
    // A table with a single column is treated like one without rows, because position 1 would not
    // exist. A null there gives an empty text, not "No".
    if (!rs->isOpen() || rs->eof() || rs->fieldCount() < 2) {
        G().Mensajes_Exito = QStringLiteral("No");
        return;
    }
    G().Mensajes_Exito = textOf(rs->value(1));
}

CloudAccount readCloudAccount() {
    CloudAccount account;
    const std::optional<QString> text = readTextFile(programFile(QString::fromLatin1(kCloudAccountFile)));
    if (!text) return account;
    for (const QString& line : splitLines(*text)) {
        const QString l = line.trimmed();
        // The colon belongs to the prefix, which keeps "Usuario:" from matching a "UsuarioWeb:"
        // line. A name with nothing after it replaces the default with an empty text, and of two
        // lines with one name the later wins.
        auto take = [&](const QString& prefix, QString& into) {
            if (l.startsWith(prefix, Qt::CaseInsensitive)) into = l.mid(prefix.size()).trimmed();
        };
        // A whole number within the range; anything else keeps the default.
        auto number = [&](const QString& prefix, int& into, int low, int high) {
            if (!l.startsWith(prefix, Qt::CaseInsensitive)) return;
            bool ok = false;
            const int v = l.mid(prefix.size()).trimmed().toInt(&ok);
            // "Puerto: 70000" parses but passes 65535, so the port stays 3306; "Puerto: 33x6"
            // fails to parse and has the same result.
            if (ok && v >= low && v <= high) into = v;
        };
        take(QStringLiteral("Base:"), account.base);
        take(QStringLiteral("Usuario:"), account.user);
        take(QStringLiteral("Pass:"), account.password);
        take(QStringLiteral("Servidor:"), account.host);
        number(QStringLiteral("Puerto:"), account.port, 1, 65535);
        take(QStringLiteral("UsuarioWeb:"), account.webUser);
        take(QStringLiteral("PassWeb:"), account.webPassword);
        number(QStringLiteral("EsperaConexion:"), account.connectTimeoutSeconds, 1, 3600);
        number(QStringLiteral("EsperaRespuesta:"), account.replyTimeoutSeconds, 1, 3600);
        take(QStringLiteral("Codificacion:"), account.bodyCharset);
        take(QStringLiteral("Tablet:"), account.tabletAddress);
        number(QStringLiteral("PuertoTablet:"), account.tabletPort, 1, 65535);
        number(QStringLiteral("EsperaTablet:"), account.tabletDeadlineSeconds, 1, 86400);
        take(QStringLiteral("Mapas:"), account.mapHost);
    }
    return account;
}

}  // namespace pellavo::settings
