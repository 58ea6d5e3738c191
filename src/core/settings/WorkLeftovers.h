// The hidden temporaries of the works on company files and cabinets, and
// what is left of them when a work is killed. A cabinet is written beside
// its name (".<cabinet>.<pid>.<n>.part") and checked in a folder of its own
// (".verifica_XXXXXX"); a cabinet is extracted into ".extrae_XXXXXX" and a
// restore gathers its files in ".recuperar_XXXXXX"; a compaction writes its
// copy beside the database (".<database>.compactando"). Each carries its own
// sign of life while its work runs: a lock of an open file description on
// the file, or on a file inside the folder, which the system drops when the
// work's process ends, killed or not. So a later work in the same folder
// (a backup folder may serve several companies and desks) tells a living
// work's temporaries from a dead one's by taking that lock, never waiting.
#pragma once
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

namespace pellavo {

// The file inside a work's temporary folder that carries its sign of life.
// No file of a cabinet may take its name.
inline constexpr char kWorkLifeFile[] = ".trabajo_en_curso";

// A temporary file of a work, made new and held for as long as the object
// lives (the file itself is the work's to remove or rename).
class WorkFile {
public:
    WorkFile() = default;
    ~WorkFile();
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    // Makes the file at path, which must not exist, and holds it. False
    // when it could not be made, or when a later work took it for a dead
    // one's before it was held (another name is then to be tried). Where
    // the file system refuses byte locks the file is made all the same,
    // without a sign of life: it is then judged by its age.
    bool create(const QString& path);
    // A descriptor of the file, open for reading and writing; -1 when none.
    int descriptor() const { return m_fd; }
    // Lets go of it: the work is over, or the file has become another
    // (renamed into its final place).
    void release();

private:
    int m_fd = -1;
};

// A temporary folder of a work, ".<kind>_XXXXXX" in the parent folder, with
// its sign of life, removed with everything in it when the object goes.
class WorkFolder {
public:
    WorkFolder(const QString& parent, const QString& kind);
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    WorkFile m_life;  // declared first: let go of after the folder is gone
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// Removes from the folder (not below it) what works that are gone left
// there: each temporary whose lock it takes without waiting; where the file
// system refuses byte locks, or for a folder without its sign of life (one
// an older copy of the program left, or one just made), only when it is
// older than a day. Any other file, "BD_TMP.mdb" among them, stays.
void removeDeadWorkLeftovers(const QString& folder);

}  // namespace pellavo
