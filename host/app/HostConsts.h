// The texts that the host program shows to users and writes to its log: the package loader's, the
// settings' and the start-up's messages, the usage, the main window's menus, the about box and the log's
// lines.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

// ---- the package loader ----------------------------------------------------------------------------

inline constexpr const char* SPackageNotFound = "O pacote '%s' não foi encontrado";
inline constexpr const char* SPackageNotAFile = "O pacote '%s' não é um arquivo";
inline constexpr const char* SPackageCannotLoad = "Não foi possível carregar o pacote '%s': %s";  // file, why
inline constexpr const char* SPackageNoDescriptor = "O arquivo '%s' não é um pacote: não tem o descritor %s (seção %s)";
inline constexpr const char* SPackageBadDescriptor = "O descritor do pacote '%s' é inválido: %s";  // file, why
inline constexpr const char* SPackageDescriptorNotData =
    "O descritor do pacote '%s' é inválido: a seção %s não guarda um descritor (%s bytes)";
inline constexpr const char* SPackageNotPackageModule = "O arquivo '%s' não é um módulo de pacote (flags %s)";
inline constexpr const char* SPackageDesignOnly = "O pacote '%s' é só de projeto e não pode ser carregado em execução";
inline constexpr const char* SPackageNotRunTime = "O pacote '%s' não é um pacote de execução (flags %s)";
inline constexpr const char* SPackageRequiresModule = "O pacote '%s' requer o módulo '%s', que não está carregado";
inline constexpr const char* SPackageNoInitialize = "O pacote '%s' não exporta a entrada Initialize";
inline constexpr const char* SPackageNoScreen = "O pacote '%s' não tem tela a abrir (não exporta IniProc)";
inline constexpr const char* SPackageInitializeFailed = "A inicialização do pacote '%s' falhou: %s";
inline constexpr const char* SPackageFinalizeFailed = "A finalização do pacote '%s' falhou: %s";
inline constexpr const char* SPackageCannotUnload = "Não foi possível descarregar o pacote '%s': %s";
// The process stops inside a package's code: the step (one of the SPackageStep...), the package's file.
inline constexpr const char* SPackageStoppedTheHost =
    "o programa parou com uma falha grave %s do pacote '%s' (o código do pacote pode estar danificado)";
inline constexpr const char* SPackageStepLoad = "ao carregar o código";
inline constexpr const char* SPackageStepInitialize = "na inicialização (Initialize)";
inline constexpr const char* SPackageStepScreen = "ao abrir a tela (IniProc)";
inline constexpr const char* SPackageStepFinalize = "na finalização (Finalize)";
inline constexpr const char* SPackageStepUnload = "ao descarregar o código";

// Why a package's file cannot be loaded, after SPackageCannotLoad.
inline constexpr const char* SPkgFileNoSectionTable =
    "não é um pacote: não tem a tabela de seções onde fica o descritor PACKAGEINFO";
inline constexpr const char* SPkgFileTwoDescriptors = "tem mais de uma seção %s";

// ---- the settings and the command line -------------------------------------------------------------

inline constexpr const char* SUnexpectedArgument = "Argumento inesperado: '%s' (veja --help)";
inline constexpr const char* SUnknownOption = "Opção desconhecida: '%s' (veja --help)";  // with its dashes
inline constexpr const char* SOptionNeedsValue = "A opção '%s' precisa de um valor";
inline constexpr const char* SArgumentNotUtf8 =
    "O argumento %s da linha de comando não está em UTF-8 válido";  // number
inline constexpr const char* SSettingsNotIni = "O arquivo de configuração '%s' não está no formato ini";
inline constexpr const char* SSettingsFileMissing = "O arquivo de configuração '%s' (--settings) não existe";
inline constexpr const char* SSettingsFileUnreadable =
    "Não foi possível ler o arquivo de configuração '%s': %s";  // file, cause
inline constexpr const char* SSettingsFileNotRegular = "O arquivo de configuração '%s' não é um arquivo comum";
inline constexpr const char* SSettingsFileTooLarge =
    "O arquivo de configuração '%s' tem %s bytes, e o máximo é %s";  // file, size, most
inline constexpr const char* SSettingsLineNotUtf8 =
    "O arquivo de configuração '%s' não está em UTF-8 válido (linha %s)";  // file, line number
// Where a value came from in a file: "'file' [Group] Key".
inline constexpr const char* SSettingWhere = "'%s' [%s] %s";
inline constexpr const char* SSettingNotUtf8 = "Valor inválido em %s: o texto não está em UTF-8 válido";  // where
inline constexpr const char* SSettingTooLong =
    "Valor longo demais em %s: tem %s caracteres, e o máximo é %s";  // where, characters, most
