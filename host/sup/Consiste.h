// Consiste: the small checks and conversions that the host's screens share.
//
// MensErro(text, abort)  shows text as a modal error message (Application->Dialogs().Error) and then,
//                        when abort is true, raises EAbort, the silent abort: the operation in progress
//                        (a post, a key, a column change, an exit, a click) is abandoned and nothing more
//                        is shown. With abort false it only shows the message and returns.
// EmptyString(text)      true when the text holds no value: it is empty, or holds only blanks (any
//                        character up to ' ') and date separators ('/' and the process's date
//                        separator), so the text of a date editor left as "  /  /    " is empty too.
// Ajusta(code, width)    the code in the form the database stores codes in. The rule: blanks at both
//                        ends are dropped; a code made of digits only (0-9) that is shorter than width is
//                        padded on the left with '0' up to width ("3" -> "00003"); a longer code is kept
//                        as it is, never cut; a code holding any other character (a letter, a sign, an
//                        inner blank) is only trimmed, its letter case kept ("a1 " -> "a1"); an empty or
//                        blank code gives "". A width of 0 or less only trims.
// NomeSemana(date)       the weekday of the date in Portuguese: "Domingo", "Segunda", "Terça", "Quarta",
//                        "Quinta", "Sexta", "Sábado" (the day part of the value counts, as the class
//                        library takes it: the integral part towards zero).
// IndiceCol(grid, name)  the index among the grid's columns of the first column bound to the field of
//                        that name (letter case ignored, as field names are); -1 when none is.
#pragma once

#include "vcl/rtl/SysUtils.h"

class TDBGrid;

class Consiste {
public:
    static void MensErro(const String& text, bool abort);
    static bool EmptyString(const String& text);
    static String Ajusta(const String& code, int width);
    static String NomeSemana(TDateTime date);
    static int IndiceCol(TDBGrid* grid, const String& fieldName);
};
