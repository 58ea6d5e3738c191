/*
 * Turns a picture number within a set into an icon. programIcon makes the theme current, finds the
 * icon's name in a fixed table and asks Qt for it; when the number has no entry or the name has no
 * picture, it draws a coloured tile with the number on it. The cache keys of those tiles go into a
 * set shared by the whole process, through which isNumberedTile recognises them later. The
 * functions that look pictures up call useIconTheme themselves, so callers need no set-up call;
 * iconTable and iconName just read the table.
 */
#include "core/ui/Icons.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QStandardPaths>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <algorithm>

// The resources of a static library are registered by name.
static void initBundledIcons() { Q_INIT_RESOURCE(pellavo_icons); }

namespace pellavo::ui {

namespace {

using S = ImageSet;

// Menu pictures are the control ids of the ribbon: a menu row with icon
// number n shows picture n + 1; the dispatch gives the same pictures to the
// screens it opens. Pictures 1 to 100 are also the report designer's icon
// list: the numbers no entry uses hold pictures a report may choose.
constexpr IconEntry kTable[] = {
    {S::Menu, 3, "preferences-system-backup", "Realizar Backup"},
    {S::Menu, 5, "user-identity", "Mis Datos"},
    {S::Menu, 9, "system-switch-user", "Cambiar Usuario"},
    {S::Menu, 10, "preferences-desktop-theme", "Temas"},
    {S::Menu, 11, "pellavo-alimentos", "Alimentos: espiga"},
    {S::Menu, 12, "pellavo-concentrados", "Concentrados: bolsa de alimento"},
    {S::Menu, 13, "view-history", "Historial de Precios"},
    {S::Menu, 14, "pellavo-precio-leche", "Precio de la Leche: botella con precio"},
    {S::Menu, 15, "pellavo-dietas", "Dietas: receta con espiga"},
    {S::Menu, 16, "pellavo-mixer", "Mixers: mixer"},
    {S::Menu, 17, "pellavo-rodeos", "Rodeos: cabeza de vaca"},
    {S::Menu, 18, "pellavo-comederos", "Lectura de Comederos: comedero con regla"},
    {S::Menu, 19, "table", "Mantenimiento de Tablas"},
    {S::Menu, 20, "tag", "Categorias"},
    {S::Menu, 21, "pellavo-corrales", "Corrales: alambrado"},
    {S::Menu, 22, "appointment-missed-symbolic", "Viajes Faltantes: hora perdida"},
    {S::Menu, 23, "pellavo-escenarios", "Escenarios: cartel de caminos"},
    {S::Menu, 24, "clock", "Turnos"},
    {S::Menu, 25, "view-calendar", "Viajes"},
    {S::Menu, 26, "pellavo-sobrantes", "Sobrantes: comedero con sobrante que vuelve"},
    {S::Menu, 27, "download", "Descarga de Datos"},
    {S::Menu, 28, "document-preview", "Auditoria: revisar"},
    {S::Menu, 29, "games-highscores", "Bonificacion de Operarios: copa"},
    {S::Menu, 30, "pellavo-egresos", "Egresos de Alimentos: bolsa que sale"},
    {S::Menu, 31, "pellavo-actividades", "Actividades: establecimiento"},
    {S::Menu, 34, "pellavo-tambo", "Cabezas y Produccion: tarro de leche"},
    {S::Menu, 35, "office-report", "Reporte Dinamico"},
    {S::Menu, 37, "system-users", "Usuarios"},
    {S::Menu, 38, "user-group-properties", "Perfiles"},
    {S::Menu, 39, "archive-insert", "Crear Backup"},
    {S::Menu, 40, "archive-extract", "Recuperar Backup"},
    {S::Menu, 41, "office-chart-line", "Comparativo Prescripto Vs Real"},
    {S::Menu, 42, "document-export", "Ver Prescripciones: enviadas"},
    {S::Menu, 44, "office-chart-area", "Proyeccion de Stock"},
    {S::Menu, 45, "pellavo-merma", "Merma: bolsa que baja"},
    {S::Menu, 47, "pellavo-silo", "Produccion: silo"},
    {S::Menu, 48, "task-complete", "Recuento: planilla tildada; ventana de Merma"},
    {S::Menu, 49, "amarok_cart_add", "Compra: bolsa de compras"},
    {S::Menu, 50, "view-financial-list", "Consulta de Movimientos"},
    {S::Menu, 51, "chronometer", "Grafico de Horarios"},
    {S::Menu, 52, "office-chart-pie", "Consumo por Corral"},
    {S::Menu, 58, "preferences-desktop-wallpaper", "Cambiar Fondo"},
    {S::Menu, 500, "pellavo-tema-azul", "Tema Azul"},
    {S::Menu, 501, "pellavo-tema-plateado", "Tema Plateado"},
    {S::Menu, 502, "pellavo-tema-negro", "Tema Negro"},
    {S::Menu, 503, "pellavo-tema-aqua", "Tema Aqua"},
    {S::Menu, 504, "pellavo-tema-clasico", "Tema Clasico"},
    {S::Menu, 505, "preferences-desktop-display", "Tema del Escritorio"},
    {S::Menu, 506, "pellavo-fondo-original", "Fondo Original"},
    {S::Menu, 508, "preferences-system", "Tablero de Control"},
    {S::Menu, 509, "document-edit", "Crear Reporte"},
    {S::Menu, 510, "pellavo-mixer", "Mixers de la empresa"},

    // Pictures for the reports only.
    {S::Menu, 1, "x-office-spreadsheet", "reporte: planilla"},
    {S::Menu, 2, "x-office-document", "reporte: documento"},
    {S::Menu, 4, "office-chart-bar", "reporte: barras"},
    {S::Menu, 6, "office-chart-bar-stacked", "reporte: barras apiladas"},
    {S::Menu, 7, "office-chart-bar-percentage", "reporte: barras en porcentaje"},
    {S::Menu, 8, "office-chart-line-stacked", "reporte: lineas apiladas"},
    {S::Menu, 32, "office-chart-line-percentage", "reporte: lineas en porcentaje"},
    {S::Menu, 33, "office-chart-area-stacked", "reporte: areas apiladas"},
    {S::Menu, 36, "office-chart-area-percentage", "reporte: areas en porcentaje"},
    {S::Menu, 43, "office-chart-ring", "reporte: anillo"},
    {S::Menu, 46, "office-chart-polar", "reporte: polar"},
    {S::Menu, 53, "office-chart-scatter", "reporte: puntos"},
    {S::Menu, 54, "office-chart-line-forecast", "reporte: pronostico"},
    {S::Menu, 55, "view-statistics", "reporte: estadisticas"},
    {S::Menu, 56, "view-financial-category-income", "reporte: ingresos"},
    {S::Menu, 57, "view-financial-category-expense", "reporte: gastos"},
    {S::Menu, 59, "view-calendar-week", "reporte: semana"},
    {S::Menu, 60, "view-calendar-month", "reporte: mes"},
    {S::Menu, 61, "view-calendar-list", "reporte: lista de fechas"},
    {S::Menu, 62, "view-calendar-agenda", "reporte: agenda"},
    {S::Menu, 63, "view-calendar-timeline", "reporte: linea de tiempo"},
    {S::Menu, 64, "view-time-schedule", "reporte: cronograma"},
    {S::Menu, 65, "view-list-text", "reporte: texto"},
    {S::Menu, 66, "view-list-details", "reporte: lista"},
    {S::Menu, 67, "view-list-tree", "reporte: arbol"},
    {S::Menu, 68, "view-filter", "reporte: filtro"},
    {S::Menu, 69, "view-sort-ascending", "reporte: orden ascendente"},
    {S::Menu, 70, "view-sort-descending", "reporte: orden descendente"},
    {S::Menu, 71, "x-office-presentation", "reporte: presentacion"},
    {S::Menu, 72, "x-office-calendar", "reporte: calendario"},
    {S::Menu, 73, "text-x-generic", "reporte: texto plano"},
    {S::Menu, 74, "document-multiple", "reporte: varios documentos"},
    {S::Menu, 75, "server-database", "reporte: base de datos"},
    {S::Menu, 76, "flag-green", "reporte: bandera verde"},
    {S::Menu, 77, "flag-red", "reporte: bandera roja"},
    {S::Menu, 78, "flag-yellow", "reporte: bandera amarilla"},
    {S::Menu, 79, "flag-blue", "reporte: bandera azul"},
    {S::Menu, 80, "emblem-important", "reporte: importante"},
    {S::Menu, 81, "help-about", "reporte: informacion"},
    {S::Menu, 82, "map-flat", "reporte: mapa"},
    {S::Menu, 83, "globe", "reporte: mundo"},
    {S::Menu, 84, "weather-clear", "reporte: sol"},
    {S::Menu, 85, "weather-showers", "reporte: lluvia"},
    {S::Menu, 86, "games-achievements", "reporte: logros"},
    {S::Menu, 87, "checkmark", "reporte: tilde"},
    {S::Menu, 88, "format-number-percent", "reporte: porcentaje"},
    {S::Menu, 89, "gnumeric-autosum", "reporte: suma"},
    {S::Menu, 90, "gnumeric-pivottable", "reporte: tabla dinamica"},
    {S::Menu, 91, "labplot-xy-curve", "reporte: curva"},
    {S::Menu, 92, "labplot-spreadsheet", "reporte: hoja"},
    {S::Menu, 93, "labplot-matrix", "reporte: matriz"},
    {S::Menu, 94, "financial-budget", "reporte: presupuesto"},
    {S::Menu, 95, "financial-forecast", "reporte: proyeccion"},
    {S::Menu, 96, "taxes-finances", "reporte: dinero"},
    {S::Menu, 97, "wallet-open", "reporte: billetera"},
    {S::Menu, 98, "office-address-book", "reporte: contactos"},
    {S::Menu, 99, "view-pim-notes", "reporte: notas"},
    {S::Menu, 100, "view-pim-journal", "reporte: diario"},

    {S::Popup, 6, "dialog-ok-apply", "backup realizado"},
    {S::Popup, 76, "dialog-error", "backup fallido"},
    {S::Popup, 507, "system-software-update", "actualizacion disponible"},

    // Stock levels of the stock alarm: a bin as full as the stock, in the
    // colour of the level.
    {S::Alarm, 1, "pellavo-stock-suficiente", "stock suficiente"},
    {S::Alarm, 2, "pellavo-stock-muy-bajo", "stock muy bajo"},
    {S::Alarm, 3, "pellavo-stock-sin-stock", "sin stock"},
    {S::Alarm, 4, "pellavo-stock-bajo", "stock bajo"},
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

    {S::Picture, 5, "pellavo-logo", "logo de los reportes"},
};

// An icon theme is found by the name of its folder inside an icons directory, so this must match
// the folder's spelling.
constexpr char kTheme[] = "breeze";
// The resource folder of the pictures the program carries (core/ui/icons).
constexpr char kBundled[] = ":/icons/fallback";

// The icons made as numbered tiles, by cache key (copies share it).
QSet<qint64>& tileKeys() {
    // Built on first use. Keys are added and not removed, so the set grows with each tile icon
    // made, even when the same number is asked for twice. It has no lock: use it from the GUI
    // thread, where pixmaps belong anyway.
    static QSet<qint64> keys;
    return keys;
}

}  // namespace

// The span views the static table itself, so it stays valid for the life of the program. Its
// entries are not in order of number.
std::span<const IconEntry> iconTable() { return kTable; }

// A number means something just together with its set: 6 is "office-chart-bar-stacked" in Menu and
// "dialog-ok-apply" in Popup. For a menu row pass the picture number, which is the row's icon
// number plus one: a row with icon 2 asks for 3 and gets "preferences-system-backup".
QString iconName(ImageSet set, int number) {
    // A plain search from the top, so if a set and number were entered twice the first entry would
    // win.
    for (const IconEntry& e : kTable)
        if (e.set == set && e.number == number) return QString::fromLatin1(e.name);
    // The empty name tells programIcon that there is no entry, and leads it to draw a tile.
    return {};
}

bool hasBundledIcon(const QString& name) {
    // Needed before the test, because it registers the resource folder; until then a file in it
    // may be reported as missing.
    useIconTheme();
    // Looks just among the pictures built into the program, not in the installed theme. The name
    // comes without folder or extension: "pellavo-logo" is looked for as
    // ":/icons/fallback/pellavo-logo.svg".
    return QFile::exists(QLatin1String(kBundled) + QLatin1Char('/') + name + QStringLiteral(".svg"));
}

void useIconTheme() {
    // The lambda initialises a static, so it runs on the first call and later calls cost no more
    // than a check. A theme name set elsewhere after that is therefore not put back by calling
    // this again.
    static const bool done = [] {
        // Comes first so that the folder named below exists when Qt searches it. The function
        // stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
        initBundledIcons();
        // Behind the theme: the program's own pictures, and its copies of the
        // theme's pictures for a machine without the theme.
        QStringList fallback = QIcon::fallbackSearchPaths();
        if (!fallback.contains(QLatin1String(kBundled))) fallback << QLatin1String(kBundled);
        // The setter replaces the whole list, which is why the current paths were read and
        // extended: whatever the platform had put there stays.
        QIcon::setFallbackSearchPaths(fallback);
        // The theme's folder is searched where Debian installs icon themes,
        // besides the places the platform already knows.
        QStringList paths = QIcon::themeSearchPaths();
        // locateAll() returns just folders that exist, the user's own ahead of the system's, and
        // they are added in that order after the paths already present.
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                           QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir)) paths << dir;
        // The folders found above depend on XDG_DATA_DIRS, which a session may set without
        // /usr/share; this adds the usual place in that case, and the test avoids a second copy
        // when it was found.
        if (!paths.contains(QStringLiteral("/usr/share/icons"))) paths << QStringLiteral("/usr/share/icons");
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(QString::fromLatin1(kTheme));
        // The value itself is not used: the static needs something to hold for the lambda to run
        // once.
        return true;
    }();
    (void)done;
}

