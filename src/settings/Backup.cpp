#include "settings/Backup.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/Globals.h"
#include "core/db/Compaction.h"
#include "core/db/Connection.h"
#include "core/db/Journals.h"
#include "core/db/SqliteErrors.h"
#include "core/settings/FileNameFit.h"
#include "core/settings/LockOwner.h"
#include "core/settings/ProgramDir.h"
#include "core/settings/SettingsFiles.h"
#include "core/settings/SystemErrors.h"
#include "core/settings/SystemPaths.h"
#include "core/settings/TextFile.h"
#include "core/settings/WorkLeftovers.h"
#include "core/ui/Messages.h"
#include "core/ui/WaitFrame.h"
#include "core/ui/WaitWindow.h"
#include "core/vb/VbError.h"
#include "settings/Maintenance.h"
#include "core/ui/EventWaits.h"

// glib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libgcab.h>
#pragma pop_macro("signals")

namespace pellavo::settings {

namespace {

// The file every company's close-time outcome once shared.
const QString kSharedShutdownMessageFile = QStringLiteral("Mensaje_Backup.txt");

template <class T>
struct GDeleter {
    void operator()(T* p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GDeleter<T>>;

struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() {
        if (error) g_error_free(error);
    }
    GError** out() { return &error; }
    QString text() const { return error ? QString::fromUtf8(error->message) : QString(); }
};

[[noreturn]] void fail(const QString& text) { raise(err::PathFileAccess, text); }

// A folder that is not there, or that a folder on its way closes to this
// user.
[[noreturn]] void missingFolder(const QString& folder) {
    if (const QString refused = db::folderRefusedText(folder, QStringLiteral("la carpeta")); !refused.isEmpty())
        fail(refused);
    raise(err::PathNotFound, QStringLiteral("No existe la carpeta ") + folder);
}

[[noreturn]] void damaged(const QString& detail) {
    raise(kDamagedCabinet, QStringLiteral("El archivo no es un .CAB válido: ") + detail);
}

// A write of the program's own into folder (a cabinet, or files taken out of
// one) that the system refused, with the system's error code, said as the
// compaction says it: a full disk or missing rights are never a damaged
// cabinet. `what` begins the sentence ("No se puede escribir el .CAB");
// detail, the library's own words, goes in brackets.
[[noreturn]] void writeRefused(const QString& what, const QString& folder, int code, const QString& detail = {}) {
    QString why;
    switch (code) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS: why = systemErrorWords(code); break;
    case EACCES:
    case EPERM: why = QStringLiteral("no hay permiso para escribir en ella"); break;
    default: why = systemErrorWords(EIO); break;
    }
    const QString advice = systemErrorAdvice(code);
    const QString words = detail.isEmpty() ? QStringLiteral("error %1 del sistema").arg(code) : detail;
    fail(QStringLiteral("%1 en la carpeta %2: %3. %4 (%5)")
             .arg(what, QDir::toNativeSeparators(folder), why, advice, words));
}

// The system's error code of a failure libgcab passed on from the files it
// reads and writes; 0 for one of its own (a cabinet it cannot read).
int systemCode(const GError* e) {
    if (!e || e->domain != G_IO_ERROR) return 0;
    switch (e->code) {
    case G_IO_ERROR_NO_SPACE: return ENOSPC;
    case G_IO_ERROR_PERMISSION_DENIED: return EACCES;
    case G_IO_ERROR_READ_ONLY: return EROFS;
    default: return EIO;
    }
}

QByteArray fileChecksum(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fail(QStringLiteral("No se puede leer ") + path);
    QCryptographicHash h(QCryptographicHash::Md5);
    if (!h.addData(&f)) fail(QStringLiteral("No se puede leer ") + path);
    return h.result();
}

// A stored name that extracts inside the chosen folder: a bare file name,
// and not the one that tells a work's temporary folder is in use.
bool safeStoredName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name == QLatin1String(kWorkLifeFile))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20) return false;
    return true;
}

