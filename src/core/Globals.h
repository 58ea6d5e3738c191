// Process-wide state shared by every screen, under the names the screens use.
#pragma once
#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <memory>

namespace pellavo {
namespace db {
class Connection;
class Recordset;
}  // namespace db

struct Globals {
    // Session, connection and dialect. Conexion_Principal may be replaced at
    // any time: read it at the moment of use, never keep a copy.
    std::shared_ptr<db::Connection> Conexion_Principal;
    std::shared_ptr<db::Connection> Conexion_Secundaria;
    QString Tipo_Conexion = QStringLiteral("Acces");
    QString Formato_Fecha = QStringLiteral("mm dd yyyy");
    QString Delimitador_Fecha = QStringLiteral("#");
    QString Abre_Numero = QStringLiteral("VAL(");
    QString Cierra_Numero = QStringLiteral(")");
    QString Separador_Decimal = QStringLiteral(",");
    QString Ruta_Base;
    QString Ruta_Base_Temporal;
    bool Cambiando_Empresa = false;
    std::shared_ptr<db::Recordset> Rs_Compartido_A, Rs_Compartido_B, Rs_Compartido_C, Rs_Compartido_D;

    // Current user.
    int Perfil_Usuario = 0;
    QString Nombre_Usuario;
    double Dni_Usuario = 0;
    qint64 Id_Usuario = 0;  // the usuario row the user logged in with

    // Cross-screen shared values.
    qint64 Id_Alimento_Historial = 0;
    double MS_Alimento = 0;
    QString Tabla_Catalogo;
    QString SQL_Reporte;
    QString Mensajes_Exito = QStringLiteral("No");
    bool Proyeccion_En_Pantalla = false;
    int Esquema_Colores = 0;
    int Colores_Tema = 0;

    // Company settings, one per position of mi_empresa.
    QVariant Nombre_Empresa;     // 0, text or Null
    QVariant Direccion_Empresa;  // 1, text or Null
    QString Telefono_Empresa;    // 2
    QString Mail_Empresa;        // 3
    double Dias_Sin_Stock = 0;   // 4
    double Dias_Stock_Muy_Bajo = 0;
    double Dias_Stock_Bajo = 0;
    double Dias_Stock_Ok = 0;  // 7
    bool Stock_Fifo = false;   // 8
    bool Usar_Umbrales_Stock = false;
    bool Mostrar_Alarma_Stock = false;
    bool Mostrar_Puntaje_Operarios = false;
    bool Puntaje_Por_Horarios = false;
    bool Puntaje_Por_Descarga = false;  // 13
    qint16 Dias_Backup = 0;             // 14
    bool Mostrar_Grafico = false;       // 15
    double Puntaje_Bien = 0;            // 16
    double Puntaje_Regular_Desde = 0;
    double Puntaje_Regular_Hasta = 0;
    double Puntaje_Mal = 0;  // 19
    QString Id_Cliente_Nube;  // 20
    QString Servidor_Nube;
    QString Password_Nube;
    QString Tipo_Conexion_Nube = QStringLiteral("ODBC");  // 23
    bool Descarga_Automatica = false;                     // 24
    double Minutos_Descarga = 0;                          // 25
    bool Actualizar_Lectura = false;                      // 26
    bool Backup_Automatico = false;                       // 27
    bool No_Reparar = false;                              // 28
    bool Importar_Delpo = false;                          // 29
    QString Ruta_Delpo, Archivo_Delpo, Hora_Delpo, Tipo_Delpo;  // 30-33
    QString Delimitador_Campo = QStringLiteral(",");            // 34
    QString Delimitador_Decimal = QStringLiteral(".");          // 35
    QString Grafico_Sucesos;                                    // 36
    bool No_Incluir_Rodeos = false;                             // 37
    bool Sinc_Produccion_Auto = false;                          // 38
    bool Alarma_Stock_Real = false;                             // 39
    QString Base_Nube, Usuario_Base_Nube, Password_Base_Nube;   // 40-42
    bool Actualizar_Cabezas_Nube = false;                       // 43
    bool Actualizar_Cabezas_Delpo = false;                      // 44
    QString Direccion_Migracion;                                // 46

    // Main-window state read by other screens.
    QDate Fecha_Datos_Reales;
    int Minutos_Alarma = 0;
    QString Mensaje_Backup;
    QString Resultado_Backup;
    qint16 Altura_Popup = 0;
    qint16 Estado_Fondo = 0;
    QString Archivo_Actualizacion;
    QString Archivo_Actualizacion_Dorvane;
};

Globals& G();

// The company database's connection; error 91 while none is open.
db::Connection& conexionPrincipal();

// Sets Tipo_Conexion ("Acces" stays, anything else becomes "Mysql") and the
// dialect strings that follow from it.
void setConnectionKind(const QString& kind);

}  // namespace pellavo
