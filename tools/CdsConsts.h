// The texts that the counts-file tool efetivos-cds writes for its user: the usage and the outcome of
// each command.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

inline constexpr const char* SCdsUsage =
    "Uso: efetivos-cds verificar ARQUIVO\n"
    "     efetivos-cds listar ARQUIVO\n"
    "     efetivos-cds csv ARQUIVO [SAÍDA]\n"
    "Verifica o arquivo de efetivos (EFETIVOS.cds), mostra suas linhas ou as exporta em CSV (UTF-8,\n"
    "com cabeçalho; datas AAAA-MM-DD). Sem SAÍDA, o CSV vai para a saída padrão.\n";
inline constexpr const char* SCdsVersion = "efetivos-cds (Efetivos) %s";  // the version
inline constexpr const char* SCdsFileNotFound = "%s: arquivo não encontrado";  // the file
inline constexpr const char* SCdsFileRefused = "%s: danificado ou recusado: %s";  // the file, why
inline constexpr const char* SCdsFileIntactOne = "%s: íntegro, %s linha";  // the file, 1
inline constexpr const char* SCdsFileIntact = "%s: íntegro, %s linhas";  // the file, the rows (0, 2 or more)
inline constexpr const char* SCdsCannotWrite = "%s: não foi possível gravar";  // the output file
