// Stock tables: Movimientos_Stock (voucher headers), detalle_Movimiento_Stock
// (voucher lines) and stock_compra (FIFO purchase lots).
#pragma once

namespace pellavo::schema {
class Catalog;
}

namespace pellavo::stock {

void declareStockTables(schema::Catalog& catalog);

}  // namespace pellavo::stock
