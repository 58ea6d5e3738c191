/*
 * Pins the user-visible wording of errors: first the Spanish description belonging to each number,
 * then the finished message boxes built from it. The lookup and the thrown VbError are compared
 * with the same table row, so an error shown directly and one caught after raise() read alike. The
 * message builders turn a number, a description and the names of a procedure and its container
 * into a text, a title and an icon, and nothing is displayed here. Comparisons are exact, so
 * accents, spaces and final full stops count.
 */
#include <gtest/gtest.h>

#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"

using namespace pellavo;

// Every description is Spanish, whatever raised it: the boxes that show
// one read it as the program's own words.
TEST(VbErrors, EveryNumberHasItsSpanishDescription) {
    struct Case {
        int number;
        const char* description;
    };
    // Some descriptions end with a full stop and some do not; that is part of the expected text. A
    // new err constant needs a row here for its wording to be checked, because the loop sees
    // nothing but this table.
    const Case cases[] = {
        {err::InvalidProcedureCall, "Llamada a procedimiento o argumento no válidos"},
        {err::Overflow, "Desbordamiento"},
        {err::OutOfMemory, "Memoria insuficiente"},
        {err::SubscriptOutOfRange, "El subíndice está fuera del intervalo"},
        {err::DivisionByZero, "División por cero"},
        {err::TypeMismatch, "No coinciden los tipos"},
        {err::BadFileNameOrNumber, "Nombre o número de archivo incorrecto"},
        {err::FileNotFound, "No se encontró el archivo"},
        {err::FileAlreadyExists, "El archivo ya existe"},
        {err::InputPastEndOfFile, "Se intentó leer más allá del final del archivo"},
        {err::PermissionDenied, "Permiso denegado"},
        {err::PathFileAccess, "Error de acceso a la ruta o al archivo"},
        {err::PathNotFound, "No se encontró la ruta de acceso"},
        {err::ObjectNotSet, "La variable de objeto o de bloque With no está establecida"},
        {err::InvalidUseOfNull, "Uso no válido de Null"},
        {err::ObjectUnloaded, "El objeto se descargó"},
        {err::InvalidPropertyValue, "Valor de propiedad no válido"},
        {err::FormAlreadyDisplayed, "El formulario ya se está mostrando; no se puede mostrar en forma modal"},
        {err::CantShowNonModal, "No se puede mostrar un formulario no modal mientras se muestra uno modal"},
        {err::ObjectRequired, "Se requiere un objeto"},
        {err::BofOrEof,
         "BOF o EOF es verdadero, o el registro actual se eliminó. La operación solicitada requiere un registro "
         "actual."},
        {err::ItemNotFound,
         "No se encontró el elemento en la colección que corresponde al nombre o al ordinal pedido."},
        {err::ObjectClosed, "No se permite la operación si el objeto está cerrado."},
        {err::DialogCancelled, "Se eligió Cancelar."},
        {err::AdoSyntax, "La instrucción contenía uno o más errores."},
        {err::AdoMultipleStep,
         "Una operación de varios pasos generó errores. Compruebe el estado de cada valor. No se realizó ningún "
         "cambio."},
        {err::AdoProvider, "Error no especificado"},
        {err::AdoAuthentication, "Error de autenticación."},
        {err::AdoEmptyCommand, "No se estableció el texto de la instrucción."},
    };
    for (const Case& c : cases) {
        // Comparing as UTF-8 std::string lets a failure print the accented text readably. The
        // number is added because the descriptions alone do not show which constant failed.
        EXPECT_EQ(vbErrorDescription(c.number).toStdString(), c.description) << c.number;
        try {
            // The C library also has a raise(int), for signals, so the namespace is written out to
            // make sure the VB error is the one thrown.
            pellavo::raise(c.number);
            // Reached if nothing was thrown. ADD_FAILURE records it without ending the test, so
            // the remaining numbers are still tried.
            ADD_FAILURE() << "raise returned";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
        }
    }
    // An unknown number gives an empty text, neither an error nor a general description.
    EXPECT_EQ(vbErrorDescription(12345), "");
    // The table uses the constants on both sides and would not notice a changed value, so this one
    // is fixed as a literal.
    EXPECT_EQ(err::AdoEmptyCommand, -2147217908);
}

