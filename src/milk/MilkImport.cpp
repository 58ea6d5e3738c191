/*
 * Turns herd-software CSV exports into stored milkings, either from one picked file or from a scan
 * of a folder. Both paths read rows with readExport under rules built from the settings, gather
 * them into one HerdFigures per coded herd, check them with sumsFit and hand them to
 * storeImportedMilking. They gather differently: a picked file adds up the rows of a code, a
 * folder file takes the first. LeerDatos_CSV opens its own transaction, while LeerDatos_CSV_Sincro
 * relies on the one that storeAndRename opens for Abrir_Sincro. The new name given after the
 * commit is what keeps a file out of the next scan.
 */
#include "milk/MilkImport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/services/Sucesos.h"
#include "core/ui/Messages.h"
#include "milk/HeadCounts.h"
#include "milk/PitTrip.h"
#include "core/vb/ErrorMessages.h"
#include "core/vb/Format.h"
#include "core/vb/VbError.h"
#include "milk/MilkRecords.h"

namespace pellavo::milk {

namespace {

const QString kScreen = QStringLiteral("FrmCabProd");

double halfEven(double v) { return std::nearbyint(v); }

QString timeText(const QDateTime& t) { return t.time().toString(QStringLiteral("HH:mm:ss")); }

void logLine(const QString& text) { Registrar_Suceso(QDateTime::currentDateTime(), text); }

// consumo holds one import code or several separated by commas; it is split by the callers, not
// here.
struct CodedHerd {
    QString id;
    QString consumo;
};

// The condition drops herds with an empty consumo and, by SQL's rules for null, those with none
// set. The query has no order, so the milking's lines come in whatever order the database returns.
std::vector<CodedHerd> codedHerds(db::Connection& c) {
    std::vector<CodedHerd> out;
    auto rs = c.open(QStringLiteral("select id, consumo from rodeos where consumo <> ''"));
    for (; !rs->eof(); rs->moveNext()) out.push_back({rs->value(0).toString(), rs->value(1).toString()});
    return out;
}

// True when every line and the milking's totals, as storeImportedMilking
// sums them, fit the Long columns.
bool sumsFit(const std::vector<HerdFigures>& lines) {
    constexpr double largest = 2147483647.0;
    auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) <= largest; };
    double heads = 0, litres = 0;
    // Repeats the rounding of storeImportedMilking step by step, so the two loops must change
    // together. The running totals are tested after each herd: one that passes the limit is
    // refused even if a later negative figure would bring it back.
    for (const HerdFigures& l : lines) {
        heads = halfEven(heads + l.heads);
        litres = halfEven(litres + l.litres);
        if (!fits(l.heads) || !fits(l.litres) || !fits(heads) || !fits(litres)) return false;
    }
    return true;
}

}  // namespace

HerdFileSettings herdFileSettings() {
    const Globals& g = G();
    HerdFileSettings s;
    s.kind = g.Tipo_Delpo;
    s.folder = g.Ruta_Delpo;
    s.stem = g.Archivo_Delpo;
    // An empty setting falls back to the default here, so the reader is not handed an empty
    // delimiter.
    s.fieldDelimiter = g.Delimitador_Campo.isEmpty() ? QStringLiteral(",") : g.Delimitador_Campo;
    s.decimalDelimiter = g.Delimitador_Decimal.isEmpty() ? QStringLiteral(".") : g.Delimitador_Decimal;
    s.updateHeads = g.Actualizar_Cabezas_Delpo;
    return s;
}

