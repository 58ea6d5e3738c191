#include "settings/Maintenance.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtCore/QScopeGuard>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/settings/FileNameFit.h"
#include "core/schema/Schema.h"
#include "core/schema/Upgrade.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/SystemPaths.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/TextFile.h"
#include "core/settings/WorkLeftovers.h"
#include "core/vb/VbError.h"

namespace pellavo::settings {

namespace {

constexpr qsizetype kLongestPath = 4096;

bool usablePathLine(const QString& line) {
    if (line.size() > kLongestPath) return false;
    for (QChar c : line)
        if (c.unicode() < 0x20 || c == QChar::ReplacementCharacter || c.unicode() == 0x7F) return false;
    return true;
}

bool isDatabaseName(const QString& name) { return name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive); }

[[noreturn]] void refuse(const QString& text) { raise(err::PathFileAccess, text); }

// Whether a rename takes the file into the folder (both on one file system).
bool sameFileSystem(const QString& file, const QString& folder) {
    struct stat a {}, b {};
    return ::stat(QFile::encodeName(file).constData(), &a) == 0 &&
           ::stat(QFile::encodeName(folder).constData(), &b) == 0 && a.st_dev == b.st_dev;
}

// Opens, checks and reads the version of one extracted database.
void checkDatabase(const QString& path, const QString& name) {
    // A path the engine cannot open says nothing of the file.
    if (encodedSize(QFileInfo(path).canonicalFilePath()) > db::sqlitePathMost())
        refuse(QStringLiteral("No se recuperó ningún archivo: la ruta de la carpeta %1 es demasiado larga para "
                              "comprobar en ella la base de datos %2 del .CAB (la base de datos admite rutas de hasta "
                              "%3 bytes). Recupere el .CAB en una carpeta de ruta más corta.")
                   .arg(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), name)
                   .arg(db::sqlitePathMost()));
    bool valid = false;
    QString stored;
    try {
        auto conn = db::openSqlite(path, db::OpenMode::Existing);
        valid = conn->scalar(QStringLiteral("pragma integrity_check")).toString() == QLatin1String("ok");
        if (valid) stored = schema::storedVersion(*conn);
        conn->close();
    } catch (const VbError&) {
        valid = false;
    }
    if (!valid)
        refuse(QStringLiteral("El archivo ") + name +
               QStringLiteral(" del .CAB no es una base de datos válida o está dañado. No se recuperó ningún archivo."));
    if (schema::versionNumber(stored) > schema::versionNumber(schema::programVersion()))
        refuse(QStringLiteral("La base de datos ") + name + QStringLiteral(" del .CAB corresponde a la versión ") +
               stored + QStringLiteral(" del programa y este programa es la versión ") + schema::programVersion() +
               QStringLiteral(". No se recuperó ningún archivo."));
}

// Checks an extracted database whose path is too long for the engine in a
// copy of it in the short working file beside the databases, held while it
// is checked and removed after.
void checkInShortFile(const QString& extracted, const QString& shortFile, const QString& name) {
    WorkFile held;
    if (!held.create(shortFile)) {
        if (errno == EEXIST)
            refuse(QStringLiteral("No se recuperó ningún archivo (") +
                   takenShortFileText(shortFile, QStringLiteral("recuperación"), QStringLiteral("recuperando")) +
                   QStringLiteral(")."));
        refuse(QStringLiteral("No se recuperó ningún archivo: no se puede escribir ") + shortFile + QStringLiteral(" (") +
               systemErrorWords(errno) + QStringLiteral(")."));
    }
    // What lies beside it can only be a dead check's: this restore holds it.
    auto removeBeside = [&] {
        for (const QString& ending : db::journalEndings()) QFile::remove(shortFile + ending);
    };
    removeBeside();
    const auto gone = qScopeGuard([&] {
        QFile::remove(shortFile);
        removeBeside();
        held.release();
    });
    QString why;
    if (!copyIntoWorkFile(extracted, held.descriptor(), &why))
        refuse(QStringLiteral("No se recuperó ningún archivo: ") + why + QLatin1Char('.'));
    checkDatabase(shortFile, name);
}

}  // namespace

