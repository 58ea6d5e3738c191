// "Reportes disponibles en el servidor": the designer's frame FrReportes
// listing the reports that every client company shares on the cloud, each
// top-level report with its child reports, and the delete of the company's
// own shared reports.
//
// ReportWeb, rebuilt by every listing:
//   0 "ID"       report id, with a button showing the report's icon
//   1 "Nombre"   the tree column: child reports under their parent
//   2 "ICO"      icon number (hidden)
//   3 "Cliente"  name of the company that shared it (top-level rows)
//   4 "Sel"      tick box of top-level rows, the only editable column
//   5 ""         client id of the sharing company (hidden)
//   6 "elim"     delete button, only on the company's own top-level
//                reports; hidden until F5
//
// Every reply value that goes back into a statement is checked to be a
// whole number first: a listing whose rows lack one stops with a message.
#pragma once
#include <QtCore/QObject>
#include <QtCore/QString>

namespace pellavo::reports {
class FrmCreacion;
}

namespace pellavo::reports::sharing {

enum WebColumn {
    kWebColId = 0,
    kWebColNombre = 1,
    kWebColIco = 2,
    kWebColCliente = 3,
    kWebColSel = 4,
    kWebColIdCli = 5,
    kWebColElim = 6,
};

inline const QString kNoExistenDatos = QStringLiteral("No existen datos a mostrar");
inline const QString kPreguntaEliminarServidor =
    QStringLiteral("¿Esta seguro de eliminar el reporte desde el servidor?");
inline const QString kNoSePudoEliminar = QStringLiteral("No se pudo eliminar el reporte del servidor");
inline const QString kRespuestaIlegible =
    QStringLiteral("La respuesta del servidor no trae los datos esperados de los reportes");
inline const QString kServidorConError = QStringLiteral("El servidor de la nube respondió con un error (estado %1)");
// Grid icon id of the delete buttons: outside the report icon numbers.
inline constexpr int kIconoEliminar = 0x10000 + 76;

// Statements, as the server receives them.
QString listSql();
QString childrenSql(qint64 id, qint64 idCli);
QString deleteSql(const QString& table, qint64 idCli, qint64 id);

// The frame's behaviour on one designer window (made on first use, owned
// by the window).
class ReportCatalogue : public QObject {
    Q_OBJECT
public:
    static ReportCatalogue& of(FrmCreacion& form);

    // "Servidor": shows the frame, gives it the focus and lists.
    void CmdEnviar_Click();
    // Checks the account and fills ReportWeb with the catalogue.
    void Cargar_Reportes_Web();
    // F5 shows or hides the delete column.
    void ReportWeb_KeyUp(int key);
    // The delete column's button: deletes the row's report on the server
    // after asking, then lists again.
    void reportweb_ItemButtonClick(int row, int column);

private:
    explicit ReportCatalogue(FrmCreacion& form);
    void buildColumns();
    FrmCreacion& m_form;
};

}  // namespace pellavo::reports::sharing
