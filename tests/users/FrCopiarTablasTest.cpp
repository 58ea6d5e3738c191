#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

#include "CellFit.h"
#include "TestSupport.h"
#include "core/db/Connection.h"
#include "core/schema/Upgrade.h"
#include "core/ui/ScriptedMessages.h"
#include "users/FrCopiarTablas.h"

using namespace pellavo;
using pellavo::ui::Answer;
using pellavo::ui::Icon;
using Kind = pellavo::ui::ScriptedMessages::Kind;

namespace {

class FrCopiarTablasTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"Norte", "Sur"}) {
            const QString path = program.file(QStringLiteral("%1/Campo.mdb").arg(QLatin1String(name)));
            QDir().mkpath(QFileInfo(path).absolutePath());
            auto c = db::openSqlite(path, db::OpenMode::Create);
            schema::writeVersion(*c, QStringLiteral("3.2.1"));
            c->execute(QStringLiteral("create table corrales (id integer primary key, nombre text)"));
            c->execute(QStringLiteral("create table silos (id integer primary key, kilos real)"));
            if (QLatin1String(name) == QLatin1String("Norte"))
                c->execute(QStringLiteral("insert into corrales values (1, 'A'), (2, 'B'), (3, 'C')"));
            else
                c->execute(QStringLiteral("insert into silos values (9, 100)"));
            paths << path;
        }
        frame.setCompanies({{1, "Norte", QDate(2024, 3, 1), paths[0]},
                            {2, "Sur", QDate(2025, 7, 15), paths[1]},
                            {3, "Sin base", QDate(), QString()}});
    }
    qint64 count(const QString& path, const QString& table) {
        return db::openSqlite(path)->scalar("select count(*) from " + table).toLongLong();
    }
    void tick(const QString& table) {
        const auto items = frame.ListO()->findItems(table, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        items[0]->setCheckState(Qt::Checked);
    }

    test::ProgramDir program;
    ui::ScopedScriptedMessages msgs;
    QStringList paths;
    users::FrCopiarTablas frame;
};

TEST_F(FrCopiarTablasTest, CopiesTheTickedTablesOfTheChosenOriginIntoTheCurrentCompany) {
    EXPECT_EQ(frame.CMBEmp()->itemText(0), "Otra Base");
    EXPECT_EQ(frame.CMBEmp()->count(), 4);
    EXPECT_EQ(frame.CMBEmp()->currentText(), "");
    EXPECT_EQ(frame.ListD()->topLevelItem(1)->text(3), paths[1]);

    frame.chooseOrigin(1);
    EXPECT_EQ(frame.originPath(), paths[0]);
    EXPECT_EQ(frame.CMBEmp()->currentText(), "Norte");
    EXPECT_EQ(frame.ListO()->count(), 3);
    EXPECT_EQ(frame.Lbl()->text(), "3 Tablas");
    tick("corrales");
    frame.ListD()->setCurrentItem(frame.ListD()->topLevelItem(1));
    msgs->pushAnswer(Answer::Yes);
    frame.CmdTransferir()->click();

    ASSERT_EQ(msgs->calls(Kind::MsgBox).size(), 2);
    const auto ask = msgs->calls(Kind::MsgBox)[0];
    EXPECT_EQ(ask.title, "Importante");
    EXPECT_EQ(ask.icon, Icon::Question);
    EXPECT_EQ(msgs->calls(Kind::MsgBox)[1].text, "se copiaron 3 registros exitosamente");
    EXPECT_EQ(msgs->calls(Kind::MsgBox)[1].icon, Icon::Information);
    EXPECT_EQ(count(paths[1], "corrales"), 3);
    EXPECT_EQ(count(paths[1], "silos"), 1) << "not ticked";

    // Answering No copies nothing.
    msgs->clear();
    frame.ListD()->setCurrentItem(frame.ListD()->topLevelItem(1));
    db::openSqlite(paths[1])->execute(QStringLiteral("delete from corrales"));
    msgs->pushAnswer(Answer::No);
    frame.CmdTransferir()->click();
    EXPECT_EQ(msgs->calls(Kind::MsgBox).size(), 1);
    EXPECT_EQ(count(paths[1], "corrales"), 0);
}