// Unknown groups and keys of a file, ignored: file, group, key and a hint (one of the SSettingHint...).
inline constexpr const char* SSettingUnknownKey = "Configuração desconhecida, ignorada, em '%s': [%s] '%s'%s";
inline constexpr const char* SSettingUnknownGroup = "Grupo de configuração desconhecido, ignorado, em '%s': [%s]%s";
inline constexpr const char* SSettingKeyOutsideGroup =
    "Configuração fora de um grupo, ignorada, em '%s': '%s'%s";  // file, key, hint
inline constexpr const char* SSettingHintKey = ": você quis dizer '%s'?";
inline constexpr const char* SSettingHintOtherGroup = ": você quis dizer [%s] '%s'?";  // group, key
inline constexpr const char* SSettingHintKnownKeys = " (as chaves de [%s] são: %s)";  // group, keys
inline constexpr const char* SSettingHintGroup = ": você quis dizer [%s]?";
inline constexpr const char* SSettingHintKnownGroups = " (os grupos são: %s)";
inline constexpr const char* SInvalidPort = "Porta inválida em %s: '%s' (use um número de 0 a 65535)";  // where, text
inline constexpr const char* SInvalidTimeout =
    "Tempo limite inválido em %s: '%s' (use segundos, de 0 a 600; 0 é sem limite)";  // where, text
inline constexpr const char* SInvalidCountsStore =
    "Local dos efetivos inválido em %s: '%s' (use file ou database)";  // where, text
inline constexpr const char* SInvalidDriver = "Driver de banco inválido em %s: '%s' (use QSQLITE ou QPSQL)";
inline constexpr const char* SPasswordsNotRead =
    "senhas não são lidas daqui: o PostgreSQL as toma de PGPASSFILE, ~/.pgpass ou PGPASSWORD";
inline constexpr const char* SSettingsHoldPassword = "O arquivo de configuração '%s' guarda uma senha (%s); %s";
inline constexpr const char* SOptionsHoldPassword = "As opções de conexão em %s trazem uma senha (%s); %s";
// "Código de filial inválido em <where>: <why>", why being one of the three after it.
inline constexpr const char* SInvalidBranchCode = "Código de filial inválido em %s: %s";
inline constexpr const char* SBranchCodeNotUtf8 = "o texto não está em UTF-8 válido";
inline constexpr const char* SBranchCodeTooLong =
    "'%s' tem %s caracteres, e o código de filial (CDFILIAL) guarda no máximo %s";
inline constexpr const char* SBranchCodeControl = "há um caractere de controle (%s) na posição %s";

inline constexpr const char* SHostUsage =
    "Uso: mdihost [opções] [-platform offscreen]\n"
    "  --settings ARQUIVO     lê só este arquivo de configuração (sem ele: /etc/xdg/efetivos/mdihost.ini,\n"
    "                         ~/.config/efetivos/mdihost.ini e mdihost.ini ao lado do programa, um sobre o\n"
    "                         outro, chave por chave)\n"
    "  --branch-code CÓDIGO   filial atual (padrão 001)\n"
    "  --branch-name NOME     nome da filial (padrão \"Filial Centro\")\n"
    "  --db-driver DRIVER     QSQLITE (padrão) ou QPSQL\n"
    "  --db-name NOME         arquivo SQLite (padrão efetivos.db ao lado do programa) ou banco PostgreSQL\n"
    "                         (sem ele, o padrão do PostgreSQL: PGDATABASE ou o serviço)\n"
    "  --db-host HOST         servidor PostgreSQL (ou a pasta do seu socket)\n"
    "  --db-port PORTA        porta do PostgreSQL\n"
    "  --db-user USUÁRIO      usuário do PostgreSQL (a senha vem de PGPASSFILE, ~/.pgpass ou PGPASSWORD)\n"
    "  --db-options OPÇÕES    opções de conexão \"chave=valor;...\" (PostgreSQL: sslmode, connect_timeout,\n"
    "                         application_name, keepalives, service...)\n"
    "  --db-timeout SEGUNDOS  tempo máximo de espera por cada comando no banco (padrão 5; 0: sem limite)\n"
    "  --counts-store LOCAL   onde ficam os efetivos: file (EFETIVOS.cds, padrão) ou database (tabela EFETIVO)\n"
    "  --open PACOTE          carrega o pacote e abre sua tela (pode repetir)\n"
    "  --screenshot ARQUIVO   grava uma imagem PNG da janela principal e termina (código 1 quando a\n"
    "                         partida teve um erro: configuração, banco de dados, pacote)\n"
    "  --version              mostra a versão e termina\n"
    "  --help, -h             mostra esta ajuda e termina\n"
    "Caminhos relativos na linha de comando partem da pasta atual; no arquivo de configuração,\n"
    "da pasta do programa. Um nome de pacote sem pasta é procurado ao lado do programa.";