qint64 storeImportedMilking(db::Connection& c, const QDate& date, const QString& user, const QString& shift,
                           const std::vector<HerdFigures>& lines) {
    // Rounding after each herd differs from rounding once: herds of 10.5 and 10.5 heads go 10.5 to
    // 10, then 20.5 to 20, where a single sum would give 21.
    double heads = 0, litres = 0;
    for (const HerdFigures& l : lines) {
        heads = halfEven(heads + l.heads);
        litres = halfEven(litres + l.litres);
    }
    // The columns are Longs: a sum past one raises Overflow (6) and stores nothing.
    const qint64 id = insertMilkingHeader(c, date, user, shift, CLng(heads), CLng(litres));
    // The header goes in first because the lines need its id. Each line is rounded by itself, so
    // the lines need not add up to the header: 1 and 2.5 heads store lines of 1 and 2, but a total
    // of 4 (3.5 to even).
    for (const HerdFigures& l : lines) insertMilkingLine(c, id, l.herdId, CLng(l.heads), CLng(l.litres));
    return id;
}

// ---- a picked file

ExportRules pickedFileRules(const HerdFileSettings& s) {
    ExportRules r;
    r.kind = s.kind == QStringLiteral("dairy") ? ExportKind::DairyComp : ExportKind::DelPro;
    r.headerLines = 1;
    r.fieldsNeeded = 4;
    r.fieldDelimiter = s.fieldDelimiter;
    r.decimalDelimiter = s.decimalDelimiter;
    return r;
}

// Rows are first summed by code, then each herd adds up its codes: rows 12 with 30 heads, 12 with
// 20 and 15 with 10 give the herd "12,15" 60 heads. A row whose code no herd lists adds nothing.
std::vector<HerdFigures> sumByHerd(db::Connection& c, const std::vector<ExportRow>& rows) {
    QHash<QString, std::pair<double, double>> byCode;
    for (const ExportRow& r : rows) {
        // operator[] creates a pair of zeros for a code seen for the first time.
        auto& sum = byCode[r.code];
        sum.first += r.heads;
        sum.second += r.litres;
    }
    std::vector<HerdFigures> out;
    for (const CodedHerd& h : codedHerds(c)) {
        QStringList codes{h.consumo};
        if (h.consumo.contains(u',')) {
            codes = h.consumo.split(u',');
            codes.last() = codes.last().trimmed();
        }
        // The figures start at zero and the line is kept even when no row carries the herd's
        // codes, so every coded herd appears in the milking.
        HerdFigures f{h.id, 0, 0};
        for (const QString& code : codes) {
            const auto it = byCode.constFind(code);
            if (it == byCode.cend()) continue;
            f.heads += it->first;
            f.litres += it->second;
        }
        out.push_back(f);
    }
    return out;
}

// Every refusal returns with stored false and the reason in message; only errors raised by the
// database leave as exceptions.
CsvImport LeerDatos_CSV(db::Connection& c, const QString& path, const HerdFileSettings& s, const QString& user) {
    CsvImport out;
    const QFileInfo info(path);
    const ExportRules rules = pickedFileRules(s);
    if (rules.kind == ExportKind::DelPro) {
        const auto d = delproDate(info.fileName());
        if (!d) {
            // An unreadable or empty file says so before its name is looked at.
            ExportFile probe;
            if (!readExport(path, info.fileName(), rules, probe, &out.message)) return out;
            out.message = exportBadDate(info.fileName());
            return out;
        }
        out.date = d->date;
        out.shift = kShiftDelPro;
    } else {
        out.date = info.lastModified().date();
        out.shift = kShiftDairyComp;
    }
    ExportFile file;
    if (!readExport(path, info.fileName(), rules, file, &out.message)) return out;
    const std::vector<HerdFigures> lines = sumByHerd(c, file.rows);
    // Tested before the transaction opens, so that figures too large come back as a message naming
    // the file instead of an Overflow raised halfway through storing.
    if (!sumsFit(lines)) {
        out.message = exportSumTooLarge(info.fileName());
        return out;
    }

    // The lines are worked out beforehand and the body only stores them, so a repeated run after a
    // lock stores the same figures and overwrites out.id with the new one. stored is set only once
    // runTransaction has returned.
    db::runTransaction(c, [&] { out.id = storeImportedMilking(c, out.date, user, out.shift, lines); });
    out.stored = true;
    return out;
}