struct LoadedCabinet {
    GPtr<GCabCabinet> cabinet;
    GPtr<GFileInputStream> stream;
    QList<GCabFile*> files;  // owned by the cabinet
};

LoadedCabinet loadCabinet(const QString& path) {
    if (QFileInfo(path).isDir()) fail(path + QStringLiteral(" es una carpeta, no un archivo .CAB."));
    if (!QFileInfo(path).isFile()) {
        if (const QString refused = db::folderRefusedText(path, QStringLiteral("el archivo")); !refused.isEmpty())
            fail(refused);
        raise(err::FileNotFound, QStringLiteral("No se encuentra el archivo ") + path);
    }
    LoadedCabinet c;
    GPtr<GFile> file(g_file_new_for_path(QFile::encodeName(path).constData()));
    ErrorHolder e;
    c.stream.reset(g_file_read(file.get(), nullptr, e.out()));
    // The system's refusal in Spanish (the library's own words are English).
    if (!c.stream)
        fail(QStringLiteral("No se puede leer ") + path + QStringLiteral(": ") +
             systemErrorWords(systemCode(e.error) ? systemCode(e.error) : EIO) + u'.');
    c.cabinet.reset(gcab_cabinet_new());
    if (!gcab_cabinet_load(c.cabinet.get(), G_INPUT_STREAM(c.stream.get()), nullptr, e.out())) damaged(e.text());
    GPtrArray* folders = gcab_cabinet_get_folders(c.cabinet.get());
    for (guint i = 0; folders && i < folders->len; ++i) {
        auto* folder = static_cast<GCabFolder*>(g_ptr_array_index(folders, i));
        GSList* list = gcab_folder_get_files(folder);
        for (GSList* l = list; l; l = l->next) c.files << static_cast<GCabFile*>(l->data);
        g_slist_free(list);
    }
    return c;
}

// What the cabinet callbacks get: libgcab hands the same pointer to the
// file filter and to the progress callback.
struct ProgressData {
    const Progress* progress = nullptr;
    qint64 done = 0;
    qint64 total = 0;
    int last = -1;
    const QStringList* names = nullptr;  // entries to extract
};

// Called by libgcab as each entry's data starts to be written.
gboolean entryStarted(GCabFile*, gpointer) {
    if (cabinetStepHook()) cabinetStepHook()(CabinetStep::Write);
    return TRUE;
}

void reportProgress(goffset current, goffset, gpointer data) {
    auto* p = static_cast<ProgressData*>(data);
    if (!p || !p->progress || !*p->progress || p->total <= 0) return;
    const int percent = int(std::clamp<qint64>((p->done + current) * 100 / p->total, 0, 100));
    if (percent == p->last) return;
    p->last = percent;
    (*p->progress)(percent);
}

bool flushToDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite)) return false;
    return ::fsync(f.handle()) == 0;
}

struct RemoveOnExit {
    QString path;
    ~RemoveOnExit() {
        if (!path.isEmpty()) QFile::remove(path);
    }
};

gboolean extractSelected(GCabFile* file, gpointer data) {
    const auto* p = static_cast<const ProgressData*>(data);
    return p->names && p->names->contains(QString::fromUtf8(gcab_file_get_name(file))) ? TRUE : FALSE;
}

}  // namespace

QString cabinetEntryPath(const QString& folder, const QString& name) {
    if (!safeStoredName(name)) return {};
    return QDir(folder).filePath(name);
}

