// Fields: one column of the dataset's current row, converted to and from text and Variants.
//
// A field holds no value of its own: reads go to the dataset (the stored current row in browse state,
// the edit buffer in edit and insert state) and writes go to the edit buffer. Each kind brings the value
// to its own form before it is stored (Normalize): a text is cut to Size characters, a number text is
// read in the process's number format, a date text in its short date format.
#include "vcl/db/DB.h"
#include "vcl/db/DBConsts.h"
#include "vcl/db/FilterExpr.h"
#include "vcl/db/RowStore.h"
#include "vcl/classes/TypInfo.h"

#include <cmath>

// The value, the data type and the dataset are not published: the kind comes from the constructor
// of each derived class, and the dataset arrives through SetParentComponent.
VCL_PUBLISHED(TField, TComponent) {
    c.Property("FieldName", &TField::SetFieldName);
    c.Property("DisplayLabel", &TField::SetDisplayLabel);
    c.Property("DisplayWidth", &TField::SetDisplayWidth);
    c.Property("Visible", &TField::SetVisible);
    c.Property("ReadOnly", &TField::SetReadOnly);
    c.Property("Required", &TField::SetRequired);
    c.Property("Size", &TField::SetSize);
    c.Property("EditMask", &TField::SetEditMask);
    c.Property("DisplayFormat", &TField::SetDisplayFormat);
    c.Event("OnChange", &TField::OnChange);
}
VCL_PUBLISHED(TStringField, TField) {}
VCL_PUBLISHED(TFloatField, TField) {}
VCL_PUBLISHED(TDateTimeField, TField) {}
VCL_PUBLISHED(TIntegerField, TField) {}
VCL_PUBLISHED(TBooleanField, TField) {}

// ---- TField ----------------------------------------------------------------------------------------------

TField::TField(TComponent* AOwner) : TComponent(AOwner) {}

// Passes destroying as true, unlike SetDataSet. The plain removal raises while the dataset is
// open, which a destructor must not do.
TField::~TField() {
    if (FDataSet) FDataSet->RemoveField(this, true);
}

void TField::SetDisplayLabel(const String& v) {
    if (FDisplayLabel == v) return;
    FDisplayLabel = v;
    if (FDataSet) FDataSet->FieldLayoutChanged();
}

// A negative FDisplayWidth means that no width was set, and the width then follows the kind: a
// text field of Size 30 reports 30, a boolean 5. An explicit 0 is kept as it is.
int TField::DisplayWidth() const {
    if (FDisplayWidth >= 0) return FDisplayWidth;
    switch (FDataType) {
    case ftString: return FSize;
    case ftInteger: return 11;
    case ftBoolean: return 5;
    default: return 10;  // float, date, date-time
    }
}

void TField::SetDisplayWidth(int v) {
    if (FDisplayWidth == v) return;
    FDisplayWidth = v;
    if (FDataSet) FDataSet->FieldLayoutChanged();
}

void TField::SetVisible(bool v) {
    if (FVisible == v) return;
    FVisible = v;
    if (FDataSet) FDataSet->FieldLayoutChanged();
}

int TField::Index() const { return FDataSet ? FIndex : -1; }

// FDataSet is not assigned here; that is left to RemoveField and AddField. Removal comes first, so
// when the old dataset refuses, AddField is never reached.
void TField::SetDataSet(TDataSet* dataSet) {
    if (dataSet == FDataSet) return;
    if (FDataSet) FDataSet->RemoveField(this, false);  // raises while that dataset is open
    if (dataSet) dataSet->AddField(this);  // likewise
}

// A parent that is no dataset, or a null one, is ignored, so passing nullptr here does not detach
// the field; SetDataSet(nullptr) does.
void TField::SetParentComponent(TComponent* parent) {
    if (auto* dataSet = dynamic_cast<TDataSet*>(parent)) SetDataSet(dataSet);
}

TComponent* TField::GetParentComponent() const { return FDataSet; }