// ---- the export folder

ExportRules folderFileRules(ExportKind kind, const HerdFileSettings& s, bool dateAfterDash) {
    ExportRules r;
    r.kind = kind;
    r.fieldDelimiter = s.fieldDelimiter;
    r.decimalDelimiter = s.decimalDelimiter;
    if (kind == ExportKind::DairyComp) {
        r.headerLines = 1;
        r.fieldsNeeded = 4;
        r.litresPerHead = true;
    } else {
        r.headerLines = dateAfterDash ? 2 : 1;
        // Fields count from 1, so the pit kilograms in field 6 make six fields the minimum for a
        // DelPro row.
        r.fieldsNeeded = 6;
        r.pitField = 6;
    }
    return r;
}

// Keeps the index of the first row of each code, so a repeated code is not added up: rows 12 with
// 30 heads and 12 with 25 give 30, where sumByHerd gives 55. It must run before the pit trip,
// which reads the herdId written here.
std::vector<HerdFigures> takeByHerd(db::Connection& c, std::vector<ExportRow>& rows) {
    QHash<QString, qsizetype> firstRow;
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i)
        if (!firstRow.contains(rows[size_t(i)].code)) firstRow.insert(rows[size_t(i)].code, i);
    std::vector<HerdFigures> out;
    for (const CodedHerd& h : codedHerds(c)) {
        const QString consumo = h.consumo.trimmed();
        // A consumo of nothing but blanks counts as no code, and the herd gets no line at all,
        // unlike a herd whose codes are merely absent from the file.
        if (consumo.isEmpty()) continue;
        QStringList codes{consumo};
        if (consumo.contains(u',')) {
            codes = consumo.split(u',');
            for (QString& code : codes) code = code.trimmed();
        }
        HerdFigures f{h.id, 0, 0};
        for (const QString& code : codes) {
            const auto it = firstRow.constFind(code);
            if (it == firstRow.cend()) continue;
            ExportRow& r = rows[size_t(*it)];
            f.heads += r.heads;
            f.litres += r.litres;
            // r refers to the caller's vector, so the id stays in the rows after the return. Where
            // two herds list the same code, both take its figures and the later herd's id remains.
            r.herdId = h.id;
        }
        out.push_back(f);
    }
    return out;
}

FolderImportSteps folderImportSteps(ui::WaitFrame* frame, QWidget* parent) {
    FolderImportSteps steps;
    // All rows are passed on, including those no herd took, whose herdId takeByHerd left as it
    // was.
    steps.pitTrip = [](db::Connection& c, const QDate& date, const std::vector<ExportRow>& rows) {
        std::vector<ImportRow> pit;
        pit.reserve(rows.size());
        for (const ExportRow& r : rows) pit.push_back({r.code, r.heads, r.litres, r.pitKg, r.herdId});
        return recordPitRation(c, date, pit).warning;
    };
    // frame and parent are kept as plain pointers, so both must outlive the steps.
    steps.headCounts = [frame, parent](db::Connection& c) { SincroCab(c, frame, parent); };
    steps.notice = [parent](const ErrorMessage& m) { ui::showError(m, parent); };
    return steps;
}