namespace {

// `what` begins the sentence of a write the system refused.
void extractInto(LoadedCabinet& c, const QStringList& names, const QString& folder, const Progress& progress,
                 const QString& what) {
    qint64 total = 0;
    for (GCabFile* f : std::as_const(c.files)) {
        const QString name = QString::fromUtf8(gcab_file_get_name(f));
        if (!names.contains(name)) continue;
        if (!safeStoredName(name)) damaged(QStringLiteral("nombre no permitido \"") + name + QLatin1Char('"'));
        // Never the stored name's own folder rules: the bare name only.
        gcab_file_set_extract_name(f, name.toUtf8().constData());
        total += gcab_file_get_size(f);
    }
    ProgressData pd{&progress, 0, total, -1, &names};
    GPtr<GFile> dir(g_file_new_for_path(QFile::encodeName(folder).constData()));
    ErrorHolder e;
    if (!gcab_cabinet_extract(c.cabinet.get(), dir.get(), extractSelected, reportProgress, &pd, nullptr, e.out())) {
        // libgcab's own errors are of a cabinet it cannot read; what the
        // system refused is the write of the files taken out (the cabinet
        // was opened and read already).
        if (const int code = systemCode(e.error))
            writeRefused(what, QFileInfo(folder).absolutePath(), code, e.text());
        damaged(e.text());
    }
    if (progress) progress(100);
}

}  // namespace

namespace {

// The two pieces of companyFileMark: the name of the company's folder, and
// the mark of its path.
struct CompanyMark {
    QString name, mark;
};

CompanyMark companyMark(const QString& company) {
    // The company's folder names it; its path, as this PC reaches it, tells
    // apart companies whose folders share a name (two users' program
    // folders, two catalogues).
    const QFileInfo file(company);
    const QString canonical = file.canonicalFilePath();
    const QString where = QDir::cleanPath(canonical.isEmpty() ? file.absoluteFilePath() : canonical);
    QString name = file.absoluteDir().dirName();
    if (name.isEmpty() || name == QLatin1String("/")) name = file.completeBaseName();
    // What a file system of another kind (a shared folder of Windows) may
    // refuse in a name is left out.
    for (QChar& c : name)
        if (refusedInFileName(c)) c = QLatin1Char('_');
    const QByteArray mark =
        QCryptographicHash::hash(QFile::encodeName(where), QCryptographicHash::Sha1).toHex().left(8);
    return {name, QString::fromLatin1(mark)};
}

}  // namespace

qsizetype companyMarkEnd(const QString& name) {
    // "_" and the eight small hexadecimal digits of companyMark, before the
    // extension.
    static const QRegularExpression re(QStringLiteral("_[0-9a-f]{8}(\\.[^.]*)?$"));
    const QRegularExpressionMatch m = re.match(QFileInfo(name).fileName());
    return m.hasMatch() ? 9 : 0;
}

QString companyFileMark(const QString& company) {
    if (company.isEmpty()) return {};
    const CompanyMark m = companyMark(company);
    return m.name + QLatin1Char('_') + m.mark;
}

QString companyFileName(const QString& head, const QString& company, const QString& tail) {
    if (company.isEmpty()) return head + tail;
    const CompanyMark m = companyMark(company);
    const QString fitted = fitName(head + QLatin1Char('_'), m.name, QLatin1Char('_') + m.mark + tail);
    // Only a head and tail past the bound themselves fit nowhere: the name
    // whole, which the system then refuses, saying why.
    return fitted.isEmpty() ? head + QLatin1Char('_') + m.name + QLatin1Char('_') + m.mark + tail : fitted;
}

QString backupCabinetPath(const QString& folder, const QDate& day, const QString& company) {
    QString f = folder;
    while (f.size() > 1 && (f.endsWith(QLatin1Char('/')) || f.endsWith(QLatin1Char('\\')))) f.chop(1);
    return f + QLatin1Char('/') +
           companyFileName(QStringLiteral("BackUp_") + QString::number(day.day()) + QLatin1Char('-') +
                               QString::number(day.month()) + QLatin1Char('-') + QString::number(day.year()),
                           company, QStringLiteral(".cab"));
}

