// The texts that the component layer shows to users: the components' and lists' exception messages, the
// form-definition reader's errors, the controls', graphics' and forms' messages, and the captions of the
// dialogs that show them (the presentation's message boxes take theirs from here).
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives. A reader
// error is "RESOURCE, linha N: what is being set: the error", the error being one of the SDfm texts.
#pragma once

// ---- Classes ---------------------------------------------------------------------------------------

inline constexpr const char* SAssignError = "Não é possível atribuir %s a %s";  // source class, target class
inline constexpr const char* SInvalidComponentName = "'%s' não é um nome de componente válido";
inline constexpr const char* SDuplicateComponentName = "Já existe um componente com o nome %s";
inline constexpr const char* SListIndexError = "Índice de lista fora dos limites (%s)";
inline constexpr const char* SCollectionIndexError = "Índice de coleção fora dos limites (%s)";

// ---- form definitions: where an error lies ---------------------------------------------------------

inline constexpr const char* SReadErrorAt = "%s, linha %s: %s";  // resource, line, error
inline constexpr const char* SReadErrorAtWhere = "%s, linha %s: %s: %s";  // resource, line, what, error
inline constexpr const char* SResourceNotFound = "recurso '%s' não encontrado";

// ---- form definitions: the text ----------------------------------------------------------------------

// "<what> era esperado, e não <what the text holds>"; the what's are the texts after it.
inline constexpr const char* SDfmExpected = "%s era esperado, e não %s";
inline constexpr const char* SDfmWhatComponentName = "o nome do componente";
inline constexpr const char* SDfmWhatClassName = "o nome da classe";
inline constexpr const char* SDfmWhatObjectStart = "'object' ou 'inherited'";
inline constexpr const char* SDfmWhatObjectBody = "uma propriedade, 'object', 'inherited' ou 'end'";
inline constexpr const char* SDfmWhatSetElement = "um elemento do conjunto";
inline constexpr const char* SDfmWhatSetSeparator = "',' ou ']'";
inline constexpr const char* SDfmWhatItem = "'item' ou '>'";
inline constexpr const char* SDfmWhatItemBody = "uma propriedade ou 'end'";
inline constexpr const char* SDfmWhatOneOf = "um dos valores %s";  // the accepted values
inline constexpr const char* SDfmWhatBoolean = "True ou False";
inline constexpr const char* SDfmWhatQuotedText = "um texto entre aspas";
// What the text holds where something else was expected: a token, or a value of a kind (SDfmNumber and
// SDfmQuoted also stand for what was expected).
inline constexpr const char* SDfmTokenEnd = "o fim do texto";
inline constexpr const char* SDfmQuoted = "'%s'";  // an identifier, a symbol or a character as written
inline constexpr const char* SDfmCharCode = "#%s";  // a character that is not printable ASCII, by its code
inline constexpr const char* SDfmNumber = "um número";
inline constexpr const char* SDfmKindInteger = "um número inteiro";
inline constexpr const char* SDfmKindFloat = "um número com casas decimais";
inline constexpr const char* SDfmKindString = "um texto";
inline constexpr const char* SDfmKindIdent = "um identificador";
inline constexpr const char* SDfmKindSet = "um conjunto [ ]";
inline constexpr const char* SDfmKindList = "uma lista ( )";
inline constexpr const char* SDfmKindCollection = "uma coleção < >";
inline constexpr const char* SDfmKindBinary = "dados binários { }";
inline constexpr const char* SDfmKindValue = "um valor";
inline constexpr const char* SDfmFoundIdent = "o identificador '%s'";