// A refusal is an ordinary return, not an exception: the caller's transaction then commits the log
// line and the file is renamed like a stored one. Errors raised while storing pass through, so
// that the caller rolls everything back.
FileImport LeerDatos_CSV_Sincro(db::Connection& c, const QString& path, const QString& name,
                                const HerdFileSettings& s, const FolderImportSteps& steps) {
    FileImport out;
    const ExportKind kind = s.kind == QStringLiteral("dairy") ? ExportKind::DairyComp : ExportKind::DelPro;
    QDate date;
    bool afterDash = false;
    if (kind == ExportKind::DelPro) {
        // A name without a date leaves date invalid and is refused only after the read, so an
        // unreadable file is reported as such first. Until then the rules assume one heading line.
        if (const auto d = delproDate(name)) {
            date = d->date;
            afterDash = d->afterDash;
        }
    } else {
        date = QFileInfo(path).lastModified().date();
    }
    ExportFile file;
    const ExportRules rules = folderFileRules(kind, s, afterDash);
    if (!readExport(path, name, rules, file, &out.message)) {
        logLine(out.message + QStringLiteral(" - ") + timeText(QDateTime::currentDateTime()));
        return out;
    }
    if (!date.isValid()) {
        out.message = exportBadDate(name);
        logLine(out.message + QStringLiteral(" - ") + timeText(QDateTime::currentDateTime()));
        return out;
    }

    std::vector<HerdFigures> lines = takeByHerd(c, file.rows);
    if (!sumsFit(lines)) {
        out.message = exportSumTooLarge(name);
        logLine(out.message + QStringLiteral(" - ") + timeText(QDateTime::currentDateTime()));
        return out;
    }
    out.id = storeImportedMilking(c, date, kFolderImportUser, kind == ExportKind::DairyComp ? kShiftDairyComp : kShiftDelPro,
                                  lines);
    // Stored here means written in a transaction that is still open; it becomes final when the
    // caller commits.
    out.outcome = FileOutcome::Stored;

    QString pitFailure;
    if (steps.pitTrip) {
        // This begins a level inside the caller's transaction, so the rollback below undoes the
        // pit trip alone and leaves the milking in place.
        c.beginTrans();
        try {
            const QString warning = steps.pitTrip(c, date, file.rows);
            c.commitTrans();
            if (!warning.isEmpty()) out.notices.push_back(errorConTitulo(warning, kPitTitle, MsgIcon::Exclamation));
        } catch (const VbError& e) {
            // The inner level is closed before anything is rethrown, which keeps begins and
            // rollbacks paired for the outer transaction.
            c.rollbackTrans();
            // Another desk's lock runs the file's store again whole.
            if (dynamic_cast<const db::LockConflict*>(&e)) throw;
            const ErrorMessage m = pitTripError(e);
            out.notices.push_back(m);
            pitFailure = m.text;
        }
    }
    const QString now = timeText(QDateTime::currentDateTime());
    if (pitFailure.isEmpty())
        logLine(QStringLiteral("La importacion del archivo ") + name + QStringLiteral(" ha sido guardada correctamente - ") +
                now);
    else
        logLine(QStringLiteral("La importacion del archivo ") + name +
                QStringLiteral(" se guardó sin la racion de fosa: ") + pitFailure + QStringLiteral(" - ") + now);
    return out;
}

// The stamp's "/" would be read as a folder separator, so it becomes "-", and ":" becomes ";": the
// time 07:08:09 is written 07;08;09. The "leido" in the result is what Abrir_Sincro looks for when
// it skips files.
QString readFileName(const QString& folder, const QString& name, ExportKind kind, const QDateTime& now) {
    QString rest = name;
    if (kind == ExportKind::DairyComp)
        rest = now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).replace(u'/', u'-').replace(u':', u';') +
               QLatin1Char(' ') + name;
    const QDir dir(folder);
    QString candidate = QStringLiteral("--leido--") + rest;
    // With "--leido--x.csv" taken it tries "--leido--(1)x.csv", then "--leido--(2)x.csv", until
    // one is free.
    for (int n = 1; QFileInfo::exists(dir.filePath(candidate)); ++n)
        candidate = QStringLiteral("--leido--(%1)").arg(n) + rest;
    return candidate;
}

QString missingExportFolder(const QString& folder) {
    return QStringLiteral("no pudo encontrar la ruta de importacion de archivos de Delpro ''") + folder +
           QStringLiteral("'', verificar la misma en Velnor desde Tablero de Control - Datos Remotos");
}