void writeCabinet(const QString& cabinetPath, const QStringList& files, const Progress& progress) {
    struct Source {
        QString path, name;
        qint64 size;
        QByteArray sum;
    };
    QList<Source> sources;
    qint64 total = 0;
    // The folder the system reaches: a ".." after a link leads above the
    // link's target, not back to the folder of the link.
    const QDir target(systemFolder(cabinetPath));
    if (!target.exists()) missingFolder(target.path());
    removeDeadWorkLeftovers(target.path());
    std::vector<std::unique_ptr<db::DatabaseReadHold>> holds;
    // The copies, beside the cabinet, of databases in WAL mode: their last
    // commits are in their "-wal", not in their bytes.
    std::vector<std::unique_ptr<WorkFile>> copies;
    const auto copiesGo = qScopeGuard([&] {
        for (const auto& copy : copies) QFile::remove(copy->path());
    });
    // The permission bits every file shares: the cabinet holds them all.
    mode_t shared = 07777;
    for (const QString& path : files) {
        const QFileInfo fi(path);
        if (!fi.isFile()) {
            // A folder on the way this user may not enter hides the file: it
            // is not said to be missing.
            if (const QString refused = db::folderRefusedText(path); !refused.isEmpty()) fail(refused);
            raise(err::FileNotFound, QStringLiteral("No se encuentra el archivo ") + path);
        }
        holds.push_back(std::make_unique<db::DatabaseReadHold>(path));
        if (!holds.back()->error().isEmpty())
            fail(QStringLiteral("No se puede leer ") + path + QStringLiteral(": ") + holds.back()->error());
        if (struct stat st {}; ::stat(QFile::encodeName(path).constData(), &st) == 0) shared &= st.st_mode & 07777;
        QString source = fi.absoluteFilePath();
        if (holds.back()->wal()) {
            copies.push_back(std::make_unique<WorkFile>());
            WorkFile& copy = *copies.back();
            if (!copy.createFresh(WorkTemporary::DatabaseCopy, target.path(), path))
                writeRefused(QStringLiteral("No se puede escribir el .CAB"), target.path(), errno);
            QString why;
            if (!holds.back()->copyTo(copy.path(), copy.descriptor(), &why))
                fail(QStringLiteral("No se pudo copiar la base de datos ") + path + QStringLiteral(" para el .CAB: ") +
                     why);
            source = copy.path();
        }
        const qint64 size = QFileInfo(source).size();
        if (size > qint64(0xFFFFFFFFu))
            fail(QStringLiteral("El archivo ") + path + QStringLiteral(" es demasiado grande para un .CAB"));
        sources.append({source, fi.fileName(), size, fileChecksum(source)});
        total += size;
    }

    // The cabinet is written beside its name into a file held while it is
    // written: a later backup in the folder leaves it alone.
    WorkFile partLife;
    RemoveOnExit part;
    const QString cabinetWords = QStringLiteral("No se puede escribir el .CAB");
    if (partLife.createFresh(WorkTemporary::CabinetPart, target.path(), cabinetPath, 0, companyMarkEnd(cabinetPath)))
        part.path = partLife.path();
    else
        writeRefused(cabinetWords, target.path(), errno);
    {
        GPtr<GCabCabinet> cab(gcab_cabinet_new());
        GPtr<GCabFolder> folder(gcab_folder_new(GCAB_COMPRESSION_MSZIP));
        ErrorHolder e;
        for (const Source& s : sources) {
            GPtr<GFile> in(g_file_new_for_path(QFile::encodeName(s.path).constData()));
            GPtr<GCabFile> entry(gcab_file_new_with_file(s.name.toUtf8().constData(), in.get()));
            if (!gcab_folder_add_file(folder.get(), entry.get(), FALSE, nullptr, e.out())) fail(e.text());
        }
        if (!gcab_cabinet_add_folder(cab.get(), folder.get(), e.out())) fail(e.text());
        // Written into the very file made above (a replacement would be
        // another file, without its sign of life).
        GPtr<GFile> out(g_file_new_for_path(QFile::encodeName(part.path).constData()));
        GPtr<GFileIOStream> stream(g_file_open_readwrite(out.get(), nullptr, e.out()));
        if (!stream) writeRefused(cabinetWords, target.path(), systemCode(e.error), e.text());
        ProgressData pd{&progress, 0, total, -1};
        if (!gcab_cabinet_write(cab.get(), g_io_stream_get_output_stream(G_IO_STREAM(stream.get())), entryStarted,
                                reportProgress, &pd, nullptr, e.out())) {
            if (const int code = systemCode(e.error)) writeRefused(cabinetWords, target.path(), code, e.text());
            fail(e.text());
        }
        if (!g_io_stream_close(G_IO_STREAM(stream.get()), nullptr, e.out()))
            writeRefused(cabinetWords, target.path(), systemCode(e.error), e.text());
    }

    // Read back and compare before the cabinet takes its name.
    if (cabinetStepHook()) cabinetStepHook()(CabinetStep::Check);
    {
        LoadedCabinet c = loadCabinet(part.path);
        if (c.files.size() != sources.size()) fail(QStringLiteral("El .CAB escrito no contiene todos los archivos"));
        const WorkFolder check(target.path(), WorkFolderKind::Check);
        if (!check.isValid()) writeRefused(QStringLiteral("No se puede comprobar el .CAB escrito"), target.path(), errno);
        QStringList names;
        for (const Source& s : sources) names << s.name;
        extractInto(c, names, check.path(), {}, QStringLiteral("No se puede comprobar el .CAB escrito"));
        if (cabinetStepHook()) cabinetStepHook()(CabinetStep::Verify);
        for (const Source& s : sources) {
            const QString copy = check.filePath(s.name);
            if (QFileInfo(copy).size() != s.size || fileChecksum(copy) != s.sum)
                fail(QStringLiteral("El .CAB escrito no coincide con ") + s.path);
        }
    }
    if (!flushToDisk(part.path)) writeRefused(cabinetWords, target.path(), errno);
    // A cabinet holds its companies: it takes their permissions.
    if (::fchmod(partLife.descriptor(), shared) != 0) writeRefused(cabinetWords, target.path(), errno);
    if (cabinetStepHook()) cabinetStepHook()(CabinetStep::Replace);
    if (std::rename(QFile::encodeName(part.path).constData(), QFile::encodeName(cabinetPath).constData()) != 0)
        fail(QStringLiteral("No se puede reemplazar ") + cabinetPath + QStringLiteral(": ") +
             QString::fromLocal8Bit(std::strerror(errno)));
    part.path.clear();
    partLife.release();  // it is the cabinet now
    if (progress) progress(100);
}

