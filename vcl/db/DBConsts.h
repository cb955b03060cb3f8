// The texts that the data-access layer shows to users: the datasets', fields' and filters' exception
// messages, the client dataset's and its file's, the navigator's hints and what the data-aware controls
// ask.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives. A filter
// error is SFilterErrorAt with one of the SFilter texts for its cause; a damaged file, SFileDamaged with
// one of the texts after it.
#pragma once

// ---- the data-aware controls -------------------------------------------------------------------------

// What the navigator and the grid ask before they delete a row for the user.
inline constexpr const char* SDeleteRecordQuestion = "Excluir o registro?";
// The navigator's buttons, in the order of TNavigateBtn.
inline constexpr const char* SNavFirstHint = "Primeiro registro";
inline constexpr const char* SNavPriorHint = "Registro anterior";
inline constexpr const char* SNavNextHint = "Próximo registro";
inline constexpr const char* SNavLastHint = "Último registro";
inline constexpr const char* SNavInsertHint = "Inserir registro";
inline constexpr const char* SNavDeleteHint = "Excluir registro";
inline constexpr const char* SNavEditHint = "Editar registro";
inline constexpr const char* SNavPostHint = "Gravar alterações";
inline constexpr const char* SNavCancelHint = "Cancelar alterações";
inline constexpr const char* SNavRefreshHint = "Atualizar dados";

// ---- TDataSet: its fields ----------------------------------------------------------------------------

inline constexpr const char* SDataSetClosed = "Operação impossível: o conjunto de dados '%s' está fechado";
inline constexpr const char* SFieldNotFound = "Campo '%s' não encontrado em '%s'";  // field, dataset
inline constexpr const char* SCannotAddFieldOpen =
    "Não é possível acrescentar o campo '%s' a '%s' com o conjunto de dados aberto";  // field, dataset
inline constexpr const char* SCannotRemoveFieldOpen =
    "Não é possível retirar o campo '%s' de '%s' com o conjunto de dados aberto";  // field, dataset
inline constexpr const char* SFieldTypeNotStorable = "O campo '%s' é de um tipo que não pode ser guardado";
inline constexpr const char* SDataSetNoFields =
    "O conjunto de dados '%s' não tem campos: não há como guardar registros";
inline constexpr const char* SDataSetTooManyFields = "O conjunto de dados '%s' tem campos demais";
inline constexpr const char* SFieldWithoutName =
    "O conjunto de dados '%s' tem um campo sem nome (%s)";  // dataset, component
inline constexpr const char* SFieldOfTypeNotStorable =
    "O campo '%s' de '%s' é de um tipo que não pode ser guardado";  // field, dataset
inline constexpr const char* SStringFieldBadSize =
    "O campo '%s' de '%s' tem tamanho %s: um texto tem de 1 a 65535 caracteres";  // field, dataset, size
inline constexpr const char* SFieldNameTooLong = "O nome do campo '%s' de '%s' é longo demais";  // field, dataset
inline constexpr const char* SDuplicateFieldName = "O conjunto de dados '%s' tem dois campos chamados '%s'";

// ---- TDataSet: editing and searching -------------------------------------------------------------------

inline constexpr const char* SNotEditing =
    "Não é possível alterar o campo '%s': o conjunto de dados '%s' não está em edição nem em inserção";
inline constexpr const char* SFieldReadOnly = "O campo '%s' não pode ser alterado";
inline constexpr const char* SNothingToPost = "Não há registro em edição nem em inserção para gravar em '%s'";
inline constexpr const char* SFieldRequired = "O campo '%s' deve ter um valor";
inline constexpr const char* SNothingToDelete = "Não há registro para excluir em '%s'";
inline constexpr const char* SLocateNoField = "Locate em '%s' sem nome de campo";
inline constexpr const char* SLocateOneFieldValues = "Locate em '%s': 1 campo e %s valores";  // dataset, values
inline constexpr const char* SLocateFieldsNeedArray =
    "Locate em '%s': %s campos pedem uma lista (VarArrayOf) de %s valores";  // dataset, fields, fields
inline constexpr const char* SAppendNotBrowsing = "Só se acrescentam registros a '%s' aberto e sem registro em edição";
inline constexpr const char* SAppendValueCount = "'%s' tem %s campos e recebeu %s valores";  // dataset, fields, values

// ---- fields and parameters ---------------------------------------------------------------------------