namespace {

// The body's work is kept for Committed and RenamedNot; the other three mean it was rolled back.
enum class Attempt { Committed, RenameFailed, BodyFailed, CommitFailed, RenamedNot };

// Runs body in a transaction, commits it, and only then gives the file its
// new name: a desk stopped before the commit leaves the file unread under
// its own name, with nothing of it stored, and the next scan reads it. A
// folder where the file cannot be renamed is found before the commit, so
// nothing is stored. Another desk's lock runs the body again whole; kept
// out through every attempt it is CommitFailed, the file left unread. A
// rename that still fails after the commit is RenamedNot: stored, the file
// keeping its name.
Attempt storeAndRename(db::Connection& c, const std::function<void()>& body, const QString& from, const QString& to,
                       QString* reason, VbError* error) {
    // Each ends the run and rolls it back.
    struct BodyError {};
    struct NotRenamable {};
    try {
        db::runTransaction(c, [&] {
            try {
                body();
            } catch (const db::LockConflict&) {
                // LockConflict derives from VbError, so it needs its own handler first; turned
                // into BodyError it would end the run instead of letting it start again.
                throw;
            } catch (const VbError& e) {
                *error = e;
                throw BodyError{};
            }
            // Renaming changes the folder's entries, so write and search permission are asked of
            // the folder, not of the file. Being inside the transaction, a failure here still
            // rolls the body back.
            const QFileInfo source(from);
            if (!source.isFile() ||
                ::access(QFile::encodeName(source.absolutePath()).constData(), W_OK | X_OK) != 0) {
                *reason = source.isFile() ? QString::fromLocal8Bit(::strerror(errno))
                                          : QStringLiteral("el archivo ya no está en la carpeta");
                throw NotRenamable{};
            }
        });
    } catch (const BodyError&) {
        return Attempt::BodyFailed;
    } catch (const NotRenamable&) {
        return Attempt::RenameFailed;
    } catch (const VbError& e) {
        *error = e;
        // The body's own errors were turned into BodyError, so a VbError that arrives here comes
        // from the transaction itself or from a lock that never cleared.
        return Attempt::CommitFailed;
    }
    QFile f(from);
    // QFile::rename does not overwrite: if the new name was taken since readFileName chose it,
    // this fails and the file keeps its old name.
    if (!f.rename(to)) {
        *reason = f.errorString();
        return Attempt::RenamedNot;
    }
    return Attempt::Committed;
}

}  // namespace