std::function<void(CabinetStep)>& cabinetStepHook() {
    static std::function<void(CabinetStep)> hook;
    return hook;
}

QList<CabEntry> listCabinet(const QString& cabinetPath) {
    LoadedCabinet c = loadCabinet(cabinetPath);
    QList<CabEntry> entries;
    for (GCabFile* f : std::as_const(c.files)) {
        const QString name = QString::fromUtf8(gcab_file_get_name(f));
        if (!safeStoredName(name)) damaged(QStringLiteral("nombre no permitido \"") + name + QLatin1Char('"'));
        entries.append({name, qint64(gcab_file_get_size(f))});
    }
    return entries;
}

qint64& cabinetExtractLimit() {
    static qint64 limit = kDefaultCabinetExtractLimit;
    return limit;
}

void extractCabinet(const QString& cabinetPath, const QStringList& names, const QString& folder,
                    const Progress& progress) {
    if (!QFileInfo(folder).isDir()) missingFolder(folder);
    LoadedCabinet c = loadCabinet(cabinetPath);
    qint64 total = 0;
    for (GCabFile* f : std::as_const(c.files)) {
        const QString name = QString::fromUtf8(gcab_file_get_name(f));
        if (!safeStoredName(name)) damaged(QStringLiteral("nombre no permitido \"") + name + QLatin1Char('"'));
        // Each entry taken writes the size it states, no more.
        if (names.contains(name)) total += qint64(gcab_file_get_size(f));
    }
    if (total > cabinetExtractLimit())
        raise(kCabinetTooLarge,
              QStringLiteral("Los archivos elegidos del .CAB ocupan %1 al extraerlos, más que el máximo que se "
                             "recupera (%2). El archivo %3 puede estar dañado o no ser un BackUp de la base de datos: "
                             "no se recuperó ningún archivo.")
                  .arg(sizeText(total), sizeText(cabinetExtractLimit()), cabinetPath));
    // Into a folder of its own first: a cabinet that fails part-way leaves
    // no half-written file in the target.
    removeDeadWorkLeftovers(folder);
    const WorkFolder work(folder, WorkFolderKind::Extract);
    if (!work.isValid()) writeRefused(QStringLiteral("No se pueden extraer los archivos del .CAB"), folder, errno);
    extractInto(c, names, work.path(), progress, QStringLiteral("No se pueden extraer los archivos del .CAB"));
    for (const QString& name : names) {
        // A name asked for that no entry could have is not in the cabinet.
        const QString from = cabinetEntryPath(work.path(), name);
        const QString to = cabinetEntryPath(folder, name);
        if (from.isEmpty() || !QFileInfo(from).isFile()) continue;
        // A database meets nothing the engine kept beside an earlier file of
        // its name.
        if (name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive)) {
            const db::Placed placed = db::placeDatabase(from, to);
            if (!placed.ok) fail(QStringLiteral("No se puede escribir ") + to + QStringLiteral(" (") + placed.error + u')');
        } else if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
            fail(QStringLiteral("No se puede escribir ") + to + QStringLiteral(" (") + systemErrorWords(errno) + u')');
        }
    }
}

