// The texts that the standard grid screen shows to users: the dataset's state and the question on close.
#pragma once

// lblEstado, by the state of the main data source's dataset.
inline constexpr const char* SStateBrowse = "Consultando";
inline constexpr const char* SStateEdit = "Alterando";
inline constexpr const char* SStateInsert = "Incluindo";

inline constexpr const char* SSavePendingChanges = "Gravar as alterações pendentes?";
inline constexpr const char* SCloseWithUnsavedRows =
    "Há linhas que ainda não foram gravadas no banco de dados. Fechar assim mesmo e perdê-las?";
