// The texts that the counts-file tool efetivos-cds writes for its user: the usage, the help of each
// command and the outcome of each command.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

// The usage: the head, one line per command (SCdsUsageLine), the tail.
inline constexpr const char* SCdsUsageHead = "Uso: efetivos-cds COMANDO [--] ARGUMENTOS...\n";
inline constexpr const char* SCdsUsageLine = "     efetivos-cds %s %s\n";  // the command, its arguments
inline constexpr const char* SCdsUsageTail =
    "     efetivos-cds COMANDO --help | --help | --version\n"
    "Verifica o arquivo de efetivos (EFETIVOS.cds), mostra suas linhas ou as exporta.\n"
    "'--' encerra as opções: o que vem depois é sempre um nome de arquivo.\n"
    "Saída: 0 feito, 1 o arquivo ausente, recusado ou a saída que não pôde ser gravada, 2 linha de "
    "comando errada.\n";
// The help of one command: its usage line, then what it does.
inline constexpr const char* SCdsCommandHelp = "Uso: efetivos-cds %s %s\n%s";  // the command, arguments, text

inline constexpr const char* SCdsVerificarArgs = "ARQUIVO";
inline constexpr const char* SCdsVerificarHelp =
    "Lê o arquivo de efetivos como a tela o lê e diz se está íntegro e quantas linhas tem;\n"
    "se o arquivo estiver danificado ou for de outro tipo, diz o porquê e sai com 1.\n";
inline constexpr const char* SCdsListarArgs = "ARQUIVO";
inline constexpr const char* SCdsListarHelp =
    "Mostra as linhas do arquivo, uma por linha, campos separados por tabulação, com as datas e os\n"
    "números no formato regional do usuário.\n";
inline constexpr const char* SCdsCsvArgs = "ARQUIVO [SAÍDA]";
inline constexpr const char* SCdsCsvHelp =
    "Exporta as linhas em CSV para programas: UTF-8 sem BOM, cabeçalho, ',' entre os campos, '.' nos\n"
    "números, datas AAAA-MM-DD. Sem SAÍDA, ou com SAÍDA '-', o CSV vai para a saída\n"
    "padrão.\n";
inline constexpr const char* SCdsPlanilhaArgs = "ARQUIVO [SAÍDA]";
inline constexpr const char* SCdsPlanilhaHelp =
    "Exporta as linhas em CSV para uma planilha em português do Brasil: UTF-8 com BOM (os acentos\n"
    "aparecem certos), ';' entre os campos, vírgula decimal, datas DD/MM/AAAA, e os textos (códigos\n"
    "como 001 e 00008, nomes) escritos como fórmulas de texto (=\"001\"), para que a planilha os mantenha\n"
    "como texto, com os zeros à esquerda, e nunca leia um nome como fórmula. Sem SAÍDA, ou com SAÍDA\n"
    "'-', vai para a saída padrão.\n";

inline constexpr const char* SCdsImportarArgs = "ARQUIVO [--settings CONFIGURAÇÃO]";
inline constexpr const char* SCdsImportarHelp =
    "Copia as linhas do arquivo de efetivos para a tabela EFETIVO do banco de dados que a configuração\n"
    "do mdihost indica (a mesma que o mdihost lê; --settings outra). Uma linha que a tabela já tem,\n"
    "igual, não é copiada de novo; uma que a tabela tem com outros valores é listada como conflito e não\n"
    "é sobrescrita (saída 1).\n";
inline constexpr const char* SCdsExportarArgs = "ARQUIVO [--settings CONFIGURAÇÃO]";
inline constexpr const char* SCdsExportarHelp =
    "Grava as linhas da tabela EFETIVO num arquivo de efetivos novo (um arquivo que já existe não é\n"
    "substituído).\n";
inline constexpr const char* SCdsImported =
    "%s: %s linhas copiadas para a tabela, %s já estavam lá, %s em conflito";  // file, added, present, conflicts
// A row of the file whose key the table holds otherwise: the file's values, the table's.
inline constexpr const char* SCdsConflict = "conflito: no arquivo %s; na tabela %s (mantida)";
inline constexpr const char* SCdsAddedMeanwhile = "outra linha gravada ao mesmo tempo";
inline constexpr const char* SCdsExported = "%s: %s linhas gravadas da tabela";  // the file, the rows
inline constexpr const char* SCdsDatabaseFailed = "banco de dados: %s";  // the cause

inline constexpr const char* SCdsVersion = "efetivos-cds (Efetivos) %s";  // the version

// A wrong command line: what was wrong, then the usage.
inline constexpr const char* SCdsBadCommandLine = "efetivos-cds: %s\n";  // what was wrong
inline constexpr const char* SCdsNoCommand = "falta o comando";
inline constexpr const char* SCdsUnknownCommand = "comando desconhecido: '%s'";  // the word
inline constexpr const char* SCdsUnknownOption = "opção desconhecida: '%s'";  // the option
inline constexpr const char* SCdsMissingFile = "o comando '%s' precisa do ARQUIVO";  // the command
inline constexpr const char* SCdsExtraArgument = "argumento a mais para '%s': '%s'";  // the command, the argument

inline constexpr const char* SCdsFileNotFound = "%s: arquivo não encontrado";  // the file
inline constexpr const char* SCdsFileUnreadable = "%s: não foi possível ler: %s";  // the file, the cause
inline constexpr const char* SCdsNotRegularFile =
    "%s: não é um arquivo comum (é uma pasta, um pipe ou um dispositivo); nada foi lido";  // the file
inline constexpr const char* SCdsFileRefused = "%s: danificado ou recusado: %s";  // the file, why
inline constexpr const char* SCdsFileIntactOne = "%s: íntegro, %s linha";  // the file, 1
inline constexpr const char* SCdsFileIntact = "%s: íntegro, %s linhas";  // the file, the rows (0, 2 or more)
inline constexpr const char* SCdsCannotWrite = "%s: não foi possível gravar: %s";  // the output file, the cause
inline constexpr const char* SCdsStdout = "saída padrão";  // the output's name when it is standard output
inline constexpr const char* SCdsOutputIsInput =
    "%s: a SAÍDA é o próprio arquivo de efetivos; nada foi gravado";  // the output file
