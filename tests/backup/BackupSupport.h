// A company database opened through the login's opener (conexion.txt and
// its lock file), with the backup procedures installed and scripted messages.
#pragma once
#include <gtest/gtest.h>

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>

#include "TimeScale.h"
#include "core/db/Compaction.h"
#include "core/db/Journals.h"
#include "core/login/Login.h"
#include "core/settings/TextFile.h"
#include "core/settings/SettingsFiles.h"
#include "settings/Backup.h"
#include "settings/Maintenance.h"
#include "shell/MainWindowSupport.h"
#include "shell/SettingsScreens.h"

namespace pellavo::test {

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The entries of a folder whose names begin with a dot (what the works keep
// there while they run), sorted by name.
inline QStringList hiddenEntries(const QString& folder) {
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                                          QDir::NoDotAndDotDot,
                                                      QDir::Name))
        if (name.startsWith(u'.')) names << name;
    return names;
}

// A folder made under base whose path takes exactly `bytes` bytes (at least
// two more than base), of folders named with plain letters.
inline QString deepFolder(const QString& base, qsizetype bytes) {
    QString path = base;
    while (QFile::encodeName(path).size() < bytes) {
        const qsizetype left = bytes - QFile::encodeName(path).size() - 1;
        path += QLatin1Char('/') + QString(left > 101 ? 100 : left, QLatin1Char('c'));
    }
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
}

// Today's cabinet of the company in the folder.
inline QString todaysCabinet(const QString& folder, const QString& company) {
    return settings::backupCabinetPath(folder, QDate::currentDate(), company);
}

// Extracts the cabinet with the gcab tool into a new folder; its path.
inline QString gcabExtract(const QString& cabinet, const QString& into) {
    QDir().mkpath(into);
    QProcess p;
    p.start(QStringLiteral("gcab"), {QStringLiteral("-x"), QStringLiteral("-C"), into, cabinet});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return into;
}

// Whether this machine lets a process make a user name space of its own.
inline bool userNamespaces() {
    QProcess p;
    p.start("unshare", {"--user", "--map-root-user", "true"});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// What the desk of another system user (the child role
// "desk-of-another-user": a user name space of its own, where the files of
// this desk's user count as its own and those of any other user as
// another's) said on its last line: args are the action ("abrir",
// "compactar", "recuperar"), the database, the cabinet and the folder.
inline QString asAnotherUser(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PELLAVO_TEST_CHILD", "desk-of-another-user");
    p.setProcessEnvironment(env);
    p.start("unshare", QStringList{"--user", "--map-root-user", QCoreApplication::applicationFilePath()} + args);
    if (!p.waitForFinished(120000 * timeScale())) return "no end: " + p.errorString();
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || lines.isEmpty())
        return "ended with " + QString::number(p.exitCode()) + ": " + QString::fromUtf8(p.readAllStandardError());
    return lines.last();
}

class BackupTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        G().Conexion_Principal->close();
        G().Conexion_Principal.reset();
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), m_path);
        login::AbrirConexionPrincipal();
        shell::registerBackupScreens();
        G().Dias_Backup = 7;
        G().No_Reparar = false;
        m_folder = m_dir.file(QStringLiteral("respaldos"));
        QDir().mkpath(m_folder);
    }
    void TearDown() override {
        login::CerrarConexionPrincipal();
        db::compactionStepHook() = {};
        db::readHoldStepHook() = {};
        db::placeDatabaseHook() = {};
        settings::restoreCutHook() = {};
        MainWindowTest::TearDown();
    }

    // Rows of proximo_bk, read on a connection of our own.
    QList<QStringList> nextBackup() {
        auto c = db::openSqlite(m_path);
        QList<QStringList> rows;
        auto rs = c->open(QStringLiteral("select * from proximo_bk"));
        for (; !rs->eof(); rs->moveNext()) rows.append({rs->value(0).toString(), rs->value(1).toString()});
        return rows;
    }
    static QString inDays(int days) {
        return QDate::currentDate().addDays(days).toString(QStringLiteral("dd/MM/yyyy"));
    }
    bool mainOpen() const { return G().Conexion_Principal && G().Conexion_Principal->isOpen(); }

    // Watches the compaction the backup runs: the database as the cabinet
    // saw it (the compaction's start) and as the compaction left it.
    void watchCompaction() {
        auto original = settings::compactionHook();
        settings::compactionHook() = [this, original](QString& folder) {
            m_atCompactionStart = fileBytes(m_path);
            const bool ok = original(folder);
            m_afterCompaction = fileBytes(m_path);
            return ok;
        };
    }
    QByteArray m_atCompactionStart, m_afterCompaction;

    QString m_folder;
};

}  // namespace pellavo::test
