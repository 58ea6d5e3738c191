#include "settings/SettingsTables.h"

#include "core/db/Connection.h"
#include "core/schema/Schema.h"
#include "settings/CompanySettings.h"

namespace pellavo::settings {

using schema::Type;

namespace {

// Remote account of positions 40-42 for a company that reaches the cloud
// through its MySQL database (conexion "ODBC").
void fillCloudAccount(schema::UpgradeContext& ctx) {
    bool odbc = false;
    auto rs = ctx.conn.open(QStringLiteral("select conexion from mi_empresa"), {}, db::LockType::ReadOnly);
    for (; !rs->eof(); rs->moveNext())
        if (rs->value(0).toString() == QLatin1String("ODBC")) odbc = true;
    rs->close();
    if (!odbc) return;
    const CloudAccount account = readCloudAccount();
    ctx.conn.execute(QStringLiteral("update mi_empresa set NomBd = ?, UsBd = ?, PassBd = ? where conexion = ?"),
                     {account.base, account.user, account.password, QStringLiteral("ODBC")});
}

}  // namespace

void declareSettingsTables(schema::Catalog& c) {
    // One row, read and written by position only. Positions 0-22 come with
    // the template; the upgrade appends 23-46 in this order.
    const QString v = QStringLiteral("3.2.5");
    c.table("mi_empresa")
        .column("denominacion", Type::Text, 255)
        .column("direccion", Type::Text, 255)
        .column("telefono", Type::Text, 255)
        .column("mail", Type::Text, 255)
        .column("sin_stk", Type::Double)
        .column("stk_muy_bajo", Type::Double)
        .column("stk_bajo", Type::Double)
        .column("stk_ok", Type::Double)
        .column("fifo", Type::YesNo)
        .column("usa_umbral_stk", Type::YesNo)
        .column("ala_stk", Type::YesNo)
        .column("ala_punt", Type::YesNo)
        .column("punt_hor", Type::YesNo)
        .column("punt_kg", Type::YesNo)
        .column("dias_bk", Type::Integer)
        .column("ala_suc", Type::YesNo)
        .column("punt_bien", Type::Double)
        .column("punt_reg_desde", Type::Double)
        .column("punt_reg_hasta", Type::Double)
        .column("punt_mal", Type::Double)
        .column("cli_nube", Type::Text, 255)
        .column("serv_nube", Type::Text, 255)
        .column("pass_nube", Type::Text, 255)
        .column("conexion", Type::Text, 255).since(v)
        .column("descauto", Type::YesNo).since(v)
        .column("minutos", Type::Currency).since(v)
        .column("Actualiza_Lectura", Type::YesNo).since(v)
        .column("backup", Type::YesNo).since(v).fixup("update mi_empresa set backup = -1")
        .column("NoRepara", Type::YesNo).since(v).fixup("update mi_empresa set NoRepara = 0")
        .column("DesDelpo", Type::YesNo).since(v)
        .column("RutaDelpo", Type::Text, 255).since(v)
        .column("NomArcDelpo", Type::Text, 255).since(v)
        .column("HoraDelpo", Type::Text, 255).since(v)
        .column("TipoDelpo", Type::Text, 255).since(v)
        .column("DelCamp", Type::Text, 255).since(v).fixup("update mi_empresa set DelCamp = ','")
        .column("DelMil", Type::Text, 255).since(v).fixup("update mi_empresa set DelMil = '.'")
        .column("alasucgraf", Type::Text, 255).since(v)
        .column("no_inc_rod", Type::Long).since(v).fixup("update mi_empresa set no_inc_rod = 0")
        .column("Sinc_Prod_Lac", Type::Long).since(v).fixup("update mi_empresa set Sinc_Prod_Lac = 1")
        .column("Ala_Stock_Real", Type::Long).since(v).fixup("update mi_empresa set Ala_Stock_Real = 0")
        .column("NomBd", Type::Text, 255).since(v)
        .column("UsBd", Type::Text, 255).since(v)
        .column("PassBd", Type::Text, 255).since(v).fixup(fillCloudAccount)
        .column("act_cab_nub", Type::Long).since(v).fixup("update mi_empresa set act_cab_nub = 0")
        .column("act_cab_del", Type::Long).since(v).fixup("update mi_empresa set act_cab_del = 0")
        .column("apertura", Type::Date).since(v)
        .column("migracion", Type::Text, 255).since(v)
        // The template's row: name, address, phone and mail (never null),
        // stock thresholds in days, stock and panel switches, days between
        // backups, score grades.
        .seed({QStringLiteral("Mi Empresa"), QString(""), QString(""), QString(""),  //
               2.0, 5.0, 7.0, 10.0,                                                 //
               0, -1, 0, 0, -1, 0,                                                  //
               7, 0,                                                                //
               9.0, 5.0, 8.9, 4.9,                                                  //
               QString(""), QString(""), QString("")});

    // At most one row: the next backup date as the text "dd/mm/yyyy" (read
    // back as a date) and the backup folder.
    c.table("proximo_bk").column("fecha_bk", Type::Text, 255).column("carpeta_bk", Type::Text, 255);

    // One row per space release, written once: the moment ("dd/mm/yyyy
    // HH:mm") and the archive's full path.
    c.table("Liberaciones")
        .createdSince(v)
        .column("Id", Type::AutoId)
        .column("Fecha", Type::Text, 255)
        .column("Ruta", Type::Memo);
}

}  // namespace pellavo::settings
