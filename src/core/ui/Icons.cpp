#include "core/ui/Icons.h"

#include <QtCore/QDir>
#include <QtCore/QStandardPaths>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <algorithm>

namespace pellavo::ui {

namespace {

using S = ImageSet;

// Menu pictures are the control ids of the ribbon: a menu row with icon
// number n shows picture n + 1; the dispatch gives the same pictures to the
// screens it opens.
constexpr IconEntry kTable[] = {
    {S::Menu, 3, "document-save", "Realizar Backup"},
    {S::Menu, 5, "user-identity", "Mis Datos"},
    {S::Menu, 9, "system-switch-user", "Cambiar Usuario"},
    {S::Menu, 10, "preferences-desktop-theme", "Temas"},
    {S::Menu, 11, "food", "Alimentos"},
    {S::Menu, 12, "package-x-generic", "Concentrados"},
    {S::Menu, 13, "view-history", "Historial de Precios"},
    {S::Menu, 14, "format-currency", "Precio de la Leche"},
    {S::Menu, 15, "view-pim-tasks", "Dietas"},
    {S::Menu, 16, "media-playlist-shuffle", "Mixers"},
    {S::Menu, 17, "animal", "Rodeos"},
    {S::Menu, 18, "tool-measure", "Lectura de Comederos"},
    {S::Menu, 19, "table", "Mantenimiento de Tablas"},
    {S::Menu, 20, "tag", "Categorias"},
    {S::Menu, 21, "draw-rectangle", "Corrales"},
    {S::Menu, 22, "edit-find", "Viajes Faltantes"},
    {S::Menu, 23, "view-list-tree", "Escenarios"},
    {S::Menu, 24, "clock", "Turnos"},
    {S::Menu, 25, "view-calendar", "Viajes"},
    {S::Menu, 26, "list-remove", "Sobrantes"},
    {S::Menu, 27, "download", "Descarga de Datos"},
    {S::Menu, 28, "view-statistics", "Auditoria"},
    {S::Menu, 29, "emblem-favorite", "Bonificacion de Operarios"},
    {S::Menu, 30, "document-export", "Egresos de Alimentos"},
    {S::Menu, 31, "view-process-tree", "Actividades"},
    {S::Menu, 34, "office-chart-bar", "Cabezas y Produccion"},
    {S::Menu, 35, "office-report", "Reporte Dinamico"},
    {S::Menu, 37, "system-users", "Usuarios"},
    {S::Menu, 38, "user-group-properties", "Perfiles"},
    {S::Menu, 39, "archive-insert", "Crear Backup"},
    {S::Menu, 40, "archive-extract", "Recuperar Backup"},
    {S::Menu, 41, "office-chart-line", "Comparativo Prescripto Vs Real"},
    {S::Menu, 42, "view-list-details", "Ver Prescripciones"},
    {S::Menu, 44, "office-chart-area", "Proyeccion de Stock"},
    {S::Menu, 45, "archive-remove", "Merma"},
    {S::Menu, 47, "system-run", "Produccion"},
    {S::Menu, 48, "accessories-calculator", "Recuento; ventana de Merma"},
    {S::Menu, 49, "wallet-open", "Compra"},
    {S::Menu, 50, "view-financial-list", "Consulta de Movimientos"},
    {S::Menu, 51, "chronometer", "Grafico de Horarios"},
    {S::Menu, 52, "office-chart-pie", "Consumo por Corral"},
    {S::Menu, 58, "preferences-desktop-wallpaper", "Cambiar Fondo"},
    {S::Menu, 500, "preferences-desktop-color", "Tema Azul"},
    {S::Menu, 501, "preferences-desktop-color", "Tema Plateado"},
    {S::Menu, 502, "preferences-desktop-color", "Tema Negro"},
    {S::Menu, 503, "preferences-desktop-color", "Tema Aqua"},
    {S::Menu, 504, "preferences-desktop-color", "Tema Clasico"},
    {S::Menu, 505, "preferences-desktop-color", "Tema del Escritorio"},
    {S::Menu, 506, "document-revert", "Fondo Original"},
    {S::Menu, 508, "preferences-system", "Tablero de Control"},
    {S::Menu, 509, "document-edit", "Crear Reporte"},
    {S::Menu, 510, "media-playlist-shuffle", "Mixers de la empresa"},

    {S::Popup, 6, "dialog-ok-apply", "backup realizado"},
    {S::Popup, 76, "dialog-error", "backup fallido"},
    {S::Popup, 507, "system-software-update", "actualizacion disponible"},

    {S::Alarm, 5, "user-identity", "operario del panel de puntajes"},

    {S::Row, rowicon::Delete, "edit-delete", "borrar la fila"},
    {S::Row, rowicon::Insert, "list-add", "insertar una fila"},
    {S::Row, rowicon::Calendar, "view-calendar", "elegir la fecha"},
    {S::Row, rowicon::Edit, "document-edit", "modificar la fila"},
    {S::Row, 10, "gnumeric-autosum", "columna que suma"},
    {S::Row, 11, "office-chart-line", "columna que promedia"},
    {S::Row, 12, "formula", "columna con ecuacion"},

    {S::Sync, 1, "emblem-success", "enviado a la nube"},
    {S::Sync, 4, "cloud-upload", "pendiente de envio"},
};

constexpr char kTheme[] = "breeze";

}  // namespace

std::span<const IconEntry> iconTable() { return kTable; }

QString iconName(ImageSet set, int number) {
    for (const IconEntry& e : kTable)
        if (e.set == set && e.number == number) return QString::fromLatin1(e.name);
    return {};
}

void useIconTheme() {
    static const bool done = [] {
        // The theme's folder is searched where Debian installs icon themes,
        // besides the places the platform already knows.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                           QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir)) paths << dir;
        if (!paths.contains(QStringLiteral("/usr/share/icons"))) paths << QStringLiteral("/usr/share/icons");
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kTheme));
        return true;
    }();
    (void)done;
}

QIcon programIcon(ImageSet set, int number, QSize tileSize) {
    useIconTheme();
    const QString name = iconName(set, number);
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QIcon(numberedTile(number, tileSize));
}

QPixmap numberedTile(int number, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((number * 47) % 360, 120, 200);
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(115));
    p.setPen(base.darker(160));
    p.setBrush(g);
    p.drawRoundedRect(r, size.width() / 6.0, size.height() / 6.0);
    QFont f = p.font();
    f.setPixelSize(std::max(6, size.height() * 2 / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::number(number));
    return pm;
}

}  // namespace pellavo::ui