FolderScan Abrir_Sincro(db::Connection& c, const HerdFileSettings& s, const FolderImportSteps& steps) {
    FolderScan scan;
    QString pattern;
    ExportKind kind = ExportKind::DelPro;
    if (s.kind == QStringLiteral("delpro")) {
        pattern = s.stem + QStringLiteral("*.csv");
    } else if (s.kind == QStringLiteral("dairy")) {
        // Without a "*", the stem "leche" matches only "leche.csv"; the DelPro pattern also takes
        // names such as "leche-1.csv".
        pattern = s.stem + QStringLiteral(".csv");
        kind = ExportKind::DairyComp;
    } else {
        scan.outcome = FolderScan::Outcome::UnknownKind;
        scan.message = kUnknownExportKind;
        return scan;
    }
    const QDir dir(s.folder);
    // An empty path makes QDir mean the current directory, which exists, so blank settings are
    // tested separately.
    if (s.folder.trimmed().isEmpty() || !dir.exists()) {
        scan.outcome = FolderScan::Outcome::MissingFolder;
        scan.message = missingExportFolder(s.folder);
        return scan;
    }
    // Fills in the scan and returns it, keeping the files and notices gathered so far. Each stop
    // leaves before the head counts at the end.
    auto stop = [&](const QString& text, int number) {
        scan.outcome = FolderScan::Outcome::Stopped;
        scan.message = text;
        scan.title = numberTitle(NumberTitle::ErrorNo, number);
        scan.critical = true;
        return scan;
    };

    // The names are listed once, before any rename, so files renamed in the loop do not turn up in
    // it again.
    const QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (name.isEmpty() || name.contains(QStringLiteral("leido"))) continue;
        const QString path = dir.filePath(name);
        const QString newPath = dir.filePath(readFileName(s.folder, name, kind, QDateTime::currentDateTime()));
        QString reason;
        VbError error(0, QString());
        FileImport file;
        Attempt a = storeAndRename(
            c, [&] { file = LeerDatos_CSV_Sincro(c, path, name, s, steps); }, path, newPath, &reason, &error);
        if (a == Attempt::BodyFailed) {
            // Nothing of the file stayed: the failure is logged and the file
            // renamed all the same, so that it is not read again.
            file = FileImport{};
            const QString line = QStringLiteral("Error %1 (%2) en procedimiento LeerDatos_CSV de Formulario %3 - "
                                                "archivo %4 %5")
                                     .arg(error.number())
                                     .arg(error.description(), kScreen, name,
                                          timeText(QDateTime::currentDateTime()));
            // Runs a second transaction with only the log line in it, since the first was rolled
            // back along with anything logged there. A failure here overwrites error, but line
            // already holds the first one's text.
            a = storeAndRename(c, [&] { logLine(line); }, path, newPath, &reason, &error);
            if (a == Attempt::BodyFailed || a == Attempt::CommitFailed)
                return stop(error.description() + QStringLiteral(" en procedimiento Abrir_Sincro of Formulario ") +
                                kScreen,
                            error.number());
        }
        if (a == Attempt::RenameFailed) {
            scan.refused << name;
            try {
                // The rollback took the file's log line too, so this one gets a transaction of its
                // own. If it fails, the error is dropped and the stop message below still reports
                // the file.
                db::runTransaction(c, [&] {
                    logLine(QStringLiteral("El archivo ") + name + QStringLiteral(" no se importó: no se le pudo cambiar el nombre (") +
                            reason + QStringLiteral(") - ") + timeText(QDateTime::currentDateTime()));
                });
            } catch (const VbError&) {
            }
            return stop(QStringLiteral("No se pudo cambiar el nombre del archivo ") + name + QStringLiteral(" (") + reason +
                            QStringLiteral("): no se importó y la lectura de la carpeta se detuvo. Verifique los "
                                           "permisos de la carpeta ") +
                            s.folder,
                        err::PathFileAccess);
        }
        // The file is listed neither as stored nor as refused: it keeps its name and waits for the
        // next scan.
        if (a == Attempt::CommitFailed)
            return stop(error.description() + QStringLiteral(" en procedimiento Abrir_Sincro of Formulario ") + kScreen,
                        error.number());
        if (a == Attempt::RenamedNot) {
            if (file.outcome == FileOutcome::Stored) scan.stored << name;
            return stop(QStringLiteral("El archivo ") + name + QStringLiteral(" se importó, pero no se le pudo cambiar "
                                                                               "el nombre (") +
                            reason + QStringLiteral("): quítelo de la carpeta ") + s.folder +
                            QStringLiteral(" para que no se lea otra vez."),
                        err::PathFileAccess);
        }
        (file.outcome == FileOutcome::Stored ? scan.stored : scan.refused) << name;
        for (const ErrorMessage& m : file.notices) {
            scan.notices.push_back(m);
            if (steps.notice) steps.notice(m);
        }
    }

    // Runs even when the folder held no new file. An error here marks the scan as stopped, but the
    // files already committed stay stored and listed.
    if (s.updateHeads && steps.headCounts) {
        try {
            steps.headCounts(c);
        } catch (const VbError& e) {
            return stop(e.description() + QStringLiteral(" en procedimiento Abrir_Sincro of Formulario ") + kScreen,
                        e.number());
        }
    }
    return scan;
}

}  // namespace pellavo::milk