// Gives a picture for every number, so a menu row or button is not left blank for want of an
// entry. For example (Menu, 14) asks for "pellavo-precio-leche", while (Menu, 507) has no entry,
// 507 being in Popup, and gives a tile reading 507.
QIcon programIcon(ImageSet set, int number, QSize tileSize) {
    useIconTheme();
    const QString name = iconName(set, number);
    // The theme is asked before the icon is taken, because fromTheme() answers a name it cannot
    // find with a null icon, which would show as nothing.
    if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    // tileSize matters just on this path: a theme icon picks or scales its own picture when it is
    // painted.
    return numberedTileIcon(number, tileSize);
}

QPixmap numberedTile(int number, QSize size) {
    // The size must not be empty: that would give a null pixmap, on which the painter cannot
    // start.
    QPixmap pm(size);
    // A new pixmap holds undefined pixels. Clearing it leaves the corners outside the rounded
    // shape transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Steps of 47 degrees set neighbouring numbers well apart: 3 gives hue 141, 4 gives 188, and 8
    // gives 376 - 360 = 16. As 47 and 360 share no factor, a hue comes back after 360 numbers. The
    // number should not be negative, since its remainder could then fall below the 0 to 359 that a
    // hue may take.
    const QColor base = QColor::fromHsv((number * 47) % 360, 120, 200);
    // The border is drawn centred on the edge of the shape, so a pixel is kept free all round;
    // otherwise its outer half would be cut off.
    const QRectF r = QRectF(pm.rect()).adjusted(1, 1, -1, -1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, base.lighter(130));
    g.setColorAt(1, base.darker(115));
    p.setPen(base.darker(160));
    p.setBrush(g);
    // The corner radius is a sixth of each side, 8 pixels for a 48 pixel tile. Dividing by 6.0
    // keeps the fraction for sizes such as 32.
    p.drawRoundedRect(r, size.width() / 6.0, size.height() / 6.0);
    QFont f = p.font();
    // Two fifths of the height, multiplied first so that whole-number division does not turn 2 / 5
    // into 0: 32 gives 12 and 48 gives 19. The floor of 6 keeps digits on very small tiles, where
    // a height of 10 would give 4, and avoids a pixel size of 0, which QFont does not accept.
    f.setPixelSize(std::max(6, size.height() * 2 / 5));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, QString::number(number));
    return pm;
}

QIcon numberedTileIcon(int number, QSize size) {
    QIcon icon(numberedTile(number, size));
    // The key is recorded before the icon leaves this function. Copies keep the key, but adding a
    // pixmap to the icon later changes it, and the icon then no longer counts as a tile. Tiles
    // taken straight from numberedTile() are pixmaps and are not recorded.
    tileKeys().insert(icon.cacheKey());
    return icon;
}

// Compares identity, not looks: an icon built anew from the same tile pixmap has a key of its own
// and gives false. A null icon is answered before the set is searched.
bool isNumberedTile(const QIcon& icon) { return !icon.isNull() && tileKeys().contains(icon.cacheKey()); }

}  // namespace pellavo::ui
