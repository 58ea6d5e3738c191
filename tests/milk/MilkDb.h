// A company database on each engine for the milk tests: one per suite and
// engine, milkings, herds and activities emptied before each test, message
// boxes scripted, Conexion_Principal set to it.
#pragma once
#include "feeds/FeedsDb.h"
#include "milk/MilkRecords.h"

namespace pellavo::test {

class MilkDbTest : public ::testing::TestWithParam<db::Engine> {
public:
    // The databases outlive the single tests and go when the suite ends, so the next suite derived
    // from this class creates its own.
    static void TearDownTestSuite() { databases().clear(); }

protected:
    void SetUp() override {
        // A reference into the map: the first test on an engine fills its slot, and later ones
        // find it filled and reuse that database.
        auto& slot = databases()[GetParam()];
        if (!slot) slot = CompanyDb::create(GetParam());
        m_conn = slot->conn;
        // Lines go before their milkings and herds before their activities, so no row is left
        // pointing at a deleted one.
        for (const char* t : {"Detalle_Produccion_Lactea", "Produccion_Lactea", "rodeos", "actividad"})
            m_conn->execute(QStringLiteral("delete from ") + t);
        G().Conexion_Principal = m_conn;
        G().Separador_Decimal = QStringLiteral(",");
        G().Sinc_Produccion_Auto = false;
        G().Mensajes_Exito = QStringLiteral("No");
        // Kept so that TearDown can put the name back; the tests expect "Perez, Juan" as the user
        // of what they store.
        m_usuario = G().Nombre_Usuario;
        G().Nombre_Usuario = QStringLiteral("Perez, Juan");
    }
    void TearDown() override {
        G().Conexion_Principal.reset();
        G().Nombre_Usuario = m_usuario;
        G().Sinc_Produccion_Auto = false;
    }

    db::Connection& conn() { return *m_conn; }
    QVariant scalar(const QString& sql, const db::Params& p = {}) { return m_conn->scalar(sql, p); }

    void activity(int id, const QString& name) {
        m_conn->execute(QStringLiteral("insert into actividad (id, descripcion) values (?, ?)"), {id, name});
    }
    void herd(const QString& id, const QString& name, bool milk, int act) {
        m_conn->execute(QStringLiteral("insert into rodeos (id, descripcion, produce, actividad, cabezas) "
                                       "values (?, ?, ?, ?, 0)"),
                        {id, name, milk ? -1 : 0, act});
    }
    // A stored milking with its queue state; lines are (herd, heads, litres).
    qint64 stored(const QDate& d, const QString& turno, const QVariant& actualizado, const QString& proceso,
                  const QVariant& remoto, const QList<std::tuple<QString, int, int>>& lines = {}) {
        // The totals are stored as 0 whatever the lines add up to, so a test that needs true
        // totals must set them itself.
        m_conn->execute(QStringLiteral("insert into Produccion_Lactea (Fecha, Usuario, Turno, Total_Cabezas, "
                                       "Total_Litros, Actualizado, Proceso, Id_Remoto) values (?, 'Importado', ?, "
                                       "0, 0, ?, ?, ?)"),
                        {QDateTime(d, QTime(0, 0)), turno, actualizado, proceso, remoto});
        // The insert names no Id, so the new row's is read back as the greatest one. This holds
        // while nothing else inserts milkings in between.
        const qint64 id = m_conn->scalar(QStringLiteral("select max(Id) from Produccion_Lactea")).toLongLong();
        // The values go in by position, so their order must stay that of the table's columns:
        // milking, herd, heads, litres. The herd text is stored as given, which lets a test use
        // "07" for herd "7".
        for (const auto& [h, c, l] : lines)
            m_conn->execute(QStringLiteral("insert into Detalle_Produccion_Lactea values (?, ?, ?, ?)"), {id, h, c, l});
        return id;
    }
    int count(const QString& table) {
        return m_conn->scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    QStringList messages() const { return m_msgs->messageTexts(); }

    ui::ScopedScriptedMessages m_msgs;
    // Shared with the suite's database and with Conexion_Principal; TearDown lets go of the
    // global's share, and this one ends with the test object.
    std::shared_ptr<db::Connection> m_conn;
    QString m_usuario;

private:
    // Static inside the function, so the map is built on first use and is the same one for every
    // fixture derived from this class.
    static std::map<db::Engine, std::unique_ptr<CompanyDb>>& databases() {
        static std::map<db::Engine, std::unique_ptr<CompanyDb>> d;
        return d;
    }
};

}  // namespace pellavo::test
