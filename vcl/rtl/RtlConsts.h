// The texts that the run-time core shows to users: exception messages and the operator's warnings.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives. Pieces
// that other texts take in (the names of a descriptor's fields) are texts of their own here, so that a
// message and its parts are read and changed in one place.
#pragma once

// ---- SysUtils --------------------------------------------------------------------------------------

inline constexpr const char* SOperationAborted = "Operation aborted";  // never shown: EAbort is silent
inline constexpr const char* SInvalidDate = "Data inválida: ano %s, mês %s, dia %s";
inline constexpr const char* SDateOutOfRange = "Valor de data fora do intervalo: %s";  // the serial
inline constexpr const char* SInvalidTime = "Hora inválida: %s:%s:%s.%s";  // hour, minute, second, msec
inline constexpr const char* SInvalidDateText = "'%s' não é uma data válida";
inline constexpr const char* SInvalidFloatText = "'%s' não é um número válido";
inline constexpr const char* SUnknownError = "erro desconhecido";  // the system gave no cause

// ---- Variants --------------------------------------------------------------------------------------

inline constexpr const char* SVarCannotConvert = "Não é possível converter um valor do tipo %s em %s";
inline constexpr const char* SVarNotArray = "Um valor do tipo %s não é um array";
inline constexpr const char* SVarIndexOutOfArray = "Índice %s fora do array de %s elementos";

// ---- Modules ---------------------------------------------------------------------------------------

inline constexpr const char* SLanguageModuleIgnored = "Módulo de idioma '%s' ignorado: %s";  // file, cause

// A module's file checked before it is mapped (CheckModuleFile): why it is refused.
inline constexpr const char* SModFileCannotOpen = "não foi possível abri-lo: %s";  // the system's cause
inline constexpr const char* SModFileCannotStat = "não foi possível ler seus dados: %s";
inline constexpr const char* SModFileCannotRead = "não foi possível ler %s";  // piece
inline constexpr const char* SModFileCannotReadCause = "não foi possível ler %s: %s";  // piece, cause
inline constexpr const char* SModFilePastEnd =
    "%s (bytes %s a %s) passa do fim do arquivo, que tem %s bytes: o arquivo está cortado ou danificado";
inline constexpr const char* SModFileTooSmall = "não é um objeto compartilhado ELF (tem só %s bytes)";
inline constexpr const char* SModFileNotElf = "não é um objeto compartilhado ELF";
inline constexpr const char* SModFileWrongClass = "é um objeto ELF de %s bits, e este programa carrega só os de %s";
inline constexpr const char* SModFileWrongByteOrder = "é um objeto ELF de outra ordem de bytes que a deste computador";
inline constexpr const char* SModFileUnknownVersion = "a versão ELF %s não é conhecida";
inline constexpr const char* SModFileOtherSystem = "é um objeto ELF de outro sistema (OS ABI %s)";
inline constexpr const char* SModFileNotShared = "não é um objeto compartilhado (tipo ELF %s)";
inline constexpr const char* SModFileOtherMachine = "é para outra arquitetura (máquina ELF %s, esta é %s)";
inline constexpr const char* SModFileHeaderSize = "o cabeçalho ELF diz ter %s bytes";
inline constexpr const char* SModFileSectionEntrySize = "as entradas da tabela de seções têm %s bytes em vez de %s";
inline constexpr const char* SModFileSegmentEntrySize = "as entradas da tabela de segmentos têm %s bytes em vez de %s";
inline constexpr const char* SModFileNoSegments = "não tem segmentos a carregar";
inline constexpr const char* SModFileSegmentsPastEnd = "a tabela de segmentos passa do fim do arquivo";
inline constexpr const char* SModFileSegmentSizes = "%s tem mais bytes no arquivo que na memória";  // segment
inline constexpr const char* SModFileSegmentAlign = "%s não está alinhado";  // segment
inline constexpr const char* SModFileNoSectionTable =
    "não é um pacote: não tem a tabela de seções onde fica o descritor PACKAGEINFO";
