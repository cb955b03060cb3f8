/*
 * Stateless helpers for messages, blank tests, code padding, weekday names and grid column lookup;
 * each works from its arguments, plus the application's dialogs or format settings where needed.
 */
#include "host/sup/Consiste.h"

#include "vcl/db/DBGrids.h"
#include "vcl/controls/Forms.h"
#include "host/sup/SupConsts.h"

#include <cmath>

void Consiste::MensErro(const String& text, bool abort) {
    Application->Dialogs().Error(text);
    if (abort) Abort();
}

bool Consiste::EmptyString(const String& text) {
    const char separator = FormatSettings().DateSeparator;
    for (char ch : text) {
        // Without the cast, bytes above 127 could be negative where char is signed, and accented
        // letters would pass as blanks.
        const auto u = static_cast<unsigned char>(ch);
        if (u <= ' ' || ch == '/' || ch == separator) continue;
        return false;
    }
    return true;
}

String Consiste::Ajusta(const String& code, int width) {
    String trimmed = Trim(code);
    if (trimmed.empty() || width <= 0 || static_cast<int>(trimmed.size()) >= width) return trimmed;
    for (char ch : trimmed)
        if (ch < '0' || ch > '9') return trimmed;
    return String(static_cast<size_t>(width) - trimmed.size(), '0') + trimmed;
}

String Consiste::NomeSemana(TDateTime date) {
    static const char* const names[] = {SDaySunday,   SDayMonday, SDayTuesday, SDayWednesday,
                                        SDayThursday, SDayFriday, SDaySaturday};
    // Day 0 (1899-12-30) was a Saturday.
    const auto day = static_cast<long long>(std::trunc(date.Value));
    // Sunday is index 0. Day 0 gives 6, Saturday; day 1 gives 0. The second +7 lifts negative
    // remainders: day -8 gives -2, then 5, Friday.
    const long long index = ((day + 6) % 7 + 7) % 7;
    return names[index];
}

int Consiste::IndiceCol(TDBGrid* grid, const String& fieldName) {
    if (!grid) return -1;
    TDBGridColumns* columns = grid->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        if (SameText(columns->Items(i)->FieldName(), fieldName)) return i;
    return -1;
}
