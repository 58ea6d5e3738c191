/*
 * Registers the feed and recipe screens, and gives the feeds module two callbacks that read
 * balances from the stock module: one for the whole catalogue and one for a single concentrate.
 */
#include "shell/FeedScreens.h"

#include "feeds/FrmAlimentos.h"
#include "feeds/FrmConcentrados.h"
#include "feeds/FrmHistorialAlim.h"
#include "feeds/FrmPrecioLeche.h"
#include "recipes/FrmRecetas.h"
#include "shell/Dispatch.h"
#include "stock/StockBalance.h"

namespace pellavo::shell {

namespace {

// The catalogue's stock column and purchase batches, from the batch balance.
std::unordered_map<qint64, feeds::StockVista> stockDeAlimentos(db::Connection& conn) {
    std::unordered_map<qint64, feeds::StockVista> out;
    for (const auto& [id, s] : stock::Comprobar_Stock_Todos(conn)) {
        // The entry is created here and filled in place, so an id the balance does not report has
        // no entry in the result.
        feeds::StockVista& v = out[id];
        v.saldo = s.saldo;
        for (const stock::LoteCompra& l : s.lotes) v.lotes.push_back({l.fechaCompra, l.stockCompra, l.restante, l.precioUni});
    }
    return out;
}

}  // namespace

// How each is shown and what runs after it closes comes from the dispatch
// table of the main window.
void registerFeedScreens() {
    feeds::setStockCatalogo(&stockDeAlimentos);
    registerScreen(QStringLiteral("carali"), [](QWidget* owner) -> QWidget* { return new feeds::FrmAlimentos(owner); },
                   ShowMode::Modal);
    feeds::setStockConcentrado([](db::Connection& conn, qint64 id, bool mezcla) {
        double saldo = 0, precio = 0;
        // The id goes into one of two arguments and the other is 0: id 7 is passed as 7, 0 when
        // mezcla is false and as 0, 7 when it is true. The price the call also takes is not used.
        stock::Comprobar_Stock(conn, 0, mezcla ? 0 : double(id), mezcla ? double(id) : 0, saldo, QString(), precio);
        return saldo;
    });
    registerScreen(QStringLiteral("caralicon"),
                   [](QWidget* owner) -> QWidget* { return new feeds::FrmConcentrados(owner); }, ShowMode::Modal);
    registerScreen(QStringLiteral("prelec"), [](QWidget* owner) -> QWidget* { return new feeds::FrmPrecioLeche(owner); },
                   ShowMode::ToolWindow);
    registerScreen(QStringLiteral("hispre"),
                   [](QWidget* owner) -> QWidget* { return new feeds::FrmHistorialAlim(owner); }, ShowMode::Modal);
    registerScreen(QStringLiteral("diet"), [](QWidget* owner) -> QWidget* { return new recipes::FrmRecetas(owner); },
                   ShowMode::Modal);
}

}  // namespace pellavo::shell
