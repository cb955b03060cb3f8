// The texts that the Efetivos screen shows to users besides those of its form's message table.
//
// One constant a text, S and the text's subject for a name; a text with variable parts is a format for
// Format (SysUtils.h), each %s standing for one part in the order the comment beside it gives.
#pragma once

// Said once, before the first row is typed, when the counts file's folder cannot be written.
inline constexpr const char* SFolderNotWritable =
    "A pasta '%s' não permite gravar (%s): os efetivos podem ser "
    "consultados, mas nenhum registro novo será guardado.";
// A row another host saved first: the message table's "Serv_JCad", then service, branch and date.
inline constexpr const char* SRowNotAdded = "%s: serviço %s, filial %s, data %s";
// What the counts file is, where the host names the files that the package keeps ("Ajuda > Sobre").
inline constexpr const char* SCountsFileDescription = "Arquivo de efetivos";
// A key typed into the service of a saved row: the service is the row's key and is not typed over.
inline constexpr const char* SSavedRowService =
    "O serviço de um efetivo gravado não pode ser alterado. Para outro serviço, inclua uma nova linha "
    "(Insert, ou seta para baixo na última linha); para corrigir, exclua esta.";