QString maintenanceCabinetName(const QDateTime& when, const QString& company) {
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    QString day = es.toString(when.date(), QStringLiteral("ddd"));
    day.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
    return companyFileName(QStringLiteral("BD_") + day + QLatin1Char('_') + QString::number(when.date().day()) +
                               QLatin1Char('_') + QString::number(when.date().month()) + QLatin1Char('_') +
                               QString::number(when.date().year()) + QLatin1Char('_') +
                               when.time().toString(QStringLiteral("HH")) + QLatin1Char('_') +
                               when.time().toString(QStringLiteral("mm")),
                           company, QStringLiteral(".cab"));
}

QString sizeText(qint64 bytes) {
    double shown = double(bytes);
    QString unit = QStringLiteral(" Bytes");
    if (bytes > 1000000) {
        shown = shown / 1024 / 1024;
        unit = QStringLiteral(" MBytes");
    } else if (bytes > 1000) {
        shown = shown / 1024;
        unit = QStringLiteral(" KBytes");
    }
    const qint64 whole = qRound64(shown);
    return (whole == 0 ? QString() : QLocale().toString(whole)) + unit;
}

QString folderPart(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? QString() : path.left(cut + 1);
}

MaintenanceSettings readMaintenanceSettings() {
    const QString path = programFile(QString::fromLatin1(kMaintenanceSettingsFile));
    MaintenanceSettings s;
    if (!QFileInfo::exists(path)) {
        writeFileBytes(path, {});
        return s;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return s;
    // Three lines at most, each read up to a bound: a file of any size or
    // content gives three usable paths or empty ones.
    QString* fields[] = {&s.cabinetToRestore, &s.extractFolder, &s.backupPath};
    for (QString* field : fields) {
        const QByteArray raw = f.readLine(kLongestPath * 4 + 2);
        if (raw.isEmpty()) break;
        QByteArray bytes = raw;
        const bool complete = bytes.endsWith('\n') || f.atEnd();
        while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
        if (!complete) {
            // Overlong: skip the rest of the line; the field stays empty.
            while (!f.atEnd() && !f.readLine(65536).endsWith('\n')) {
            }
            continue;
        }
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString line = utf8.decode(bytes);
        if (utf8.hasError()) line = fromWindows1252(bytes);
        if (usablePathLine(line)) *field = line;
    }
    return s;
}

void writeMaintenanceSettings(const MaintenanceSettings& s) {
    const QString path = programFile(QString::fromLatin1(kMaintenanceSettingsFile));
    const QString text = s.cabinetToRestore + QString::fromLatin1(kLineEnd) + s.extractFolder +
                         QString::fromLatin1(kLineEnd) + s.backupPath + QString::fromLatin1(kLineEnd);
    const QString part = path + QStringLiteral(".part");
    if (!writeFileBytes(part, text.toUtf8()) ||
        std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(part);
        raise(err::PathFileAccess, QStringLiteral("No se puede escribir ") + path);
    }
}

QStringList databaseFiles(const QString& folder) {
    if (folder.isEmpty()) return {};
    return QDir(folder).entryList({QStringLiteral("*.mdb")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

ManualBackup writeManualBackup(const QString& cabinetPath, const QStringList& files, const Progress& progress) {
    ManualBackup b;
    std::vector<std::unique_ptr<LockFileWork>> works;
    for (const QString& f : files) {
        if (const QString lock = lockFilePath(f); lock != f) {
            works.push_back(std::make_unique<LockFileWork>(lock));
            if (!works.back()->held())
                refuse(QStringLiteral("No se hizo el Back Up de la base de datos ") + f + QStringLiteral(". ") +
                       works.back()->refusal());
        }
        b.totalSize += QFileInfo(f).size();
    }
    writeCabinet(cabinetPath, files, progress);
    b.cabinetSize = QFileInfo(cabinetPath).size();
    return b;
}

MailOutcome sendBackupMail(const QString& cabinetPath) {
    if (!QFileInfo(cabinetPath).isFile())
        return {2, QStringLiteral("No se encuentra el archivo ") + cabinetPath};
    auto* p = new QProcess;
    p->setProgram(QStringLiteral("xdg-email"));
    p->setArguments({QStringLiteral("--subject"), QStringLiteral("Backup Sistema Pellavo"), QStringLiteral("--body"),
                     QStringLiteral(" "), QStringLiteral("--attach"), QFileInfo(cabinetPath).absoluteFilePath()});
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start();
    if (!p->waitForStarted(10000)) {
        const MailOutcome o{3, QStringLiteral("No se encontró el programa de correo (xdg-email): ") + p->errorString()};
        delete p;
        return o;
    }
    // The mail client shows its own window; the user writes the recipient
    // and sends or cancels there. Some clients keep xdg-email waiting until
    // they close: after a while it is left to run on its own.
    if (!p->waitForFinished(30000)) {
        QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        return {};
    }
    const int code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : 4;
    delete p;
    switch (code) {
    case 0:
        return {};
    case 1:
        return {1, QStringLiteral("Error de sintaxis en la llamada al programa de correo")};
    case 2:
        return {2, QStringLiteral("No se encuentra el archivo adjunto")};
    case 3:
        return {3, QStringLiteral("No hay un programa de correo configurado")};
    case 5:
        return {5, QStringLiteral("Sin permiso para leer el archivo adjunto")};
    default:
        return {code, QStringLiteral("El programa de correo no pudo preparar el mensaje")};
    }
}

std::function<void(RestoreCut)>& restoreCutHook() {
    static std::function<void(RestoreCut)> hook;
    return hook;
}

std::function<void()>& restoreStepHook() {
    static std::function<void()> hook;
    return hook;
}

RestoreResult restoreFromCabinet(const QString& cabinetPath, const QStringList& names, const QString& targetFolder,
                                 const Progress& progress) {
    const QDir target(targetFolder);
    if (targetFolder.isEmpty() || !target.exists()) {
        if (const QString refused = db::folderRefusedText(targetFolder, QStringLiteral("la carpeta"));
            !refused.isEmpty())
            refuse(refused);
        raise(err::PathNotFound, QStringLiteral("No existe la carpeta ") + targetFolder);
    }
    // Only bare file names: a name with a folder part could take a file of
    // the target folder out of it, or replace one outside it.
    for (const QString& name : names)
        if (cabinetEntryPath(targetFolder, name).isEmpty())
            refuse(QStringLiteral("El nombre \"") + name +
                   QStringLiteral("\" no es el de un archivo del .CAB: no se recupera nada."));
    // Each database is checked inside the work folder, or, where its path
    // there passes the engine's bound, in the short working file beside the
    // databases; where not even that fits, nothing is extracted.
    const QString canonicalTarget = QFileInfo(targetFolder).canonicalFilePath();
    const QString seenTarget = canonicalTarget.isEmpty() ? target.absolutePath() : canonicalTarget;
    const QString shortCheck = QDir(seenTarget).filePath(QString::fromLatin1(kShortRestoreCheck));
    auto checkedInWork = [&](const QString& name) {
        return encodedSize(seenTarget + QStringLiteral("/.recuperar_XXXXXX/") + name) <= db::sqlitePathMost();
    };
    for (const QString& name : names)
        if (isDatabaseName(name) && !checkedInWork(name) && encodedSize(shortCheck) > db::sqlitePathMost())
            refuse(QStringLiteral("No se recuperó ningún archivo: la ruta de la carpeta %1 es demasiado larga para "
                                  "comprobar en ella la base de datos %2 del .CAB (la base de datos admite rutas de "
                                  "hasta %3 bytes). Recupere el .CAB en una carpeta de ruta más corta.")
                       .arg(targetFolder, name)
                       .arg(db::sqlitePathMost()));
    // Each file goes where its name leads: a company file that is a link is
    // restored into the file it leads to (the link stays).
    QStringList dests;
    for (const QString& name : names) {
        const QFileInfo named(target.filePath(name));
        const QString real = named.isSymLink() ? named.canonicalFilePath() : QString();
        if (named.isSymLink() && real.isEmpty())
            refuse(QStringLiteral("No se recuperó ningún archivo: %1 es un enlace a %2, que no existe o no se puede "
                                  "alcanzar. Recupere el .CAB en la carpeta del archivo al que lleva el enlace.")
                       .arg(named.filePath(), named.symLinkTarget()));
        // As the system reaches it: a ".." after a link leads above the
        // link's target.
        dests << (real.isEmpty() ? systemPath(named.filePath()) : real);
    }
    // A work on each database to replace, from here until it is in place:
    // no desk opens it meanwhile, by the link's name or by its own.
    std::vector<std::unique_ptr<LockFileWork>> works;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!isDatabaseName(names[i])) continue;
        QStringList locks;
        for (const QString& path : {target.filePath(names[i]), dests[i]})
            if (const QString lock = lockFilePath(path); lock != path && !locks.contains(lock)) locks << lock;
        for (const QString& lock : locks) {
            works.push_back(std::make_unique<LockFileWork>(lock));
            if (!works.back()->held())
                refuse(QStringLiteral("No se recuperó ningún archivo: la base de datos ") + dests[i] +
                       QStringLiteral(" no puede reemplazarse ahora. ") + works.back()->refusal());
        }
    }

    removeDeadWorkLeftovers(targetFolder);
    const WorkFolder work(targetFolder, WorkFolderKind::Restore);
    if (!work.isValid()) raise(err::PathFileAccess, QStringLiteral("No se puede escribir en ") + targetFolder);
    extractCabinet(cabinetPath, names, work.path(), progress);
    for (const QString& name : names) {
        if (!QFileInfo(work.filePath(name)).isFile())
            refuse(QStringLiteral("El .CAB no contiene el archivo ") + name + QLatin1Char('.'));
        if (!isDatabaseName(name)) continue;
        if (checkedInWork(name))
            checkDatabase(work.filePath(name), name);
        else
            checkInShortFile(work.filePath(name), shortCheck, name);
    }

    if (restoreStepHook()) restoreStepHook()();
    // A desk that does not look at the work byte (an older copy, a file
    // system without byte locks) may have opened one meanwhile: it keeps it.
    for (const auto& w : works)
        if (const QString cameIn = w->deskCameIn(); !cameIn.isEmpty())
            refuse(QStringLiteral("No se recuperó ningún archivo: un puesto abrió la empresa mientras se extraía el "
                                  ".CAB. ") + cameIn);

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The safety copy of a file: its name and the mark, cut at the name's end
    // where the whole (and the room asked for) would pass the longest file
    // name; a number added while a file of that name, or a file of the
    // engine beside it, is there.
    auto safetyCopy = [&](const QString& dest, qsizetype room) {
        const QDir folder = QFileInfo(dest).absoluteDir();
        const QString name = QFileInfo(dest).fileName();
        auto named = [&](const QString& ending) {
            const QString tail = QLatin1String(db::kSafetyCopyMark) + stamp + ending;
            const QString fitted = fitName({}, name, tail, kFileNameMost - room);
            return folder.filePath(fitted.isEmpty() ? name + tail : fitted);
        };
        QString safety = named({});
        for (int n = 2; QFileInfo::exists(safety) || !db::journalsBeside(safety).isEmpty(); ++n)
            safety = named(QLatin1Char('_') + QString::number(n));
        return safety;
    };
    auto renamed = [](const QString& from, const QString& to) {
        return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    };
    const QString journalEnding = QStringLiteral("-journal");
    RestoreResult done;
    QStringList notices;
    // What was gathered so far, after a failure's own sentence.
    auto withNotices = [&](const QString& text) {
        return notices.isEmpty() ? text : text + QStringLiteral("\r\n") + notices.join(QStringLiteral("\r\n"));
    };
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString& dest = dests[i];
        const bool database = isDatabaseName(name);
        const QString destFolder = QFileInfo(dest).absolutePath();
        // The new file on the file system of the one it replaces.
        WorkFile near;
        QString incoming = work.filePath(name);
        if (!sameFileSystem(incoming, destFolder)) {
            QString why;
            if (!near.createFresh(WorkTemporary::DatabaseCopy, destFolder, dest) ||
                !copyIntoWorkFile(incoming, near.descriptor(), &why)) {
                if (!near.path().isEmpty()) QFile::remove(near.path());
                refuse(withNotices(QStringLiteral("No se pudo escribir el archivo recuperado junto a %1 (%2). No se "
                                                  "reemplazó el archivo.")
                                       .arg(dest, why.isEmpty() ? systemErrorWords(errno) : why)));
            }
            incoming = near.path();
        }
        const auto nearGoes = qScopeGuard([&] {
            if (!near.path().isEmpty()) QFile::remove(near.path());
        });

        if (database && !QFileInfo::exists(dest)) {
            // A restore cut after the old file left its name for its safety
            // copy and before its journal followed it: the journal goes on to
            // its file now.
            if (const QString cut = db::cutRestoreSafetyCopy(dest); !cut.isEmpty()) {
                if (!renamed(dest + journalEnding, cut + journalEnding))
                    refuse(withNotices(QStringLiteral("No se pudo llevar el diario %1 junto a la copia de seguridad %2 "
                                                      "(%3). No se reemplazó el archivo.")
                                           .arg(dest + journalEnding, cut, systemErrorWords(errno))));
                notices << QStringLiteral("Una recuperación anterior se cortó cuando la base de datos %1 ya había "
                                          "quedado como su copia de seguridad %2 y antes de que el diario de su "
                                          "transacción sin terminar la siguiera: ese diario se guardó ahora junto a "
                                          "ella como %3; al abrir la copia con el programa se deshace la transacción.")
                               .arg(dest, QFileInfo(cut).fileName(), QFileInfo(cut + journalEnding).fileName());
            }
        }

        struct stat old {};
        const bool replacing = ::stat(QFile::encodeName(dest).constData(), &old) == 0;
        db::PlaceOptions over;
        // The restored file keeps the permissions of the one it replaces.
        if (replacing) over.mode = int(old.st_mode & 07777);
        if (replacing) {
            // The old database at its last committed state: opening it plays
            // back what a desk cut off mid-transaction left in its journal.
            std::optional<db::DatabaseReadHold> hold;
            QString unsettled;
            if (database) {
                hold.emplace(dest);
                unsettled = hold->error();
                if (unsettled.isEmpty() && db::hotJournalBeside(dest))
                    unsettled = QStringLiteral("el diario no pudo aplicarse");
            }
            if (unsettled.isEmpty()) {
                // A copy, taken through the hold (the commits a "-wal" holds
                // included), put beside the file under its own name.
                const QString safety = safetyCopy(dest, 0);
                WorkFile copy;
                QString why;
                const bool copied =
                    copy.createFresh(WorkTemporary::DatabaseCopy, destFolder, dest) &&
                    (hold ? hold->copyTo(copy.path(), copy.descriptor(), &why)
                          : copyIntoWorkFile(dest, copy.descriptor(), &why));
                if (why.isEmpty() && !copied) why = systemErrorWords(errno);
                hold.reset();
                db::Placed kept;
                if (copied) {
                    db::PlaceOptions keep;
                    keep.replace = false;
                    keep.mode = over.mode;
                    kept = db::placeDatabase(copy.path(), safety, keep);
                    why = kept.error;
                }
                if (!kept.ok) {
                    if (!copy.path().isEmpty()) QFile::remove(copy.path());
                    refuse(withNotices(QStringLiteral("No se pudo guardar la copia de seguridad de %1 (%2). No se "
                                                      "reemplazó el archivo.")
                                           .arg(dest, why)));
                }
                done.kept << safety;
                if (!database) {
                    if (::chmod(QFile::encodeName(incoming).constData(), mode_t(over.mode)) != 0 ||
                        !renamed(incoming, dest))
                        refuse(withNotices(QStringLiteral("No se pudo reemplazar %1 (%2). Se conserva el archivo "
                                                          "anterior.")
                                               .arg(dest, systemErrorWords(errno))));
                    continue;
                }
                // What lies beside the old file goes into it, or aside, before
                // the new one comes in.
                const db::Placed placed = db::placeDatabase(incoming, dest, over);
                if (!placed.ok)
                    refuse(withNotices(
                        placed.busy
                            ? QStringLiteral("No se pudo reemplazar %1: otro programa la tiene abierta (%2). Se "
                                             "conserva el archivo anterior; su copia de seguridad %3 quedó también.")
                                  .arg(dest, placed.error, QFileInfo(safety).fileName())
                            : QStringLiteral("No se pudo reemplazar %1 (%2). Se conserva el archivo anterior.")
                                  .arg(dest, placed.error)));
                if (!placed.notice.isEmpty()) notices << placed.notice;
                continue;
            }
            hold.reset();
            // Its journal could not be played back (another process keeps a
            // lock, or this desk may not read it), or the file is in use.
            const db::JournalState journal = db::journalState(dest);
            if (journal != db::JournalState::Hot && journal != db::JournalState::Unreadable)
                refuse(withNotices(QStringLiteral("No se recuperó %1: la base de datos está en uso por otro programa "
                                                  "(%2). Ciérrelo y vuelva a intentarlo.")
                                       .arg(dest, unsettled)));
            // No order of renames moves a file and its journal in one step:
            // the old file leaves its name first (for its safety copy), then
            // its journal follows it, renamed (one this desk may not read is
            // never copied), and only then does the new file come in. The
            // file is never left without its journal at a name a desk opens,
            // nor the new one beside the old journal; a cut between the first
            // two leaves the journal at a name without a file, which the next
            // restore takes to its safety copy (cutRestoreSafetyCopy).
            const QString safety = safetyCopy(dest, encodedSize(journalEnding));
            if (!renameNoReplace(dest, safety))
                refuse(withNotices(QStringLiteral("No se pudo apartar la base de datos %1 como su copia de seguridad "
                                                  "(%2). No se reemplazó el archivo.")
                                       .arg(dest, systemErrorWords(errno))));
            if (restoreCutHook()) restoreCutHook()(RestoreCut::OldFileLeft);
            if (!renamed(dest + journalEnding, safety + journalEnding)) {
                const int why = errno;
                const bool back = renamed(safety, dest);
                refuse(withNotices(
                    back ? QStringLiteral("No se pudo llevar el diario de %1 junto a su copia de seguridad (%2). Se "
                                          "conserva el archivo anterior.")
                               .arg(dest, systemErrorWords(why))
                         : QStringLiteral("No se pudo llevar el diario de %1 junto a su copia de seguridad (%2), ni "
                                          "volver a poner la base de datos en su lugar: quedó como %3, y su diario "
                                          "como %4. Vuelva a intentar la recuperación.")
                               .arg(dest, systemErrorWords(why), safety, dest + journalEnding)));
            }
            if (restoreCutHook()) restoreCutHook()(RestoreCut::JournalFollowed);
            const QString unread = journal == db::JournalState::Unreadable
                                       ? QStringLiteral("del usuario %1, que este puesto no puede leer")
                                             .arg(fileOwnerName(safety + journalEnding))
                                       : QString();
            const QString keptNotice =
                unread.isEmpty()
                    ? QStringLiteral("La base de datos %1 tenía una transacción sin terminar (de un puesto que se cortó "
                                     "mientras grababa) que no pudo deshacerse (%2): su copia de seguridad %3 es el "
                                     "archivo tal como estaba, y el diario de esa transacción se guardó junto a ella "
                                     "como %4; al abrir la copia con el programa se deshace la transacción.")
                          .arg(dest, unsettled, QFileInfo(safety).fileName(),
                               QFileInfo(safety + journalEnding).fileName())
                    : QStringLiteral("La base de datos %1 tenía junto a ella el diario de una transacción sin terminar "
                                     "%2: su copia de seguridad %3 es el archivo tal como estaba, y ese diario se "
                                     "guardó junto a ella como %4, sin abrirlo; al abrir la copia como ese usuario se "
                                     "deshace la transacción.")
                          .arg(dest, unread, QFileInfo(safety).fileName(),
                               QFileInfo(safety + journalEnding).fileName());
            const db::Placed placed = db::placeDatabase(incoming, dest, over);
            if (!placed.ok) {
                // The old file back, then its journal: only with both back is
                // the old file kept.
                const bool fileBack = renameNoReplace(safety, dest);
                const bool journalBack = fileBack && renamed(safety + journalEnding, dest + journalEnding);
                if (journalBack)
                    refuse(withNotices(QStringLiteral("No se pudo reemplazar %1 (%2). Se conserva el archivo anterior.")
                                           .arg(dest, placed.error)));
                notices << keptNotice;
                refuse(withNotices(QStringLiteral("No se pudo reemplazar %1 (%2), ni volver a ponerla en su lugar: la "
                                                  "base de datos anterior quedó como %3.")
                                       .arg(dest, placed.error, fileBack ? dest : safety)));
            }
            done.kept << safety;
            notices << keptNotice;
            if (!placed.notice.isEmpty()) notices << placed.notice;
            continue;
        }
        if (!database) {
            if (!renamed(incoming, dest))
                refuse(withNotices(QStringLiteral("No se pudo escribir %1 (%2).").arg(dest, systemErrorWords(errno))));
            continue;
        }
        // No file of that name: what lies beside it belongs to none and is
        // set aside.
        const db::Placed placed = db::placeDatabase(incoming, dest, over);
        if (!placed.ok)
            refuse(withNotices(QStringLiteral("No se pudo escribir %1 (%2).").arg(dest, placed.error)));
        if (!placed.notice.isEmpty()) notices << placed.notice;
    }
    done.notice = notices.join(QStringLiteral("\r\n"));
    return done;
}

}  // namespace pellavo::settings