inline constexpr const char* SFieldNoDataSet = "O campo '%s' não pertence a nenhum conjunto de dados";
// "'<text>' não é <what> para o campo '<field>'"; the what's are the texts after it.
inline constexpr const char* SFieldConvertError = "'%s' não é %s para o campo '%s'";
inline constexpr const char* SFieldWhatFloat = "um número válido";
inline constexpr const char* SFieldWhatDate = "uma data válida";
inline constexpr const char* SFieldWhatInteger = "um número inteiro válido";
inline constexpr const char* SFieldWhatBoolean = "um valor lógico válido";
inline constexpr const char* SParamNotFound = "Parâmetro '%s' não encontrado";

// ---- filters -----------------------------------------------------------------------------------------

inline constexpr const char* SFilterErrorAt = "Filtro inválido na posição %s: %s";  // character position, cause
inline constexpr const char* SFilterUnterminatedString = "texto sem as aspas de fechamento";
inline constexpr const char* SFilterUnterminatedName = "nome de campo sem o ']' de fechamento";
inline constexpr const char* SFilterEmptyName = "nome de campo vazio";
inline constexpr const char* SFilterNumberNoDigits = "número sem algarismos";
inline constexpr const char* SFilterExponentNoDigits = "expoente sem algarismos";
inline constexpr const char* SFilterMalformedNumber = "número malformado";
inline constexpr const char* SFilterUnexpectedChar = "caractere inesperado '%s'";
inline constexpr const char* SFilterParenExpected = "esperava-se ')' para fechar o '(' da posição %s";
inline constexpr const char* SFilterTextAfterEnd = "texto a mais depois do fim da expressão";
inline constexpr const char* SFilterEndOperandExpected =
    "a expressão termina antes do fim: esperava-se um campo, um texto ou um número";
inline constexpr const char* SFilterOperandExpected = "esperava-se um campo, um texto ou um número em vez de '%s'";
inline constexpr const char* SFilterNullExpected = "esperava-se NULL depois de IS";
inline constexpr const char* SFilterIsNullNeedsField = "IS NULL vale só para um campo";
inline constexpr const char* SFilterEndOperatorExpected =
    "a expressão termina antes do fim: esperava-se um operador de comparação";
inline constexpr const char* SFilterOperatorExpected =
    "esperava-se um operador de comparação (=, <>, <, >, <=, >=) ou IS";
// A literal that is no value of its field's kind: literal, then SFilterForField or nothing.
inline constexpr const char* SFilterNotDate = "'%s' não é uma data válida%s";
inline constexpr const char* SFilterNotBoolean = "'%s' não é um valor lógico válido%s";
inline constexpr const char* SFilterNotNumber = "'%s' não é um número válido%s";
inline constexpr const char* SFilterForField = " para o campo '%s'";
inline constexpr const char* SFilterFieldNotFound = "campo '%s' não encontrado em '%s'";  // field, dataset
inline constexpr const char* SFilterFieldsIncomparable = "o campo '%s' e o campo '%s' não podem ser comparados";
inline constexpr const char* SFilterTextWithNumber =
    "o campo '%s' é um texto e não pode ser comparado com o número %s";  // field, number

// ---- TClientDataSet ------------------------------------------------------------------------------------

inline constexpr const char* SDataSetAlreadyOpen = "O conjunto de dados '%s' já está aberto";
inline constexpr const char* SCreateDataSetNoFields =
    "O conjunto de dados '%s' não tem campos definidos: não é possível criá-lo";
inline constexpr const char* SDataSetNoData =
    "O conjunto de dados '%s' não tem dados: use CreateDataSet, LoadFromFile ou SetData";
inline constexpr const char* SSaveOnlyBinary =
    "Não foi possível gravar '%s': só o formato binário (dfBinary) é suportado";  // the file
inline constexpr const char* SSaveDataSetClosed =
    "Não foi possível gravar '%s': o conjunto de dados '%s' está fechado";  // file, dataset
inline constexpr const char* SUnreadableFileKeptAside =
    "O arquivo '%s' não pôde ser lido; para não perdê-lo, "
    "ele foi guardado como '%s' antes de ser gravado de novo.";  // the file, where it was kept