inline constexpr const char* SModFileSectionsPastEnd = "a tabela de seções passa do fim do arquivo";
inline constexpr const char* SModFileNoSectionNames = "não tem os nomes das seções";
inline constexpr const char* SModFileBadSectionNames = "os nomes das seções estão danificados";
inline constexpr const char* SModFileTwoDescriptors = "tem mais de uma seção %s";
// The pieces of the file, as the texts above name them.
inline constexpr const char* SModPieceIdent = "a identificação ELF";
inline constexpr const char* SModPieceHeader = "o cabeçalho ELF";
inline constexpr const char* SModPieceSections = "a tabela de seções";
inline constexpr const char* SModPieceSegments = "a tabela de segmentos";
inline constexpr const char* SModPieceSegment = "o segmento %s";  // number, from 1
inline constexpr const char* SModPieceSectionNames = "os nomes das seções";
inline constexpr const char* SModPieceDynamic = "a tabela de ligação dinâmica";
inline constexpr const char* SModPieceSection = "a seção %s";  // its name
inline constexpr const char* SModFileBadDynamic = "a tabela de ligação dinâmica está danificada (%s)";  // what
inline constexpr const char* SModFileDynamicStrings = "os nomes das bibliotecas";
inline constexpr const char* SModFileDynamicEntries = "as entradas";
inline constexpr const char* SModNeededLibraryDamaged =
    "a biblioteca '%s', de que precisa, está danificada: %s";  // file, why

// ---- PackageInfo: building a descriptor ------------------------------------------------------------

inline constexpr const char* SPkgInfoTooLarge =
    "Descritor do pacote grande demais: no máximo 65535 módulos requeridos e units";
inline constexpr const char* SPkgInfoInvalidName =
    "Nome inválido para %s: '%s' (use de 1 a 255 letras, dígitos, '_' ou '.')";  // what, name
inline constexpr const char* SPkgInfoWhatRequired = "módulo requerido";
inline constexpr const char* SPkgInfoWhatUnit = "unit";

// ---- PackageInfo: reading one ----------------------------------------------------------------------

inline constexpr const char* SPkgInfoDamaged = "Descritor do pacote danificado: %s";  // one of the texts below
inline constexpr const char* SPkgInfoPastEnd = "%s (byte %s) ultrapassa o fim dos dados";  // field, offset
inline constexpr const char* SPkgInfoBadName = "o nome %s (byte %s) é inválido";  // owner, offset
inline constexpr const char* SPkgInfoBelowMinimum = "tem %s bytes, menos que o mínimo de %s";
inline constexpr const char* SPkgInfoBadSignature = "a assinatura não é a de um descritor de pacote";
inline constexpr const char* SPkgInfoBadVersion = "versão de formato %s não suportada (esta versão lê a %s)";
inline constexpr const char* SPkgInfoReservedNotZero = "o campo reservado (byte 6) não é zero";
inline constexpr const char* SPkgInfoBadTotal = "o cabeçalho indica %s bytes, mas há %s";
inline constexpr const char* SPkgInfoBadChecksum = "a soma de verificação não confere";
inline constexpr const char* SPkgInfoTrailingBytes = "%s bytes sobram depois da lista de units (byte %s)";
// The descriptor's fields, as the texts above name them.
inline constexpr const char* SPkgInfoFieldSignature = "a assinatura";
inline constexpr const char* SPkgInfoFieldVersion = "a versão";
inline constexpr const char* SPkgInfoFieldReserved = "o campo reservado";
inline constexpr const char* SPkgInfoFieldTotal = "o tamanho total";
inline constexpr const char* SPkgInfoFieldChecksum = "a soma de verificação";
inline constexpr const char* SPkgInfoFieldHeader = "o cabeçalho";
inline constexpr const char* SPkgInfoFieldFlags = "os flags do pacote";
inline constexpr const char* SPkgInfoFieldRequiredCount = "o número de módulos requeridos";
inline constexpr const char* SPkgInfoFieldUnitCount = "o número de units";
inline constexpr const char* SPkgInfoFieldUnitFlags = "os flags da unit %s";  // unit number, from 1
inline constexpr const char* SPkgInfoFieldNameLength = "o tamanho do nome %s";  // owner
inline constexpr const char* SPkgInfoFieldName = "o nome %s";  // owner
// The owners of names, with their contraction ("do", "da"), numbered from 1.
inline constexpr const char* SPkgInfoOfRequired = "do módulo requerido %s";
inline constexpr const char* SPkgInfoOfUnit = "da unit %s";

// ---- PackageInfo: version data ---------------------------------------------------------------------

inline constexpr const char* SVersionTextLineBreak = "O texto de versão '%s' não pode ter quebras de linha";  // key
inline constexpr const char* SVersionInfoNoEquals = "Dados de versão inválidos: a linha %s não tem '='";
inline constexpr const char* SVersionInfoBadValue = "Dados de versão inválidos: valor '%s' na linha %s";

// ---- SaveFile: files read, written and locked --------------------------------------------------------