// Only the pointer is dropped, with no RemoveField call on a dataset that is going away. From then
// on Value reads Null and SetValue raises.
void TField::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == FDataSet) FDataSet = nullptr;
}

// Reading without a dataset gives Null, while writing without one raises in SetValue.
Variant TField::Value() const { return FDataSet ? FDataSet->FieldValue(this) : Variant::Null(); }

Variant TField::OldValue() const { return FDataSet ? FDataSet->StoredFieldValue(this) : Variant::Null(); }

void TField::SetValue(const Variant& v) {
    if (!FDataSet) throw EDatabaseError(Format(SFieldNoDataSet, {DisplayLabel()}));
    FDataSet->SetFieldValue(this, v);
}

bool TField::IsNull() const {
    Variant v = Value();
    return v.IsNull() || v.IsEmpty();
}

void TField::Clear() { SetValue(Variant::Null()); }

// Takes the value as a parameter instead of reading Value(), because the dataset's DisplayText
// also asks for the text of rows other than the current one. Kinds with a text format of their own
// override it.
String TField::ValueText(const Variant& value) const {
    if (value.IsNull() || value.IsEmpty()) return "";
    return value.AsString();
}

String TField::AsString() const { return ValueText(Value()); }
void TField::SetAsString(const String& v) { SetValue(Variant(v)); }

// A field without value reads as 0 here, as it does in AsDateTime and AsInteger; only IsNull tells
// it from a stored 0.
double TField::AsFloat() const {
    Variant v = Value();
    if (v.IsNull() || v.IsEmpty()) return 0.0;
    return v.AsFloat();
}
void TField::SetAsFloat(double v) { SetValue(Variant(v)); }

TDateTime TField::AsDateTime() const {
    Variant v = Value();
    if (v.IsNull() || v.IsEmpty()) return TDateTime(0.0);
    return v.AsDateTime();
}
void TField::SetAsDateTime(TDateTime v) { SetValue(Variant(v)); }

int TField::AsInteger() const {
    Variant v = Value();
    if (v.IsNull() || v.IsEmpty()) return 0;
    return static_cast<int>(v.AsInteger());
}
void TField::SetAsInteger(int v) { SetValue(Variant(v)); }

// Refuses control characters and DEL, and lets everything else through. Numeric kinds narrow this
// further.
bool TField::IsValidChar(Char ch) const { return ch >= U' ' && ch != 0x7F; }

void TField::FocusControl() {
    if (FDataSet) FDataSet->FocusField(this);
}

// Unassigned becomes Null, so that "no value" has a single form after conversion. The overrides
// keep this rule and add the conversion to their own kind.
Variant TField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    return v;
}

// Never returns. The Normalize overrides rely on that: after a failed parse they have no valid
// value to go on with.
void TField::ConvertError(const String& text, const char* what) const {
    throw EConvertError(Format(SFieldConvertError, {text, what, DisplayLabel()}));
}

// ---- kinds -----------------------------------------------------------------------------------------------

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    FDataType = ftString;
    FSize = 20;
}

void TStringField::SetAsString(const String& v) { SetValue(Variant(v)); }

// A blank text stays a value here, whereas the other kinds turn it into Null. Values that are not
// text are stored as their text.
Variant TStringField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    String text = v.AsString();
    // The cut is a byte length that ends between characters. With Size 3, "añbc" takes 5 bytes and
    // is cut at 4, since "ñ" takes two, leaving "añb".
    size_t cut = Utf8CutLength(text, FSize);
    if (cut < text.size()) text.resize(cut);
    return Variant(std::move(text));
}

TFloatField::TFloatField(TComponent* AOwner) : TField(AOwner) { FDataType = ftFloat; }

String TFloatField::ValueText(const Variant& value) const {
    if (value.IsNull() || value.IsEmpty()) return "";
    return FloatToStr(value.AsFloat());
}

String TFloatField::AsString() const { return ValueText(Value()); }

// Blank input clears the field. Other text is passed on unparsed, so typed text and string
// Variants are converted by the same code in Normalize.
void TFloatField::SetAsString(const String& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    SetValue(Variant(v));
}