TEST(VbErrors, MessageFormsGiveWholeTexts) {
    // A ready-made error for the builders that accept a VbError. Others take the number and
    // description separately, which lets a row pair a number with wording of its own, such as
    // "Sintaxis" for err::AdoSyntax.
    const VbError e13(err::TypeMismatch, vbErrorDescription(err::TypeMismatch));
    struct Case {
        ErrorMessage m;
        const char* text;
        const char* title;
        MsgIcon icon;
    };
    // Spaces at the ends of titles are deliberate parts of the expected value, as in "Error en
    // Cargar_Viajes " and " Error 13". The errorInProcedure rows cover its title choices: "Error"
    // when none is given, the program's name, or the number as in "Error 5". Its icon is None
    // unless one is passed, whereas errorConTitulo falls back to Critical. errorConTitulo takes
    // its text as it stands and builds the title from a NumberTitle and a number, or uses a given
    // string.
    const Case cases[] = {
        {errorEnFormulario(e13, "Cargar_Viajes", "FrmAuditoria"),
         "Error 13 (No coinciden los tipos) en procedimiento Cargar_Viajes de Formulario FrmAuditoria",
         "Error en Cargar_Viajes ", MsgIcon::Critical},
        {errorEnModulo(53, "No se encontró el archivo", "Guardar_Seteos", "Module1"),
         "Error 53 (No se encontró el archivo) en procedimiento Guardar_Seteos de Módulo Module1", "Error en Guardar_Seteos ",
         MsgIcon::Critical},
        {errorEnModulo(err::AdoSyntax, "Sintaxis", "ExportarReport_Excel", "Exportarxls"),
         "Error -2147217900 (Sintaxis) en procedimiento ExportarReport_Excel de Módulo Exportarxls",
         "Error en ExportarReport_Excel ", MsgIcon::Critical},
        {errorPantalla(e13, "CmdGrabar_Click", "FrmConcentrados"),
         "Error 13 (No coinciden los tipos) en procedimiento CmdGrabar_Click de Formulario FrmConcentrados",
         " Error FrmConcentrados", MsgIcon::Critical},
        {errorInProcedure(11, "División por cero", "Calcular", "FrmRecetas", InProcedureTitle::Program),
         "Error 11 (División por cero) in procedure Calcular of Formulario FrmRecetas", "Velnor", MsgIcon::None},
        {errorInProcedure(e13, "CmdGrabar_Click", "FrmHistorialAlim"),
         "Error 13 (No coinciden los tipos) in procedure CmdGrabar_Click of Formulario FrmHistorialAlim", "Error",
         MsgIcon::None},
        {errorInProcedure(5, "Llamada a procedimiento o argumento no válidos", "Buscar_Puntaje_OP", "MdiPrincipaL",
                          InProcedureTitle::ErrorNumber, MsgIcon::Critical),
         "Error 5 (Llamada a procedimiento o argumento no válidos) in procedure Buscar_Puntaje_OP of Formulario MdiPrincipaL",
         "Error 5", MsgIcon::Critical},
        {errorInModuleProcedure(75, "Error de acceso a la ruta o al archivo", "GetFileVersionInformation", "Module3"),
         "Error 75 (Error de acceso a la ruta o al archivo) in procedure GetFileVersionInformation of Módulo Module3", "Velnor",
         MsgIcon::None},
        {errorEnProcedimiento(e13, "Buscar_MS_Alim"), "No coinciden los tipos en Procedimiento Buscar_MS_Alim", " Error 13",
         MsgIcon::Critical},
        {errorNumeroDescripcion(e13, "Categorias"), "Numero: 13, Descripción: No coinciden los tipos", " error Categorias ",
         MsgIcon::Critical},
        {errorConTitulo("No coinciden los tipos en procedimiento Insertar_Alim of Formulario FrmRecetas",
                        NumberTitle::ErrorColon, 13),
         "No coinciden los tipos en procedimiento Insertar_Alim of Formulario FrmRecetas", "Error: 13", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNo, 76), "x", "Error Nº: 76", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNSpaced, 76), "x", "Error N º 76", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNumero, 76, MsgIcon::Exclamation), "x", "Error Numero 76",
         MsgIcon::Exclamation},
        {errorConTitulo("texto", "titulo", MsgIcon::Information), "texto", "titulo", MsgIcon::Information},
    };
    for (const Case& c : cases) {
        // Text, title and icon are checked separately so that one failure does not hide the
        // others. The title and icon checks print the text to identify the row.
        EXPECT_EQ(c.m.text.toStdString(), c.text);
        EXPECT_EQ(c.m.title.toStdString(), c.title) << c.text;
        EXPECT_EQ(c.m.icon, c.icon) << c.text;
    }
}