inline constexpr const char* SHostVersion = "mdihost (Efetivos) %s";  // the version

// ---- the start-up ----------------------------------------------------------------------------------

inline constexpr const char* SApplicationTitle = "Efetivos";
inline constexpr const char* SMainWindowTitle = "Sistema - Filial %s - %s";  // branch code, branch name
inline constexpr const char* SStartDatabaseNotFound = "O banco de dados '%s' não foi encontrado";
inline constexpr const char* SStartDatabaseUnreadable = "O banco de dados '%s' não pode ser lido: %s";  // file, cause
inline constexpr const char* SStartDatabaseNotAFile = "O banco de dados '%s' não é um arquivo";
inline constexpr const char* SDatabaseCannotOpen = "Não foi possível abrir o banco de dados: %s";
inline constexpr const char* SScreenshotNotWritten = "não foi possível gravar a imagem '%s'";
inline constexpr const char* SStartUpProblems = "a partida teve %s problema(s), descritos acima";  // how many
// Qt could not start its platform: the platform, the display (or SNoDisplayUnset).
inline constexpr const char* SNoDisplay =
    "Não foi possível abrir a janela do programa: não há uma tela disponível (plataforma %s, DISPLAY %s). "
    "Sem tela, use -platform offscreen";
inline constexpr const char* SNoDisplayUnset = "não definido";

// "Ajuda > Sobre": one line each for the version, the database, each data file of a loaded package
// (its description, its path), each settings file read (or the places looked at, when none was), the log.
inline constexpr const char* SAboutVersion = "Versão %s";
inline constexpr const char* SAboutDatabase = "Banco de dados: %s";
inline constexpr const char* SAboutDataFile = "%s: %s";  // the package's description of it, its path
inline constexpr const char* SAboutSettingsFile = "Configuração: %s";
inline constexpr const char* SAboutNoSettingsFile = "Configuração: nenhum arquivo (valores padrão; procurados: %s)";
inline constexpr const char* SAboutLog = "Registro: %s";
inline constexpr const char* SAboutSqlite = "SQLite %s";  // the file
inline constexpr const char* SAboutPostgres = "PostgreSQL %s";  // the database, or SAboutClientDefault
inline constexpr const char* SAboutClientDefault = "(padrão do cliente)";
inline constexpr const char* SAboutServer = " em %s";  // host[:port]
inline constexpr const char* SAboutUser = ", usuário %s";
inline constexpr const char* SAboutLink = "%s -> %s";  // the counts file, where its link leads
inline constexpr const char* SAboutStderrOnly = "(somente a saída de erros)";

// ---- the main window -------------------------------------------------------------------------------

// The menus and their entries; '&' marks the letter that opens one with Alt.
inline constexpr const char* SMenuScreens = "&Telas";
inline constexpr const char* SMenuWindow = "&Janela";
inline constexpr const char* SMenuCascade = "&Cascata";
inline constexpr const char* SMenuTile = "&Lado a lado";
inline constexpr const char* SMenuCloseScreen = "&Fechar";
inline constexpr const char* SMenuHelp = "Aj&uda";
inline constexpr const char* SMenuAbout = "&Sobre...";
inline constexpr const char* SMenuWindowEntry = "&%s %s";  // an open screen: its number, from 1, its title
inline constexpr const char* SScreenMenuEntry = "%s - %s";  // a package's screen: its product, its description
inline constexpr const char* SAboutCaption = "Sobre";

// ---- the log ---------------------------------------------------------------------------------------

inline constexpr const char* SLogError = "erro: %s";
inline constexpr const char* SLogLineCut = "… (mais %s bytes omitidos)";  // bytes left out of a long line
inline constexpr const char* SLogCannotWrite =
    "aviso: não foi possível gravar o registro '%s' (%s); as mensagens seguem só na saída de erros";  // file, cause
inline constexpr const char* SLogCannotRotate =
    "aviso: não foi possível renovar o registro '%s' (%s): as linhas antigas foram apagadas para que ele não passe "
    "de %s bytes";  // file, cause, most bytes
inline constexpr const char* SLogErrorDetail = "erro: %s (%s)";  // message, detail
inline constexpr const char* SLogWarning = "aviso: %s";
inline constexpr const char* SLogUnansweredConfirm = "pergunta sem resposta (não): %s";
inline constexpr const char* SLogUnansweredQuestion = "pergunta sem resposta (cancelar): %s";
inline constexpr const char* SLogUnpickedList = "lista sem escolha (cancelada): %s";  // the list's title