// Judges single characters, not the number as a whole: "1-E" passes key by key and is refused only
// by Normalize. The separator is looked up on each call, so a changed setting takes effect at
// once.
bool TFloatField::IsValidChar(Char ch) const {
    return (ch >= U'0' && ch <= U'9') || ch == static_cast<Char>(FormatSettings().DecimalSeparator) || ch == U'+' ||
        ch == U'-' || ch == U'E' || ch == U'e';
}

Variant TFloatField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    if (v.IsString()) {
        String text = v.AsString();
        if (Trim(text).empty()) return Variant::Null();
        double d = 0;
        // The Try form is used so that a failure is reported through ConvertError, whose message
        // names the field.
        if (!TryStrToFloat(text, d)) ConvertError(text, SFieldWhatFloat);
        return Variant(d);
    }
    return Variant(v.AsFloat());
}

TDateTimeField::TDateTimeField(TComponent* AOwner) : TField(AOwner) { FDataType = ftDateTime; }

String TDateTimeField::ValueText(const Variant& value) const {
    if (value.IsNull() || value.IsEmpty()) return "";
    return DateTimeText(value.AsDateTime());
}

String TDateTimeField::AsString() const { return ValueText(Value()); }

void TDateTimeField::SetAsString(const String& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    SetValue(Variant(v));
}

// Follows the float field's pattern: blank text is no value, unreadable text raises EConvertError
// with the field's label, and a Variant that is not text is converted by AsDateTime.
Variant TDateTimeField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    if (v.IsString()) {
        String text = v.AsString();
        if (Trim(text).empty()) return Variant::Null();
        TDateTime d;
        if (!TryTextToDateTime(text, d)) ConvertError(text, SFieldWhatDate);
        return Variant(d);
    }
    return Variant(v.AsDateTime());
}

TIntegerField::TIntegerField(TComponent* AOwner) : TField(AOwner) { FDataType = ftInteger; }

void TIntegerField::SetAsString(const String& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    SetValue(Variant(v));
}

bool TIntegerField::IsValidChar(Char ch) const { return (ch >= U'0' && ch <= U'9') || ch == U'+' || ch == U'-'; }

// Text must be an optional sign followed by digits only, with blanks around it ignored. " -42 "
// gives -42, while "12.0" and "4 2" raise.
Variant TIntegerField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    if (v.IsString()) {
        String text = Trim(v.AsString());
        if (text.empty()) return Variant::Null();
        size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
        // False when nothing follows the sign, so a lone "-" is refused although the loop below
        // finds no wrong character.
        bool digits = i < text.size();
        for (size_t k = i; k < text.size(); ++k)
            if (text[k] < '0' || text[k] > '9') digits = false;
        if (!digits || text.size() > 19) ConvertError(v.AsString(), SFieldWhatInteger);
        // Stored as 64 bits, wider than the int that AsInteger returns.
        return Variant(static_cast<int64_t>(std::stoll(text)));
    }
    return Variant(v.AsInteger());
}

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { FDataType = ftBoolean; }

void TBooleanField::SetAsString(const String& v) {
    if (Trim(v).empty()) {
        Clear();
        return;
    }
    SetValue(Variant(v));
}

// Only the words True and False are accepted as text, in any letter case: " TRUE " gives true, but
// "1" or "yes" raises. A numeric Variant takes the other path, through AsBoolean.
Variant TBooleanField::Normalize(const Variant& v) const {
    if (v.IsNull() || v.IsEmpty()) return Variant::Null();
    if (v.IsString()) {
        String text = Trim(v.AsString());
        if (text.empty()) return Variant::Null();
        if (SameText(text, "True")) return Variant(true);
        if (SameText(text, "False")) return Variant(false);
        // The message shows the text as it was given, before trimming.
        ConvertError(v.AsString(), SFieldWhatBoolean);
    }
    return Variant(v.AsBoolean());
}