QString backupFolder(const QString& folder) { return folder.isEmpty() ? programDir() : folder; }

QString& backupHoldBack() {
    static QString reason;
    return reason;
}

QString withHoldBack(const QString& text) {
    return backupHoldBack().isEmpty() ? text : text + QStringLiteral("\r\n") + backupHoldBack();
}

QString closingBackupRefusal(const QString& company, const QString& folder) {
    const QString open = QFileInfo(company).canonicalFilePath();
    if (open.isEmpty()) return {};
    const QDir dir(backupFolder(folder));
    for (const char* name : {db::kCompactionTempFile, kShortCompactedCopy}) {
        if (QFileInfo(dir.filePath(QString::fromLatin1(name))).canonicalFilePath() != open) continue;
        return QStringLiteral("Fallo el archivo de BackUp \r\nde la Base de Datos\r\nNo se hizo el BackUp al cerrar: "
                              "la base de datos abierta, %1, es la copia que deja la compactación del BackUp en su "
                              "carpeta %2, y esa compactación la reemplazaría. Abra la base de datos de la empresa y "
                              "haga el BackUp desde ella.")
            .arg(open, QDir::toNativeSeparators(dir.absolutePath()));
    }
    return {};
}

QString Comprimir_Backup(QString& folder) {
    Globals& g = G();
    g.Resultado_Backup = QStringLiteral("err");
    backupHoldBack().clear();
    try {
        folder = backupFolder(folder);
        if (g.Ruta_Base.isEmpty()) return g.Resultado_Backup;
        const std::optional<LockFileWork> work = companyFileWork(g.Ruta_Base);
        if (work && !work->held()) {
            backupHoldBack() = work->refusal();
            return g.Resultado_Backup;
        }
        writeCabinet(backupCabinetPath(folder, QDate::currentDate(), g.Ruta_Base), {g.Ruta_Base});
        g.Resultado_Backup = QStringLiteral("ok");
    } catch (const VbError& e) {
        backupHoldBack() = QStringLiteral("No se pudo escribir el archivo de BackUp: ") + e.description();
    } catch (const std::exception& e) {
        backupHoldBack() = QStringLiteral("No se pudo escribir el archivo de BackUp: ") + QString::fromLocal8Bit(e.what());
    }
    return g.Resultado_Backup;
}

