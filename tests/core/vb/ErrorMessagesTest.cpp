#include <gtest/gtest.h>

#include "core/vb/ErrorMessages.h"
#include "core/vb/VbError.h"

using namespace pellavo;

TEST(VbErrors, EveryNumberHasItsStandardDescription) {
    struct Case {
        int number;
        const char* description;
    };
    const Case cases[] = {
        {err::InvalidProcedureCall, "Invalid procedure call or argument"},
        {err::Overflow, "Overflow"},
        {err::SubscriptOutOfRange, "Subscript out of range"},
        {err::DivisionByZero, "Division by zero"},
        {err::TypeMismatch, "Type mismatch"},
        {err::BadFileNameOrNumber, "Bad file name or number"},
        {err::FileNotFound, "File not found"},
        {err::FileAlreadyExists, "File already exists"},
        {err::InputPastEndOfFile, "Input past end of file"},
        {err::PermissionDenied, "Permission denied"},
        {err::PathFileAccess, "Path/File access error"},
        {err::PathNotFound, "Path not found"},
        {err::ObjectNotSet, "Object variable or With block variable not set"},
        {err::InvalidUseOfNull, "Invalid use of Null"},
        {err::ObjectUnloaded, "Object was unloaded"},
        {err::InvalidPropertyValue, "Invalid property value"},
        {err::FormAlreadyDisplayed, "Form already displayed; can't show modally"},
        {err::CantShowNonModal, "Can't show non-modal form when modal form is displayed"},
        {err::ObjectRequired, "Object required"},
        {err::BofOrEof,
         "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
         "current record."},
        {err::ItemNotFound, "Item cannot be found in the collection corresponding to the requested name or ordinal."},
        {err::ObjectClosed, "Operation is not allowed when the object is closed."},
        {err::DialogCancelled, "Cancel was selected."},
        {err::AdoSyntax, "The command contained one or more errors."},
        {err::AdoMultipleStep,
         "Multiple-step OLE DB operation generated errors. Check each OLE DB status value, if available. No work "
         "was done."},
        {err::AdoProvider, "Unspecified error"},
        {err::AdoAuthentication, "Authentication failed."},
        {err::AdoEmptyCommand, "Command text was not set for the command object."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vbErrorDescription(c.number).toStdString(), c.description) << c.number;
        try {
            pellavo::raise(c.number);
            ADD_FAILURE() << "raise returned";
        } catch (const VbError& e) {
            EXPECT_EQ(e.number(), c.number);
            EXPECT_EQ(e.description(), QString::fromUtf8(c.description));
        }
    }
    EXPECT_EQ(vbErrorDescription(12345), "");
    EXPECT_EQ(err::AdoEmptyCommand, -2147217908);
}

TEST(VbErrors, MessageFormsGiveWholeTexts) {
    const VbError e13(err::TypeMismatch, vbErrorDescription(err::TypeMismatch));
    struct Case {
        ErrorMessage m;
        const char* text;
        const char* title;
        MsgIcon icon;
    };
    const Case cases[] = {
        {errorEnFormulario(e13, "Cargar_Viajes", "FrmAuditoria"),
         "Error 13 (Type mismatch) en procedimiento Cargar_Viajes de Formulario FrmAuditoria",
         "Error en Cargar_Viajes ", MsgIcon::Critical},
        {errorEnModulo(53, "File not found", "Guardar_Seteos", "Module1"),
         "Error 53 (File not found) en procedimiento Guardar_Seteos de Módulo Module1", "Error en Guardar_Seteos ",
         MsgIcon::Critical},
        {errorEnModulo(err::AdoSyntax, "Sintaxis", "ExportarReport_Excel", "Exportarxls"),
         "Error -2147217900 (Sintaxis) en procedimiento ExportarReport_Excel de Módulo Exportarxls",
         "Error en ExportarReport_Excel ", MsgIcon::Critical},
        {errorPantalla(e13, "CmdGrabar_Click", "FrmConcentrados"),
         "Error 13 (Type mismatch) en procedimiento CmdGrabar_Click de Formulario FrmConcentrados",
         " Error FrmConcentrados", MsgIcon::Critical},
        {errorInProcedure(11, "Division by zero", "Calcular", "FrmRecetas", InProcedureTitle::Program),
         "Error 11 (Division by zero) in procedure Calcular of Formulario FrmRecetas", "Velnor", MsgIcon::None},
        {errorInProcedure(e13, "CmdGrabar_Click", "FrmHistorialAlim"),
         "Error 13 (Type mismatch) in procedure CmdGrabar_Click of Formulario FrmHistorialAlim", "Error",
         MsgIcon::None},
        {errorInProcedure(5, "Invalid procedure call or argument", "Buscar_Puntaje_OP", "MdiPrincipaL",
                          InProcedureTitle::ErrorNumber, MsgIcon::Critical),
         "Error 5 (Invalid procedure call or argument) in procedure Buscar_Puntaje_OP of Formulario MdiPrincipaL",
         "Error 5", MsgIcon::Critical},
        {errorInModuleProcedure(75, "Path/File access error", "GetFileVersionInformation", "Module3"),
         "Error 75 (Path/File access error) in procedure GetFileVersionInformation of Módulo Module3", "Velnor",
         MsgIcon::None},
        {errorEnProcedimiento(e13, "Buscar_MS_Alim"), "Type mismatch en Procedimiento Buscar_MS_Alim", " Error 13",
         MsgIcon::Critical},
        {errorNumeroDescripcion(e13, "Categorias"), "Numero: 13, Descripción: Type mismatch", " error Categorias ",
         MsgIcon::Critical},
        {errorConTitulo("Type mismatch en procedimiento Insertar_Alim of Formulario FrmRecetas",
                        NumberTitle::ErrorColon, 13),
         "Type mismatch en procedimiento Insertar_Alim of Formulario FrmRecetas", "Error: 13", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNo, 76), "x", "Error Nº: 76", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNSpaced, 76), "x", "Error N º 76", MsgIcon::Critical},
        {errorConTitulo("x", NumberTitle::ErrorNumero, 76, MsgIcon::Exclamation), "x", "Error Numero 76",
         MsgIcon::Exclamation},
        {errorConTitulo("texto", "titulo", MsgIcon::Information), "texto", "titulo", MsgIcon::Information},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.text.toStdString(), c.text);
        EXPECT_EQ(c.m.title.toStdString(), c.title) << c.text;
        EXPECT_EQ(c.m.icon, c.icon) << c.text;
    }
}
