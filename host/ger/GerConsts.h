// The texts that the general module shows to users: the data module's message and the about text.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

inline constexpr const char* SDataModuleNotCreated =
    "O módulo de dados dtmDBGeral não foi criado pela sua definição (Application->CreateForm)";
inline constexpr const char* STableCannotBeRead =
    "a tabela %s não existe ou não pode ser lida em %s: %s";  // table, the connection, the driver's text

// The about text: the title, then one line per loaded module.
inline constexpr const char* SLoadedModulesTitle = "%s\n\nMódulos carregados:\n";  // the title
inline constexpr const char* SLoadedModuleLine = "%s  %s\n";  // the module's name, its file

// Moving the counts between the file and the table (CountsTransfer.h).
inline constexpr const char* SExportFileExists = "'%s' já existe; nada foi gravado";  // the file
