/*
 * Runs setConnectionKind over a table of kinds and checks the SQL dialect it leaves in the state
 * G() returns.
 */
#include <gtest/gtest.h>

#include "core/Globals.h"

using namespace pellavo;

TEST(Globals, ConnectionKindSetsDialect) {
    struct Case { const char* kind; const char* tipo; const char* fecha; const char* delim; const char* abre; const char* cierra; };
    // Blanks around a kind are ignored, and an unknown one falls back to Mysql, its name included.
    const Case cases[] = {
        {"Acces", "Acces", "mm dd yyyy", "#", "VAL(", ")"},
        {" Acces ", "Acces", "mm dd yyyy", "#", "VAL(", ")"},
        {"Mysql", "Mysql", "yyyy-MM-dd", "'", "CAST( ", " AS DECIMAL )"},
        {"otra cosa", "Mysql", "yyyy-MM-dd", "'", "CAST( ", " AS DECIMAL )"},
    };
    for (const Case& c : cases) {
        setConnectionKind(QString::fromUtf8(c.kind));
        EXPECT_EQ(G().Tipo_Conexion, c.tipo) << c.kind;
        EXPECT_EQ(G().Formato_Fecha, c.fecha) << c.kind;
        EXPECT_EQ(G().Delimitador_Fecha, c.delim) << c.kind;
        EXPECT_EQ(G().Abre_Numero, c.abre) << c.kind;
        EXPECT_EQ(G().Cierra_Numero, c.cierra) << c.kind;
    }
    // The last case leaves Mysql set in G(), which tests run later would see.
    setConnectionKind("Acces");
}
