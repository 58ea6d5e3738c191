/*
 * Moves the company's options between the settings globals, a plain form of box texts and
 * switches, and storage. Loading turns the globals into display text and adds the backup folder
 * and the permission switch. Saving checks the form first, and only a form that passes is parsed
 * again and written. That second parse doesn't test its results, so the check and the save must
 * accept the same texts under the same switches. Writing follows a fixed order: the mi_empresa row
 * and proximo_bk in one transaction, then permisos.ini, then the globals.
 */
#include "settings/OptionsDialog.h"

#include <QtCore/QDate>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <cmath>
#include <vector>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "settings/CompanySettings.h"

namespace pellavo::settings {

namespace {

QString textOf(const QVariant& v) { return v.isNull() ? QString() : CStr(v); }

// A double as a box shows it: the locale's decimal mark, no grouping.
QString numberText(double v) { return toLocaleDecimal(QString::number(v, 'g', 15)); }

// On is -1 here, Access's own true, for the Yes/No columns of mi_empresa. The switches held in
// Long columns (37-39, 43, 44) go through flag below and store 1, so the two can't be swapped.
QVariant yesNo(bool on) { return on ? -1 : 0; }
QVariant flag(bool on) { return on ? 1 : 0; }

// The checks of one number box.
struct NumberRule {
    // Points into the form being checked, so a rule must not outlive that form.
    const QString* text;
    const char* box;
    const char* caption;
    bool whole = false;
    // Looked at only when whole is set, so a new whole-number rule has to give its bound.
    double highest = 0;  // 0: no upper bound
};

}  // namespace

std::optional<double> optionNumber(const QString& text) {
    if (text.trimmed().isEmpty()) return 0.0;
    return readTypedNumber(text);
}

std::optional<QString> timeBoxText(const QString& text) {
    QString t = text;
    t.remove(u':');
    // A box holding nothing but colons counts as empty too. The result is an empty text, not
    // nullopt, so callers can tell it from a refusal.
    if (t.isEmpty()) return QString();
    if (t.size() > 4) return std::nullopt;
    // isDigit also accepts the digits of other scripts; the bound at '9' leaves only 0 to 9. With
    // at most four of them, toInt can't overflow.
    for (const QChar c : t)
        if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
    const int n = t.toInt();
    // The last two digits are the minutes and whatever precedes them the hours: "1745" gives 17
    // and 45, while a single "7" gives 0 and 7, shown as "00:07".
    const int minutes = n % 100;
    const int hours = n / 100;
    if (t.size() >= 2 && minutes > 59) return std::nullopt;
    // Three characters leave one digit for the hour, so only four can pass 23: "2400" gives hour
    // 24 and is refused.
    if (t.size() == 4 && hours > 23) return std::nullopt;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(minutes, 2, 10, QLatin1Char('0'));
}

OptionsForm loadOptionsForm(db::Connection& conn) {
    const Globals& g = G();
    OptionsForm f;
    f.TxtDen = textOf(g.Nombre_Empresa);
    f.TxtDir = textOf(g.Direccion_Empresa);
    f.TxtTel = g.Telefono_Empresa;
    f.txtMail = g.Mail_Empresa;
    f.TxtSinST = numberText(g.Dias_Sin_Stock);
    f.TxtSTBajo = numberText(g.Dias_Stock_Bajo);
    f.TxtSTMBajo = numberText(g.Dias_Stock_Muy_Bajo);
    f.TxtSTOK = numberText(g.Dias_Stock_Ok);
    f.TxtDias = QString::number(g.Dias_Backup);
    f.OptOdbc = g.Tipo_Conexion_Nube == QLatin1String("ODBC");
    f.chfIFO = g.Stock_Fifo;
    f.ChStk = g.Usar_Umbrales_Stock;
    f.ChOpe = g.Mostrar_Puntaje_Operarios;
    f.CHAlaStk = g.Mostrar_Alarma_Stock;
    f.ChPunt1 = g.Puntaje_Por_Horarios;
    f.ChPunt2 = g.Puntaje_Por_Descarga;
    f.ChSuc = g.Mostrar_Grafico;
    if (f.ChSuc) {
        // An empty Grafico_Sucesos selects PCD; any other text than "PCD" selects PC. With the
        // chart off both options stay false.
        const bool pc = !g.Grafico_Sucesos.isEmpty() && g.Grafico_Sucesos != QLatin1String("PCD");
        f.OptPC = pc;
        f.OptPCD = !pc;
    }
    f.TxtBien = numberText(g.Puntaje_Bien);
    f.TxtReg1 = numberText(g.Puntaje_Regular_Desde);
    f.TxtReg2 = numberText(g.Puntaje_Regular_Hasta);
    f.TxtMal = numberText(g.Puntaje_Mal);
    f.TxtUs = g.Id_Cliente_Nube;
    f.TxtServ = g.Servidor_Nube;
    f.TxtPass = g.Password_Nube;
    f.ChDesc = g.Descarga_Automatica;
    // With downloads off the box shows 0, the same value the save stores for the minutes in that
    // case.
    f.Txtmin = g.Descarga_Automatica ? numberText(g.Minutos_Descarga) : QStringLiteral("0");
    f.ChDiet = g.Actualizar_Lectura;
    f.ChBack = g.Backup_Automatico;
    f.ChRep = g.No_Reparar;
    f.ChDelpo = g.Importar_Delpo;
    if (f.ChDelpo) {
        f.txtrutaAl = g.Ruta_Delpo;
        f.TxtNomAl = g.Archivo_Delpo;
        f.DT = g.Hora_Delpo;
    }
    // Any type other than "delpro" leaves this false, and the save then stores "dairy".
    f.OptDel = g.Tipo_Delpo == QLatin1String("delpro");
    f.TxtDel1 = g.Delimitador_Campo;
    f.txtDel2 = g.Delimitador_Decimal;
    f.TxtNomBd = g.Base_Nube;
    f.TxtUsBd = g.Usuario_Base_Nube;
    f.TxtPassBd = g.Password_Base_Nube;
    f.TxtMigracion = g.Direccion_Migracion;
    f.ChActCabNub = g.Actualizar_Cabezas_Nube;
    f.ChActCabDel = g.Actualizar_Cabezas_Delpo;
    // Ticked only when the text read is exactly "No". Saving with the box clear writes
    // "Forzar:Si".
    f.ChImp = readForceOpenPermission() == QLatin1String("No");
    auto rs = conn.open(QStringLiteral("select * from proximo_bk"), {}, db::LockType::ReadOnly);
    // The folder is the second column, hence the test for more than one field. Without a row the
    // box stays empty.
    if (rs->isOpen() && !rs->eof() && rs->fieldCount() > 1) f.TxtRuta = textOf(rs->value(1));
    rs->close();
    f.ChNorod = g.No_Incluir_Rodeos;
    f.ChProd = g.Sinc_Produccion_Auto;
    f.OPTALAR = g.Alarma_Stock_Real;
    return f;
}

// Stops at the first box that fails, in the order of the rules, so the dialog has a single box to
// go back to.
OptionsCheck checkOptionsForm(const OptionsForm& f) {
    // Only the days carry an upper bound: they are stored in dias_bk, an Integer column, and 32767
    // is the largest 16-bit value.
    std::vector<NumberRule> rules = {
        {&f.TxtSinST, "TxtSinST", "Sin Stock:"},
        {&f.TxtSTMBajo, "TxtSTMBajo", "Stock Muy Bajo:"},
        {&f.TxtSTBajo, "TxtSTBajo", "Stock Bajo:"},
        {&f.TxtSTOK, "TxtSTOK", "Stock Ok:"},
        {&f.TxtDias, "TxtDias", "Dias:", true, 32767},
        {&f.TxtBien, "TxtBien", "Bien > ="},
        {&f.TxtReg1, "TxtReg1", "Regular > ="},
        {&f.TxtReg2, "TxtReg2", "Regular < ="},
        {&f.TxtMal, "TxtMal", "Mal < ="},
    };
    // With downloads off the save stores 0 without parsing this text, so leftover text in the box
    // can't block it. The condition must stay the same as in saveOptionsForm.
    if (f.ChDesc) rules.push_back({&f.Txtmin, "Txtmin", "Cada: ... minutos"});
    for (const NumberRule& r : rules) {
        const QString caption = QString::fromUtf8(r.caption);
        const std::optional<double> v = optionNumber(*r.text);
        if (!v)
            return {QString::fromLatin1(r.box),
                    QStringLiteral("El valor de \"%1\" no es un número válido: %2").arg(caption, r.text->trimmed())};
        if (*v < 0)
            return {QString::fromLatin1(r.box),
                    QStringLiteral("El valor de \"%1\" no puede ser negativo").arg(caption)};
        // "2,5" days reads as 2.5, differs from its floor 2 and is refused; 40000 is whole but
        // above the bound. Negative values have already been turned away, so the save can cast the
        // days to int without loss.
        if (r.whole && (*v != std::floor(*v) || *v > r.highest))
            return {QString::fromLatin1(r.box),
                    QStringLiteral("El valor de \"%1\" debe ser un número entero entre 0 y %2")
                        .arg(caption)
                        .arg(static_cast<int>(r.highest))};
    }
    // An empty time passes and is stored empty, since timeBoxText returns a text for it. Without
    // the import the box isn't looked at.
    if (f.ChDelpo && !timeBoxText(f.DT))
        return {QStringLiteral("DT"), kInvalidTime + QStringLiteral(" en \"Hora de Lectura:\" (HH:mm)")};
    return {};
}

bool writeForcePermission(bool barred) {
    QSaveFile file(programFile(QString::fromLatin1(kPermissionsFile)));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // The write's result needs no test here: QSaveFile remembers a write error, and commit then
    // returns false without replacing the old file.
    file.write(barred ? "Forzar:No" : "Forzar:Si");
    return file.commit();
}

OptionsSave saveOptionsForm(db::Connection& conn, const OptionsForm& f) {
    OptionsSave out;
    const OptionsCheck check = checkOptionsForm(f);
    if (!check.ok()) {
        out.outcome = OptionsSave::Outcome::Refused;
        out.box = check.box;
        out.message = check.message;
        return out;
    }
    // Dereferences without a test, which holds only for boxes that checkOptionsForm has passed. A
    // number box added to the save needs a rule there as well.
    const auto num = [](const QString& t) { return *optionNumber(t); };
    const double dias = num(f.TxtDias);
    const QString grafico = f.ChSuc ? (f.OptPCD ? QStringLiteral("PCD") : QStringLiteral("PC")) : QString();
    const QString tipoNube = f.OptOdbc ? QStringLiteral("ODBC") : QStringLiteral("WEB");
    // Stored in the normalized form, not as typed: "930" goes into the row as "09:30".
    const QString hora = f.ChDelpo ? *timeBoxText(f.DT) : QString();

    try {
        // Another desk's lock runs the save again whole.
        db::runTransaction(conn, [&] {
            auto rs = conn.open(QStringLiteral("Select * from mi_empresa ;"), {}, db::LockType::Pessimistic);
            // Declared inside the lambda so that a repeated run starts from null again. It stays
            // null for an added row, which makes the days count as changed below.
            QVariant diasAntes;
            if (rs->eof()) {
                // A MySQL company may lose its row to an older save; it gets one
                // back. A local company without one is a damaged database.
                if (conn.engine() != db::Engine::MySql) raise(err::BofOrEof);
                rs->addNew();
            } else {
                diasAntes = rs->value(14);
            }
            // The highest position written is 46, so the row needs 47 columns. Testing this before
            // the first setValue stops a table that lacks the later columns.
            if (rs->fieldCount() < 47) raise(err::SubscriptOutOfRange);
            // An entry's index is its column position, so adding or dropping one shifts all that
            // follow. The empty entries at 14 and 45 only hold the places: the loop treats 14
            // apart and skips 45, the apertura date, which this form doesn't carry.
            const QVariantList values = {
                f.TxtDen, f.TxtDir, f.TxtTel, f.txtMail,                                      // 0-3
                num(f.TxtSinST), num(f.TxtSTMBajo), num(f.TxtSTBajo), num(f.TxtSTOK),          // 4-7
                yesNo(f.chfIFO), yesNo(f.ChStk), yesNo(f.CHAlaStk), yesNo(f.ChOpe),            // 8-11
                yesNo(f.ChPunt1), yesNo(f.ChPunt2), QVariant(), yesNo(f.ChSuc),                // 12-15
                num(f.TxtBien), num(f.TxtReg1), num(f.TxtReg2), num(f.TxtMal),                 // 16-19
                f.TxtUs, f.TxtServ, f.TxtPass, tipoNube,                                       // 20-23
                yesNo(f.ChDesc), f.ChDesc ? num(f.Txtmin) : 0.0, yesNo(f.ChDiet),              // 24-26
                yesNo(f.ChBack), yesNo(f.ChRep), yesNo(f.ChDelpo),                             // 27-29
                f.ChDelpo ? f.txtrutaAl : QString(), f.ChDelpo ? f.TxtNomAl : QString(), hora,  // 30-32
                f.OptDel ? QStringLiteral("delpro") : QStringLiteral("dairy"),                // 33
                f.TxtDel1, f.txtDel2, grafico,                                                 // 34-36
                flag(f.ChNorod), flag(f.ChProd), flag(f.OPTALAR),                              // 37-39
                f.TxtNomBd, f.TxtUsBd, f.TxtPassBd,                                            // 40-42
                flag(f.ChActCabNub), flag(f.ChActCabDel), QVariant(), f.TxtMigracion,          // 43-46
            };
            // With 7 stored, typing 7 again leaves the next backup date alone, while typing 10
            // sets a new one. A null stored value counts as a change.
            const bool diasCambian = diasAntes.isNull() || CDbl(diasAntes) != dias;
            for (int p = 0; p < values.size(); ++p) {
                if (p == 45) continue;
                if (p == 14) {
                    if (diasCambian) rs->setValue(14, static_cast<int>(dias));
                    continue;
                }
                rs->setValue(p, values[p]);
            }
            rs->update();
            rs->close();

            // proximo_bk: the folder always; the date only when the days changed
            // (an added row's empty date counts as due).
            if (diasCambian) {
                // Clearing the table first keeps it at one row whatever it held. The new date
                // counts from today, not from the previous date: 7 days give a week from now.
                conn.execute(QStringLiteral("delete from proximo_bk"));
                auto bk = conn.open(QStringLiteral("proximo_bk"));
                bk->addNew();
                bk->setValue(0, Format(QDate::currentDate().addDays(static_cast<qint64>(dias)),
                                       QStringLiteral("dd/mm/yyyy")));
                bk->setValue(1, f.TxtRuta);
                bk->update();
                bk->close();
            } else {
                // Days unchanged: the date already planned must survive, or each save of the
                // dialog would push the backup further away. Only the folder is rewritten, in
                // every row found.
                auto bk = conn.open(QStringLiteral("select * from proximo_bk"), {}, db::LockType::Pessimistic);
                if (bk->eof()) {
                    bk->close();
                    bk = conn.open(QStringLiteral("proximo_bk"));
                    bk->addNew();
                    bk->setValue(0, QString());
                    bk->setValue(1, f.TxtRuta);
                    bk->update();
                } else {
                    for (; !bk->eof(); bk->moveNext()) {
                        bk->setValue(1, f.TxtRuta);
                        bk->update();
                    }
                }
                bk->close();
            }
        });
    } catch (const VbError& e) {
        out.outcome = OptionsSave::Outcome::Failed;
        out.message = e.description() + QStringLiteral(" en Procedimiento CmdGrabar_Click");
        out.title = QStringLiteral("Error") + QString::number(e.number());
        return out;
    }

    // Runs after the transaction, so a failed save leaves the file alone. The result is kept for
    // the end because a failure here must not stop the globals from being refreshed.
    const bool permissionsWritten = writeForcePermission(f.ChImp);

    Globals& g = G();
    // The globals take the texts as stored, not the switches: with the chart off Grafico_Sucesos
    // becomes empty.
    g.Tipo_Conexion_Nube = tipoNube;
    g.Grafico_Sucesos = grafico;
    g.Direccion_Migracion = f.TxtMigracion;
    try {
        loadCompanySettings(conn, SettingsReload::OptionsDialog);
    } catch (const VbError& e) {
        out.outcome = OptionsSave::Outcome::Failed;
        out.message = e.description() + QStringLiteral(" en Procedimiento CmdGrabar_Click");
        out.title = QStringLiteral("Error") + QString::number(e.number());
        return out;
    }
    // This outcome still counts as ok(), since the options themselves were saved; the message
    // tells the user about the file.
    if (!permissionsWritten) {
        out.outcome = OptionsSave::Outcome::SavedPermissionsNot;
        out.message = QStringLiteral("Las opciones se grabaron, pero no se pudo escribir permisos.ini en la carpeta "
                                     "del programa");
    }
    return out;
}

}  // namespace pellavo::settings