QString compactionOutcome(bool compacted, bool backupOk) {
    if (compacted && backupOk)
        return QStringLiteral(
            "El archivo de BackUp y Reparación \r\nde la Base de Datos se ha realizado \r\ncorrectamente.");
    if (compacted)
        return QStringLiteral(
            "Fallo el archivo de BackUp, \r\npero la Reparación de la Base de Datos \r\nse ha realizado correctamente.");
    if (backupOk)
        return QStringLiteral(
            "El archivo de BackUp se \r\nrealizó correctamente, pero \r\nfallo Reparación de la Base de Datos.");
    return QStringLiteral("Fallo el archivo de BackUp y \r\nla Reparación de la Base de Datos.");
}

MainConnection& mainConnectionHooks() {
    static MainConnection hooks{
        [] {
            if (G().Conexion_Principal) G().Conexion_Principal->close();
            G().Conexion_Principal.reset();
        },
        // Only the login opens a company file (its lock file first): until
        // the shell puts its opener in, nothing is reopened.
        [] { raise(err::InvalidProcedureCall, QStringLiteral("Falta la apertura de la base de datos de la empresa.")); },
    };
    return hooks;
}

std::function<bool(QString& folder)>& compactionHook() {
    static std::function<bool(QString&)> hook;
    return hook;
}

void Realizar_Backup(QWidget* parent) {
    Globals& g = G();
    if (g.Tipo_Conexion != QLatin1String("Acces")) {
        ui::MsgBox(QStringLiteral("La copia de seguridad en archivo .cab sólo se hace con una base de datos local. "
                                  "La base de datos de la empresa está en un servidor MySQL: haga sus copias "
                                  "en el servidor. La conexión con el servidor sigue abierta."),
                   ui::Buttons::Ok, ui::Icon::Information, QStringLiteral("Realizar Backup"), parent);
        return;
    }
    QString folder;
    if (!g.Conexion_Principal || !g.Conexion_Principal->isOpen()) mainConnectionHooks().reopen();
    try {
        auto rs = g.Conexion_Principal->open(QStringLiteral("select * from proximo_bk"));
        if (!rs->eof()) {
            const QVariant v = rs->value(1);
            folder = v.isNull() ? QString() : v.toString();
        }
        rs->close();
    } catch (const VbError&) {
        folder.clear();
    }
    try {
        g.Conexion_Principal->execute(QStringLiteral("delete from imprimir"));
    } catch (const VbError&) {
    }

    // One work from the closing to the reopening: this desk's line stays,
    // and no desk opens the company between the cabinet and the compaction.
    std::optional<LockFileWork> work = companyFileWork(g.Ruta_Base);

    bool reopened = false;
    auto reopen = [&] {
        if (reopened) return;
        reopened = true;
        ui::unloadFrmBack();
        QString failure;
        try {
            mainConnectionHooks().reopen();
        } catch (const VbError& e) {
            failure = QStringLiteral("No se pudo abrir nuevamente la base de datos de la empresa (error ") +
                      QString::number(e.number()) + QStringLiteral(": ") + e.description() + QStringLiteral(").");
        }
        // A box that waits for a person keeps no desk out.
        work.reset();
        if (!failure.isEmpty())
            ui::MsgBox(failure, ui::Buttons::Ok, ui::Icon::Critical, QStringLiteral("Realizar Backup"), parent);
    };
    struct ReopenOnExit {
        std::function<void()> f;
        ~ReopenOnExit() { f(); }
    } guard{reopen};

    mainConnectionHooks().close();
    ui::showFrmBack(QStringLiteral("Realizando Backup... Por Favor Espere"));
    ui::letScreensBreathe();
    Comprimir_Backup(folder);
    if (!g.No_Reparar) {
        ui::showFrmBack(QStringLiteral("Compactando Base de Datos... Por Favor Espere"));
        ui::letScreensBreathe();
        bool compacted = false;
        try {
            QString f = folder;
            compacted = compactionHook() && compactionHook()(f);
        } catch (const VbError&) {
            compacted = false;
        }
        g.Mensaje_Backup = withHoldBack(compactionOutcome(compacted, g.Resultado_Backup == QLatin1String("ok")));
    } else if (g.Resultado_Backup != QLatin1String("ok")) {
        reopen();
        ui::MsgBox(withHoldBack(QStringLiteral("Fallo el archivo de BackUp \r\nde la Base de Datos")), ui::Buttons::Ok,
                   ui::Icon::Exclamation, QStringLiteral("BackUp No finalizado"), parent);
    } else {
        g.Mensaje_Backup =
            QStringLiteral("El archivo de BackUp de la Base \r\nde Datos se ha realizado \r\ncorrectamente.");
    }
    reopen();
    if (g.Resultado_Backup == QLatin1String("ok") && g.Conexion_Principal && g.Conexion_Principal->isOpen()) {
        auto& conn = *g.Conexion_Principal;
        try {
            db::runTransaction(conn, [&] {
                conn.execute(QStringLiteral("delete from proximo_bk"));
                conn.execute(QStringLiteral("insert into proximo_bk values (?, ?)"),
                             {QDate::currentDate().addDays(g.Dias_Backup).toString(QStringLiteral("dd/MM/yyyy")),
                              folder});
            });
        } catch (const VbError& e) {
            ui::showError(e, QStringLiteral("Realizar_Backup"), QStringLiteral("MdiPrincipal"), parent);
        }
    }
    ui::letEventsThrough();
}

