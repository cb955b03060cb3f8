// The texts that the host's components show to users: the connection's and the query's errors, the date
// editor's and the search button's messages, the days of the week.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

// ---- TADOConnection --------------------------------------------------------------------------------

inline constexpr const char* SConnectionNoDriver = "A conexão %s não tem driver de banco de dados configurado";
inline constexpr const char* SDriverNotInstalled = "O driver de banco de dados %s não está instalado";
inline constexpr const char* SDatabaseNotFound = "Banco de dados não encontrado: %s";  // the file
inline constexpr const char* SCannotConnect =
    "Não foi possível conectar ao banco de dados %s: %s";  // the connection's description, the driver's cause
inline constexpr const char* SCannotSetTimeZone =
    "Não foi possível ajustar o fuso horário da conexão %s: %s";  // the connection's description, the cause

// ---- TADOIBQuery -------------------------------------------------------------------------------------

inline constexpr const char* SQueryParamNotFound = "Parâmetro '%s' não encontrado na consulta %s";  // param, query
// "Erro ao abrir a consulta <query>: <cause>", the cause the driver's message or one of the texts after it.
inline constexpr const char* SQueryOpenError = "Erro ao abrir a consulta %s: %s";
inline constexpr const char* SQueryNoConnection = "nenhuma conexão (ADOConnection) foi indicada";
inline constexpr const char* SQueryParamNotInParams = "o parâmetro '%s' não está em Params";
inline constexpr const char* SQueryFieldNotInResult = "o campo '%s' não está no resultado";
inline constexpr const char* SQueryManyStatements = "o texto da consulta tem mais de um comando";
inline constexpr const char* SQueryParamHoldsNul =
    "O valor do parâmetro '%s' da consulta %s contém um caractere nulo e não pode ser enviado ao banco de "
    "dados";  // param, query
inline constexpr const char* SQueryExecError = "Erro ao executar o comando %s: %s";  // query, cause
inline constexpr const char* SQueryOtherSession = "a transação %s corre em outra conexão";  // the transaction

// ---- TIBTransaction ----------------------------------------------------------------------------------

inline constexpr const char* STransactionNoConnection = "A transação %s não tem conexão (ADOConnection)";
inline constexpr const char* STransactionActive = "A transação %s já está em andamento";
inline constexpr const char* STransactionNotActive = "A transação %s não está em andamento";
// "Não foi possível iniciar a transação <name>: <cause>", the verb one of the three after it.
inline constexpr const char* STransactionError = "Não foi possível %s a transação %s: %s";
inline constexpr const char* STransactionStart = "iniciar";
inline constexpr const char* STransactionCommit = "confirmar";
inline constexpr const char* STransactionRollback = "desfazer";

// ---- an outage: the first line the user reads; the driver's text goes to the detail ----------------

// A connection lost and not made again.
inline constexpr const char* SConnectionLost =
    "A conexão com o banco de dados foi perdida e não pôde ser refeita; tente de novo em instantes.";
inline constexpr const char* SServerNoAnswer =
    "O banco de dados não respondeu em %s segundos e a operação foi cancelada. Verifique a rede e o "
    "servidor; a próxima ação tenta de novo.";  // the bound
inline constexpr const char* SDataLocked =
    "Os dados estão bloqueados por outra sessão do banco de dados há mais de %s segundos e a operação foi "
    "cancelada. Tente de novo em instantes; se continuar, verifique quem está usando o banco.";  // the wait
// The detail of a wait given up by the client itself (no driver text to show).
inline constexpr const char* SNoAnswerDetail = "sem resposta do servidor em %s ms (%s)";  // bound, connection

// ---- TTableProvider ----------------------------------------------------------------------------------

inline constexpr const char* STableProviderNotReady =
    "O provedor %s não tem conexão, transação ou nome de tabela válido ('%s')";  // provider, table
inline constexpr const char* STableColumnName = "A tabela %s não pode ter a coluna '%s'";  // table, column
inline constexpr const char* STableNoKey =
    "O conjunto %s não indica os campos da chave (KeyFields) para gravar na tabela %s";  // dataset, table
inline constexpr const char* STableNotRead = "A tabela %s do banco de dados não pôde ser lida: %s";  // table, cause
inline constexpr const char* STableNotWritten = "A tabela %s do banco de dados não pôde ser gravada: %s";
// The rows were not saved; then the cause (an outage's message, or one of the two above).
inline constexpr const char* SRowsNotSaved =
    "As linhas não foram gravadas no banco de dados; elas continuam na tela e serão gravadas na próxima "
    "gravação (ao gravar outra linha ou em Confirmar).\n%s";
inline constexpr const char* SDatabaseStillAway = "O banco de dados continua fora de alcance.";

// ---- the date editor and the search button ---------------------------------------------------------

inline constexpr const char* SInvalidDateEntry = "Data inválida";
inline constexpr const char* SCalendarHint = "Calendário";
inline constexpr const char* SNoRecordFound = "Nenhum registro encontrado";  // a search with no rows
// A key the screen's message table does not hold: a fault of the program, not of the user.
inline constexpr const char* SMessageNotFound = "Mensagem '%s' não cadastrada";

// ---- the days of the week (Consiste::NomeSemana and the date editor's NomeSemana) -------------------

inline constexpr const char* SDaySunday = "Domingo";
inline constexpr const char* SDayMonday = "Segunda";
inline constexpr const char* SDayTuesday = "Terça";
inline constexpr const char* SDayWednesday = "Quarta";
inline constexpr const char* SDayThursday = "Quinta";
inline constexpr const char* SDayFriday = "Sexta";
inline constexpr const char* SDaySaturday = "Sábado";