TEST_F(FrCopiarTablasTest, RefusalsComeBeforeTheQuestion) {
    struct Case {
        const char* name;
        int origin;       // CMBEmp index, -1: none chosen
        int destination;  // ListD row, -1: none current
        QString message;
    };
    const QList<Case> cases = {
        {"no destination", 1, -1, "Seleccione la empresa DESTINO"},
        {"no origin", -1, 1, "Seleccione la empresa ORIGEN"},
        {"the same company", 1, 0, "La empresa DESTINO debe ser diferente a la empresa ORIGEN"},
        {"a company without database", 1, 2, "La empresa Sin base no tiene base de datos."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        users::FrCopiarTablas f;
        f.setCompanies({{1, "Norte", QDate(), paths[0]}, {2, "Sur", QDate(), paths[1]}, {3, "Sin base", QDate(), {}}});
        if (c.origin >= 0) f.chooseOrigin(c.origin);
        if (c.destination >= 0) f.ListD()->setCurrentItem(f.ListD()->topLevelItem(c.destination));
        msgs->clear();
        f.CmdTransferir()->click();
        ASSERT_EQ(msgs->messageTexts(), QStringList{c.message});
    }
}

TEST_F(FrCopiarTablasTest, OtherBaseAsksForAFileAndAFileThatIsNoDatabaseListsNothing) {
    const QString text = program.file(QStringLiteral("notas.mdb"));
    program.write(QStringLiteral("notas.mdb"), QByteArray(2048, 'n'));
    msgs->pushPath(paths[1]);
    msgs->pushPath(text);
    msgs->pushPath(QString());  // cancelled

    frame.chooseOrigin(0);
    const auto dialog = msgs->calls(Kind::OpenFile).value(0);
    EXPECT_EQ(dialog.text, "Seleccione el archivo de base de datos");
    EXPECT_EQ(dialog.defaultText, program.path());
    EXPECT_TRUE(dialog.filter.contains("*.mdb"));
    EXPECT_EQ(frame.originPath(), paths[1]);
    EXPECT_EQ(frame.Lbl()->text(), "3 Tablas");

    frame.chooseOrigin(0);
    EXPECT_EQ(frame.ListO()->count(), 0);
    EXPECT_EQ(frame.Lbl()->text(), "0 Tablas");
    EXPECT_EQ(msgs->messageTexts().size(), 1);
    EXPECT_TRUE(msgs->messageTexts().value(0).contains("no es una base de datos válida"));

    frame.chooseOrigin(0);
    EXPECT_EQ(frame.originPath(), text) << "a cancelled dialog keeps the origin";
    EXPECT_EQ(frame.CMBEmp()->currentIndex(), 0);

    frame.chooseOrigin(3);
    EXPECT_EQ(msgs->messageTexts().value(1), "La empresa Sin base no tiene base de datos.");
    EXPECT_EQ(frame.originPath(), text);
    EXPECT_EQ(frame.CMBEmp()->currentIndex(), 0);
}

TEST_F(FrCopiarTablasTest, FitsAndCloses) {
    frame.resize(1024, 768);
    frame.show();
    frame.chooseOrigin(1);
    EXPECT_TRUE(test::overlappingControls(&frame).isEmpty()) << test::overlappingControls(&frame).join(", ").toStdString();
    EXPECT_TRUE(test::cutCells(*frame.ListD()).isEmpty()) << test::cutCells(*frame.ListD()).join(", ").toStdString();
    test::saveShot(&frame, QStringLiteral("FrCopiarTablas"));
    frame.PushButton2()->click();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(frame.ListO()->count(), 3) << "the list stays for the next opening";
}

}  // namespace