QString shutdownMessagePath(const QString& company) {
    return programFile(companyFileName(QStringLiteral("Mensaje_Backup"), company, QStringLiteral(".txt")));
}

std::function<void()>& shutdownMessageWriteHook() {
    static std::function<void()> hook;
    return hook;
}

void keepShutdownMessage(const QString& company, const QString& message) {
    if (message.isEmpty() || company.isEmpty()) return;
    // Written beside its name and renamed over it: a start that reads it
    // meanwhile finds the outcome before or after, never half of one. The
    // file beside it is a work's, held while it is written: a desk killed
    // meanwhile leaves it to the next sweep of the folder, which the program
    // folder, shared or not, may be.
    const QString path = shutdownMessagePath(company);
    const QString folder = QFileInfo(path).absolutePath();
    removeDeadWorkLeftovers(folder);
    WorkFile beside;
    if (!beside.createFresh(WorkTemporary::KeptOutcome, folder, path, 0, companyMarkEnd(path))) return;
    QFile f;
    bool written = f.open(beside.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle);
    if (written && shutdownMessageWriteHook()) shutdownMessageWriteHook()();
    const QByteArray bytes = message.toUtf8();
    written = written && f.write(bytes) == bytes.size() && f.flush() && ::fsync(beside.descriptor()) == 0;
    f.close();
    if (!written ||
        std::rename(QFile::encodeName(beside.path()).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(beside.path());
}

QString takeShutdownMessage(const QString& company) {
    QFile::remove(programFile(kSharedShutdownMessageFile));
    if (company.isEmpty()) return {};
    // Taken by renaming it to a name of this process first, held: of two
    // starts one gets it, a close that keeps a new outcome meanwhile writes
    // a file of the name again, which nothing here removes, and a start
    // killed while reading leaves a work's file the sweep judges.
    const QString path = shutdownMessagePath(company);
    const QString folder = QFileInfo(path).absolutePath();
    removeDeadWorkLeftovers(folder);
    WorkFile taken;
    if (!taken.hold(path)) return {};
    const QString takenPath = workTemporaryPath(WorkTemporary::TakenOutcome, folder, path, 0, companyMarkEnd(path));
    if (takenPath.isEmpty() ||
        std::rename(QFile::encodeName(path).constData(), QFile::encodeName(takenPath).constData()) != 0)
        return {};
    const std::optional<QString> text = readTextFile(takenPath);
    QFile::remove(takenPath);
    return text.value_or(QString());
}

}  // namespace pellavo::settings
