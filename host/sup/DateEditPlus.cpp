/*
 * Treats the edit text as the date itself: GetDate, HasDate and TextColor parse it afresh on each
 * call. Only the value last given to SetDate is stored beside it, to restore a time of day the
 * text cannot show.
 */
#include "host/sup/DateEditPlus.h"

#include "host/sup/Consiste.h"
#include "host/sup/SupConsts.h"
#include "vcl/classes/TypInfo.h"

#include <cmath>

VCL_PUBLISHED(TDateEditPlus, TCustomEdit) {
    c.Property("Text", &TCustomEdit::SetText);
    c.Property("ValidDateColor", &TDateEditPlus::SetValidDateColor);
    c.Property("SaveTime", &TDateEditPlus::SetSaveTime);
    c.Object("NomeSemana", &TDateEditPlus::NomeSemana);
    c.Object("Glyph", &TDateEditPlus::Glyph);
    c.Object("ButtonGlyph", &TDateEditPlus::Glyph);
}

TDateEditPlus::TDateEditPlus(TComponent* AOwner)
    : TCustomEdit(AOwner),
      FNomeSemana(std::make_unique<TStrings>(std::initializer_list<String>{
          SDaySunday, SDayMonday, SDayTuesday, SDayWednesday, SDayThursday, SDayFriday, SDaySaturday})),
      FGlyph(std::make_unique<TBitmap>()) {
    FGlyph->OnChange = [this](TObject*) { NotifyPeer(pcGlyph); };
}

TDateEditPlus::~TDateEditPlus() = default;

bool TDateEditPlus::HasDate() const {
    TDateTime d;
    return !Consiste::EmptyString(Text()) && TryStrToDate(Text(), d);
}

TDateTime TDateEditPlus::GetDate() const {
    TDateTime d;
    if (Consiste::EmptyString(Text()) || !TryStrToDate(Text(), d)) return TDateTime(0);
    // With 45000.75 saved, text showing day 45000 returns 45000.75; once the user types another
    // day, the parsed day is returned without a time.
    if (FSaveTime && std::trunc(FSavedDateTime.Value) == d.Value) return FSavedDateTime;
    return d;
}

void TDateEditPlus::SetDate(TDateTime value) {
    // Saved before SetText, so an OnChange handler that calls GetDate already gets the new time.
    FSavedDateTime = FSaveTime ? value : TDateTime(std::trunc(value.Value));
    SetText(DateToStr(value));
}

void TDateEditPlus::CheckValidDate() {
    if (Consiste::EmptyString(Text()) || HasDate()) return;
    // Focus moves first because MensErro raises EAbort and does not return.
    if (CanFocus()) SetFocus();
    Consiste::MensErro(SInvalidDateEntry, true);
}

void TDateEditPlus::SetValidDateColor(TColor v) {
    FValidDateColor = v;
    NotifyPeer(pcFont);
}

TColor TDateEditPlus::TextColor() const { return HasDate() ? FValidDateColor : Font()->Color(); }

String TDateEditPlus::DayName(TDateTime value) const {
    if (FNomeSemana->Count() != 7) return Consiste::NomeSemana(value);
    const auto day = static_cast<long long>(std::trunc(value.Value));
    return FNomeSemana->Strings(static_cast<int>(((day + 6) % 7 + 7) % 7));  // day 0 was a Saturday
}

void TDateEditPlus::UserPickDate(TDateTime value) { UserSetText(DateToStr(value)); }

void TDateEditPlus::Change() {
    TCustomEdit::Change();
    // The colour depends on whether the text is a valid date, so each change of text may change
    // it.
    NotifyPeer(pcFont);
}
