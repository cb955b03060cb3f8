// The parsed filter of a dataset (internal to _db): made once from the filter text, bound to the
// dataset's fields, and evaluated straight on row records. Grammar and rules: Filter.cpp. No step works
// by recursion, so a text of any depth (thousands of parentheses, a chain of a hundred thousand ORs)
// is parsed, bound, evaluated and freed within a constant amount of the thread's stack.
#pragma once

#include "vcl/db/RowStore.h"

#include <memory>

struct TFilterProgram;

class TFilterExpr {
public:
    ~TFilterExpr();
    // Parses a filter text; nullptr for a text of blanks only (admits every row). A syntax error raises
    // EDatabaseError "Filtro inválido na posição N: ...".
    static std::unique_ptr<TFilterExpr> Parse(const String& text);
    // Resolves every field name against the fields (letter case ignored) and converts every literal to
    // the kind of the field it is compared with. Raises EDatabaseError (with the position) for an unknown
    // field, a literal that is no value of the field's kind, or kinds that cannot be compared.
    void Bind(const std::vector<TField*>& fields, TFilterOptions options, const String& dataSetName);
    bool Matches(const TRowLayout& layout, const uint8_t* row) const;

private:
    TFilterExpr() = default;
    String FText;
    std::unique_ptr<TFilterProgram> FProgram;
};

// Dates with an optional time of day, as the fields and the filter read and write them: the short date
// format, then optionally a blank and hh:mm or hh:mm:ss.
bool TryTextToDateTime(const String& text, TDateTime& result);
String DateTimeText(TDateTime value);  // DateToStr, and " hh:mm:ss" when the value has a time of day
