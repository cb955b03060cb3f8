// Pesquisa: the modal search list over a dataset.
//
// Pesquisar_Plus(source, title, abreFechado, mostraTitulos) lists the rows in view of the data source's
// dataset in a modal pick list (Application->Dialogs().Pick) under the title: one column per visible
// field, in field order, headed by the field's DisplayLabel and as wide as its DisplayWidth (characters);
// each row shows the fields' display texts (TField::Text); rows that would show the same in every column
// are listed once, as the first of them. The list opens on the dataset's current row.
// A pick makes the picked row the dataset's current row and returns true; a cancel leaves the dataset
// on the row it stood on and returns false. A dataset without rows still opens the (empty) list, which
// can only be cancelled.
//
// The two flags:
//   abreFechado    true: a closed dataset is opened first; false: a closed dataset (or a missing data
//                  source or dataset) shows nothing and returns false.
//   mostraTitulos  true: the columns are headed by the fields' labels; false: the columns have no titles.
#pragma once

#include "vcl/rtl/SysUtils.h"

class TDataSource;

class Pesquisa {
public:
    static bool Pesquisar_Plus(TDataSource* source, const String& title, bool abreFechado, bool mostraTitulos);
};