inline constexpr const char* SCannotReadFile = "Não foi possível ler '%s': %s";  // file, the cause
inline constexpr const char* SCannotWriteFile = "Não foi possível gravar '%s': %s";  // file, the cause
// Causes, after the two above: another program's lock, a refused file that could not be kept aside.
inline constexpr const char* SFileLockedElsewhere = "o arquivo está em uso por outro programa";
inline constexpr const char* SNotKeptAside =
    "o arquivo que não pôde ser lido não foi guardado à parte (%s), e nada foi gravado por cima dele";  // cause
// A symbolic link that the save unit does not follow (SaveFile.h: guarantee 11): the link.
inline constexpr const char* SForeignLink =
    "o link simbólico '%s' pertence a outro usuário, numa pasta que outros podem alterar, e não foi seguido";
inline constexpr const char* SLinkNotFollowed = "é um link simbólico, e não foi seguido";
inline constexpr const char* SNotARegularFile = "'%s' não é um arquivo comum, e nada foi gravado nele";  // the file
inline constexpr const char* SWrittenUnconfirmed =
    "Os dados foram gravados em '%s', mas o sistema não confirmou que estão salvos no disco (%s): "
    "se o computador desligar agora, a última gravação pode se perder.";  // file, the cause

// What the system said went wrong with a file (SaveFile::CauseText), by errno.
inline constexpr const char* SCauseNotFound = "o arquivo ou a pasta não existe";  // ENOENT
inline constexpr const char* SCauseDenied = "permissão negada";  // EACCES, EPERM
inline constexpr const char* SCauseDiskFull = "não há espaço livre no disco";  // ENOSPC
inline constexpr const char* SCauseQuota = "a cota de disco do usuário se esgotou";  // EDQUOT
inline constexpr const char* SCauseReadOnly = "o disco só permite leitura";  // EROFS
inline constexpr const char* SCauseIO = "erro de entrada e saída no disco";  // EIO
inline constexpr const char* SCauseIsFolder = "o caminho é uma pasta";  // EISDIR
inline constexpr const char* SCauseNotFolder = "uma parte do caminho não é uma pasta";  // ENOTDIR
inline constexpr const char* SCauseNameTooLong = "o nome do arquivo é longo demais";  // ENAMETOOLONG
inline constexpr const char* SCauseTooManyOpen = "arquivos abertos demais";  // EMFILE, ENFILE
inline constexpr const char* SCauseTooLarge = "o arquivo ficaria grande demais";  // EFBIG
inline constexpr const char* SCauseBusy = "o arquivo está em uso";  // EBUSY
inline constexpr const char* SCauseLinkLoop = "há links simbólicos demais no caminho";  // ELOOP
inline constexpr const char* SCauseNoMemory = "memória insuficiente";  // ENOMEM
inline constexpr const char* SCauseOtherDisk = "o arquivo e o destino estão em discos diferentes";  // EXDEV
inline constexpr const char* SCauseExists = "já existe um arquivo ou uma pasta com esse nome";  // EEXIST, ENOTEMPTY
inline constexpr const char* SCauseFolderFull = "a pasta já tem entradas demais";  // EMLINK
inline constexpr const char* SCauseRunning = "o arquivo está em uso por um programa em execução";  // ETXTBSY
inline constexpr const char* SCauseNoLocks = "o sistema não tem bloqueios de arquivo disponíveis";  // ENOLCK
inline constexpr const char* SCauseUnavailable = "o recurso está temporariamente indisponível";  // EWOULDBLOCK
inline constexpr const char* SCauseInterrupted = "a operação foi interrompida";  // EINTR
inline constexpr const char* SCauseNotOpen = "o arquivo não está aberto";  // EBADF
inline constexpr const char* SCauseInvalid = "a operação não é válida para este arquivo";  // EINVAL
inline constexpr const char* SCauseTooLargeToOpen = "o arquivo é grande demais para ser aberto";  // EOVERFLOW
inline constexpr const char* SCauseStale = "o arquivo na rede deixou de existir";  // ESTALE
inline constexpr const char* SCauseTimedOut = "o disco ou a rede não responderam a tempo";  // ETIMEDOUT
inline constexpr const char* SCauseNotSupported = "o sistema de arquivos não permite a operação";  // EOPNOTSUPP
inline constexpr const char* SCauseNoDevice = "o dispositivo não existe";  // ENXIO, ENODEV
inline constexpr const char* SCauseBadAddress = "endereço inválido";  // EFAULT
// Any other: the error's name (or SCauseUnnamed when the system has none), its number.
inline constexpr const char* SCauseOther = "erro do sistema %s (%s)";
inline constexpr const char* SCauseUnnamed = "desconhecido";
