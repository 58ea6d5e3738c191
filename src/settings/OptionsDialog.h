// The options dialog's work without its widgets: the boxes filled from the
// settings globals, permisos.ini and proximo_bk, checked, and saved into the
// settings record.
//
//     OptionsForm f = loadOptionsForm(conn);   // what the boxes show
//     f.TxtDias = "10";                         // the user's edits
//     const OptionsSave r = saveOptionsForm(conn, f);
//     if (!r.ok()) show r.message ...           // nothing written, the row kept
//
// The save runs in one transaction on the main connection: the one row of
// mi_empresa is updated in place on both engines (a MySQL company without a
// row gets one inserted; an Access company without one fails with the
// record error), proximo_bk gets the backup folder (a row with an empty date,
// which counts as due, is added when there is none) and, when the number of
// days changed, the next backup date. permisos.ini is rewritten after the
// commit (temporary file renamed over it), then the globals are reloaded.
#pragma once
#include <QtCore/QString>
#include <optional>

namespace pellavo::db {
class Connection;
}

namespace pellavo::settings {

inline constexpr char kPermissionsFile[] = "permisos.ini";

// The dialog's controls, named as on the dialog; texts as typed.
struct OptionsForm {
    // Datos de mi empresa (positions 0-3).
    QString TxtDen, TxtDir, TxtTel, txtMail;
    // Stock (4-7 as typed, 8, 9).
    QString TxtSinST, TxtSTMBajo, TxtSTBajo, TxtSTOK;
    bool chfIFO = false, ChStk = false;
    // Uso y control de la informacion (26, 37, 38, permisos.ini, 43, 44, 46).
    bool ChDiet = false, ChNorod = false, ChProd = false, ChImp = false, ChActCabNub = false, ChActCabDel = false;
    QString TxtMigracion;
    // Backup (27, 14, proximo_bk folder, 28).
    bool ChBack = false, ChRep = false;
    QString TxtDias, TxtRuta;
    // Puntaje y alarmas (12, 13, 10, 39, 15, 36, 11, 16-19).
    bool ChPunt1 = false, ChPunt2 = false, CHAlaStk = false, OPTALAR = false, ChSuc = false, OptPCD = false,
         OptPC = false, ChOpe = false;
    QString TxtBien, TxtReg1, TxtReg2, TxtMal;
    // Datos remotos (21, 20, 22, 23, 40-42, 24, 25, 29-35).
    QString TxtServ, TxtUs, TxtPass;
    bool OptOdbc = false;
    QString TxtNomBd, TxtUsBd, TxtPassBd;
    bool ChDesc = false;
    QString Txtmin;
    bool ChDelpo = false, OptDel = false;
    QString txtrutaAl, TxtNomAl, DT, TxtDel1, txtDel2;
};

// The boxes as the dialog's load fills them: the settings globals, the
// permisos.ini switch (the file created holding " " when missing) and the
// backup folder of proximo_bk.
OptionsForm loadOptionsForm(db::Connection& conn);

// Number boxes: the user's locale (readTypedNumber: "2,5" and "2.5" are
// 2.5), blanks around allowed; an empty box is 0. Nothing for anything else.
std::optional<double> optionNumber(const QString& text);

// The time box's check on leaving it: digits only, colons dropped; 2
// characters = minutes (<= 59), 3 = h + mm, 4 = hh + mm (hh <= 23); the text
// formatted "00:00" ("930" -> "09:30", "45" -> "00:45"). Nothing when a check
// fails (the box then says "Ingrese una Hora Valida" and shows "00:00").
// Other lengths are not checked and come back as they are; an empty box
// stays empty.
std::optional<QString> timeBoxText(const QString& text);
inline const QString kInvalidTime = QStringLiteral("Ingrese una Hora Valida");
inline const QString kInvalidTimeTitle = QStringLiteral("Hora Invalida");

// The first box whose text cannot be saved, with its message; empty when
// every box is fine. Numbers must read and be >= 0; the days between
// backups a whole number up to 32767; the minutes only checked when
// automatic downloads are on; the reading time "HH:mm" or empty while the
// milking-file import is on.
struct OptionsCheck {
    QString box;      // control name
    QString message;  // Spanish, for the user
    bool ok() const { return message.isEmpty(); }
};
OptionsCheck checkOptionsForm(const OptionsForm& form);

struct OptionsSave {
    enum class Outcome { Saved, Refused, Failed, SavedPermissionsNot };
    Outcome outcome = Outcome::Saved;
    QString box;       // Refused: the box to go back to
    QString message;   // Refused: the check's text; otherwise the error's text
    QString title;     // Failed: "Error" + number
    bool ok() const { return outcome == Outcome::Saved || outcome == Outcome::SavedPermissionsNot; }
};
// Checks, then saves (see the top of the file). Refused and Failed leave
// the database and permisos.ini as they were. SavedPermissionsNot: the row
// was saved but permisos.ini could not be rewritten (message says so).
OptionsSave saveOptionsForm(db::Connection& conn, const OptionsForm& form);

// permisos.ini: "Forzar:No" when forcing is barred, else "Forzar:Si", no
// line end, written to a temporary file in the program folder and renamed
// over the old one. False when it could not be written (the old file stays).
bool writeForcePermission(bool barred);

}  // namespace pellavo::settings