inline constexpr const char* SDfmEmpty = "a definição está vazia";
inline constexpr const char* SDfmTextAfterEnd = "texto após o 'end' final da definição";
inline constexpr const char* SDfmUnexpectedChar = "caractere inesperado %s";
inline constexpr const char* SDfmIncompleteIdent = "identificador incompleto '%s'";
inline constexpr const char* SDfmHexTooLarge = "número hexadecimal grande demais";
inline constexpr const char* SDfmHexDigitsExpected = "dígitos hexadecimais eram esperados após '$'";
inline constexpr const char* SDfmNumberOutOfRange = "número fora dos limites: %s";
inline constexpr const char* SDfmInvalidNumber = "número inválido: %s";
inline constexpr const char* SDfmUnterminatedString = "texto sem o apóstrofo de fechamento";
inline constexpr const char* SDfmCharCodeTooLarge = "código de caractere grande demais após '#'";
inline constexpr const char* SDfmCharCodeExpected = "um código de caractere era esperado após '#'";
inline constexpr const char* SDfmInvalidCharCode = "código de caractere #%s inválido";
inline constexpr const char* SDfmNameWithDot = "%s não pode conter '.': %s";  // what, name
inline constexpr const char* SDfmEndBeforeObjectEnd = "fim do texto antes do 'end' de %s (aberto na linha %s)";
inline constexpr const char* SDfmEqualsExpected = "'=' era esperado após %s, e não %s";  // property, found
inline constexpr const char* SDfmStringAfterPlus = "um texto era esperado após '+', e não %s";
inline constexpr const char* SDfmEndBeforeListEnd = "fim do texto antes do ')' da lista aberta na linha %s";
inline constexpr const char* SDfmEndBeforeItemEnd = "fim do texto antes do 'end' do item aberto na linha %s";
inline constexpr const char* SDfmValueExpected = "um valor era esperado para %s, e não %s";  // property, found
inline constexpr const char* SDfmEndBeforeBinaryEnd =
    "fim do texto antes do '}' dos dados binários abertos na linha %s";
inline constexpr const char* SDfmInvalidBinaryChar = "caractere %s inválido em dados binários";
inline constexpr const char* SDfmOddBinaryDigits = "dados binários com um número ímpar de dígitos";

// ---- form definitions: onto the components ---------------------------------------------------------

inline constexpr const char* SDfmWrongRootClass = "a definição é de %s, mas o componente é da classe %s";
inline constexpr const char* SDfmInheritedNotFound = "componente '%s' herdado não encontrado";
inline constexpr const char* SDfmInheritedWrongClass = "componente '%s' herdado é da classe %s, e não %s";
inline constexpr const char* SDfmUnknownClass = "classe '%s' desconhecida";
inline constexpr const char* SDfmCannotCreateClass = "classe '%s' não pode ser criada";
inline constexpr const char* SDfmFieldRejects = "o campo '%s' de %s não aceita um componente da classe %s";
inline constexpr const char* SDfmPropertyNotObject = "a propriedade '%s' de %s não é um objeto";
inline constexpr const char* SDfmPropertyEmpty = "a propriedade '%s' de %s está vazia";
inline constexpr const char* SDfmPropertyNotCollection = "a propriedade '%s' de %s não é uma coleção";
inline constexpr const char* SDfmPropertyIsObject =
    "a propriedade '%s' de %s é um objeto e não recebe um valor; use %s.<propriedade>";  // name, class, name
inline constexpr const char* SDfmUnknownProperty = "propriedade '%s' desconhecida em %s";  // name, class

// ---- form definitions: the values ------------------------------------------------------------------

inline constexpr const char* SDfmUnknownEnumValue = "valor '%s' desconhecido; valores aceitos: %s";
inline constexpr const char* SDfmEnumOutOfRange = "valor %s fora da enumeração; valores aceitos: %s";
inline constexpr const char* SDfmUnknownIntegerIdent =
    "identificador '%s' desconhecido onde um número inteiro era esperado";
