#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/Globals.h"
#include "core/db/Connection.h"
#include "core/login/CompactPrincipal.h"
#include "core/login/Login.h"
#include "core/schema/CompanyDatabase.h"
#include "core/settings/LockOwner.h"
#include "core/settings/SettingsFiles.h"
#include "shell/CompanyCatalog.h"

using namespace pellavo;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CompactPrincipalTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::installCompanyCatalog();
        setConnectionKind(QStringLiteral("Acces"));
        path = program.file(QStringLiteral("Campo.mdb"));
        schema::createCompanyDatabase(path);
        writeConnectionPath(QString::fromLatin1(kCompanyConnectionFile), path);
        login::AbrirConexionPrincipal();
        auto& c = *G().Conexion_Principal;
        c.execute(QStringLiteral("create table relleno (n integer, t text)"));
        c.beginTrans();
        for (int i = 0; i < 2000; ++i) c.execute(QStringLiteral("insert into relleno values (?, ?)"), {i, QString(300, 'x')});
        c.commitTrans();
        c.execute(QStringLiteral("delete from relleno where n >= 10"));
    }
    void TearDown() override {
        login::CerrarConexionPrincipal();
        G().Ruta_Base.clear();
    }
    test::ProgramDir program;
    QTemporaryDir tempFolder;
    QString path;
};

// The open company is closed, compacted and opened again on its lock file:
// the main connection then works on the compacted file.
TEST_F(CompactPrincipalTest, ClosesCompactsAndReopensTheOpenCompany) {
    const qint64 before = QFileInfo(path).size();
    EXPECT_EQ(lockStamps(bytesOf(lockFilePath(path))), QList<QByteArray>{thisProcessLockStamp()})
        << "the login's own lock";
    EXPECT_EQ(db::compactDatabase(path, tempFolder.path()).outcome, db::CompactionOutcome::OpenHere);

    const db::CompactionResult r = login::compactPrincipalDatabase(tempFolder.path());
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_LT(QFileInfo(path).size(), before);
    ASSERT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());
    EXPECT_EQ(G().Ruta_Base, path);
    EXPECT_EQ(lockStamps(bytesOf(lockFilePath(path))), QList<QByteArray>{thisProcessLockStamp()});
    auto& c = *G().Conexion_Principal;
    EXPECT_EQ(c.scalar(QStringLiteral("select count(*) from relleno")).toInt(), 10);
    c.execute(QStringLiteral("insert into relleno values (99, 'y')"));
    auto fresh = db::openSqlite(path);
    EXPECT_EQ(fresh->scalar(QStringLiteral("select count(*) from relleno")).toInt(), 11)
        << "the reopened connection writes into the compacted file";
}

TEST_F(CompactPrincipalTest, AFailedCompactionStillReopens) {
    // Another copy took the lock over (forced open).
    {
        QFile lock(lockFilePath(path));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        lock.write("4242 otra-maquina");
    }
    const db::CompactionResult r = login::compactPrincipalDatabase(tempFolder.path());
    EXPECT_EQ(r.outcome, db::CompactionOutcome::HeldElsewhere);
    EXPECT_TRUE(G().Conexion_Principal && G().Conexion_Principal->isOpen());

    QFile::remove(path);
    QFile::remove(lockFilePath(path));
    const db::CompactionResult gone = login::compactPrincipalDatabase(tempFolder.path());
    EXPECT_EQ(gone.outcome, db::CompactionOutcome::ReopenFailed);
    EXPECT_TRUE(gone.message.contains(QStringLiteral("No se pudo volver a abrir"))) << gone.message.toStdString();
    EXPECT_FALSE(G().Conexion_Principal);
}

}  // namespace