// "<subject> não <verb> para '<dataset>': <cause>": the subject, the verb and the place being those of the
// data (SetData) or of a file (SPacketData... or SPacketFile...), the cause one of the three after it.
inline constexpr const char* SPacketUnfit = "%s não %s para '%s': %s";
inline constexpr const char* SPacketExtraField = "tem o campo '%s', que '%s' não tem";  // field, dataset
inline constexpr const char* SPacketNoSharedField = "não tem nenhum dos campos de '%s'";  // dataset
// field, its kind in the packet, the place, its kind in the dataset, dataset
inline constexpr const char* SPacketFieldKindDiffers = "o campo '%s' é %s %s e %s em '%s'";
inline constexpr const char* SPacketDataSubject = "Os dados";
inline constexpr const char* SPacketDataServe = "servem";
inline constexpr const char* SPacketDataPlace = "nos dados";
inline constexpr const char* SPacketFileSubject = "O arquivo '%s'";
inline constexpr const char* SPacketFileServes = "serve";
inline constexpr const char* SPacketFilePlace = "no arquivo";
// The kinds of fields, as SPacketFieldKindDiffers names them.
inline constexpr const char* SKindString = "texto";
inline constexpr const char* SKindInteger = "inteiro";
inline constexpr const char* SKindFloat = "número";
inline constexpr const char* SKindDate = "data";
inline constexpr const char* SKindDateTime = "data e hora";
inline constexpr const char* SKindBoolean = "lógico";
inline constexpr const char* SKindUnknown = "desconhecido";

// ---- the rows --------------------------------------------------------------------------------------------

inline constexpr const char* SRecordTooLarge = "Registro grande demais para ser guardado";
// What is wrong with a stored record, after SRowFault (or alone, SBytesAfterLastRow).
inline constexpr const char* SRowEndsEarly = "um registro termina antes do fim dos dados";
inline constexpr const char* SRowBelowFixed = "um registro é menor que sua parte fixa";
inline constexpr const char* SRowPastEnd = "um registro passa do fim dos dados";
inline constexpr const char* SRowUnknownFields = "um registro marca campos que não existem";
inline constexpr const char* SRowTextOutside = "um texto está fora do seu registro";
inline constexpr const char* SRowTextTooLong = "um texto é maior que o tamanho do seu campo";
inline constexpr const char* SRowNullWithText = "um campo sem valor tem texto";
inline constexpr const char* SRowExtraBytes = "um registro tem bytes além dos seus textos";
inline constexpr const char* SRowBadBoolean = "um valor lógico não é 0 nem 1";
inline constexpr const char* SRowNullWithNumber = "um campo sem valor tem um número";
inline constexpr const char* SBytesAfterLastRow = "há bytes depois do último registro";

// ---- the data packet's file ------------------------------------------------------------------------------

// A file that cannot be read is SCannotReadFile (RtlConsts.h) with one of these for the cause.
inline constexpr const char* SFileMissing = "o arquivo não existe";
inline constexpr const char* SNotRegularFile = "não é um arquivo comum";
inline constexpr const char* SNoMemoryForFile = "memória insuficiente para um arquivo de %s bytes";
inline constexpr const char* SNotOurFile =
    "O arquivo '%s' não é um arquivo de dados deste programa (assinatura desconhecida)";
inline constexpr const char* SUnsupportedVersion =
    "O arquivo '%s' está na versão %s do formato, que este programa não lê (lê a versão %s)";  // file, its, ours
inline constexpr const char* SFileDamaged = "O arquivo '%s' está danificado: %s";  // file, one of the texts below
inline constexpr const char* SFileEmpty = "está vazio";
inline constexpr const char* SHeaderTruncated = "termina no cabeçalho (%s bytes)";
inline constexpr const char* SBadHeaderSize = "o tamanho do cabeçalho é inválido";
inline constexpr const char* SFileIncomplete = "está incompleto: tem %s bytes e o cabeçalho anuncia mais";
inline constexpr const char* SBytesPastEnd = "tem %s bytes além do fim dos dados";
inline constexpr const char* SChecksumMismatch = "a soma de verificação não confere";
inline constexpr const char* SRowFault = "registro %s: %s";  // row number, from 1; one of the SRow texts
inline constexpr const char* SBadFieldCount = "o número de campos (%s) é inválido";
// The fields of the table by number, from 1, until their name is read.
inline constexpr const char* SFieldTableEnds = "a tabela de campos termina antes do campo %s";
inline constexpr const char* SUnknownFieldType = "o campo %s é de um tipo desconhecido (%s)";  // number, type code
inline constexpr const char* SUnknownFieldFlags = "o campo %s tem marcas desconhecidas";
inline constexpr const char* SBadFieldNameSize = "o nome do campo %s tem tamanho inválido";
inline constexpr const char* SBadFieldSize = "o campo '%s' tem tamanho inválido (%s)";  // name, size
inline constexpr const char* SFieldTwice = "o campo '%s' aparece duas vezes";
inline constexpr const char* SFieldTableExtra = "a tabela de campos tem bytes a mais";
inline constexpr const char* SBadRowCount = "o número de registros (%s) não cabe nos dados";