inline constexpr const char* SDfmSetExpected = "um conjunto [ ] era esperado";
inline constexpr const char* SDfmListExpected = "uma lista ( ) era esperada";
inline constexpr const char* SDfmBinaryExpected = "dados binários { } eram esperados";
inline constexpr const char* SDfmReferenceExpected = "uma referência a um componente era esperada";
inline constexpr const char* SDfmReferenceNotFound = "componente '%s' não encontrado para %s";  // name, property
inline constexpr const char* SDfmReferenceUnfit = "componente '%s' não serve para %s";  // name, property
inline constexpr const char* SDfmMethodNameExpected = "o nome de um método era esperado em %s";  // event
inline constexpr const char* SDfmMethodNotFound = "método '%s' não encontrado para %s";  // method, event
inline constexpr const char* SDfmMethodWrongSignature = "método '%s' não tem a assinatura do evento %s";

// ---- Controls --------------------------------------------------------------------------------------

inline constexpr const char* SUnknownCursor = "cursor desconhecido: '%s'";
inline constexpr const char* SParentNotWinControl =
    "O controle '%s' (%s) só pode ser colocado dentro de outro controle, não em '%s'";  // name, class, parent
inline constexpr const char* SCannotActivateInvisibleForm =
    "Não é possível ativar o formulário '%s': ele está invisível";
inline constexpr const char* SCannotFocus =
    "Não é possível dar o foco ao controle '%s': ele está invisível ou desabilitado";

// ---- Graphics --------------------------------------------------------------------------------------

inline constexpr const char* SInvalidColor = "'%s' não é uma cor válida";
inline constexpr const char* SUnknownColor = "cor desconhecida: '%s'";
inline constexpr const char* SColorOutOfRange = "valor de cor fora do intervalo: %s";
inline constexpr const char* SColorExpected = "uma cor (clXxx ou um número) era esperada";
inline constexpr const char* SUnknownCharset = "conjunto de caracteres desconhecido: '%s'";
inline constexpr const char* SCharsetOutOfRange = "conjunto de caracteres fora do intervalo 0..255: %s";
inline constexpr const char* SCharsetExpected = "um conjunto de caracteres (DEFAULT_CHARSET ou um número) era esperado";
inline constexpr const char* SBmpNotBitmap = "Imagem inválida: os dados não são de um bitmap BMP";
inline constexpr const char* SBmpTruncated = "Imagem inválida: o bitmap BMP está truncado";
inline constexpr const char* SBmpUnknownHeader = "Imagem inválida: cabeçalho de bitmap BMP desconhecido";
inline constexpr const char* SBmpNoSize = "Imagem inválida: o bitmap BMP não tem tamanho";

// ---- Forms -----------------------------------------------------------------------------------------

inline constexpr const char* SFormDefinitionNotFound =
    "A definição do formulário %s da classe %s não foi encontrada nos módulos carregados";  // resource, class
inline constexpr const char* SUnknownException = "Erro desconhecido";  // a throw of something not an exception
// Without dialogs installed, what would be shown goes to stderr, saying how it was answered.
inline constexpr const char* SStderrError = "Erro: %s";
inline constexpr const char* SStderrErrorDetail = "Erro: %s\n  Detalhes: %s";  // message, detail
inline constexpr const char* SStderrConfirm = "Confirmação (respondida não): %s";
inline constexpr const char* SStderrQuestion = "Pergunta (cancelada): %s";
inline constexpr const char* SStderrPick = "Lista '%s' (cancelada)";  // the list's title

// ---- the dialogs' captions (the presentation's message boxes and pick list) ------------------------

inline constexpr const char* SMsgDlgError = "Erro";
inline constexpr const char* SMsgDlgConfirm = "Confirmação";
inline constexpr const char* SMsgDlgInformation = "Informação";  // a message's title when the application has none
inline constexpr const char* SMsgDlgYes = "Sim";
inline constexpr const char* SMsgDlgNo = "Não";
inline constexpr const char* SMsgDlgCancel = "Cancelar";
inline constexpr const char* SPickFilterPlaceholder = "Filtrar";
