// TDateEditPlus: the date editor - an edit box whose text is a day in the process's short date format,
// with a calendar button beside it (drawn by the presentation, host/sup/qt, which also opens the
// calendar on Alt+Down when the editor's key handling left that key unconsumed).
//
// The text is the user's: typing changes it freely, and nothing is checked while typing.
//   GetDate()         the day the text holds (StrToDate of the text); TDateTime(0) when the text is empty,
//                     blank or holds no valid date. GetDate never raises: a caller that needs a valid
//                     date runs CheckValidDate first. With SaveTime, a date-time given to SetDate keeps
//                     its time of day for as long as the text still shows that day.
//   SetDate(value)    text = DateToStr(value); without SaveTime (the default) the time of day is dropped.
//                     Runs OnChange when the text changes, as any SetText does.
//   CheckValidDate()  returns when the text is empty (Consiste::EmptyString: an empty date is not its
//                     business) or holds a valid date. Otherwise it takes the focus (when it can), shows
//                     "Data inválida" through Application's dialogs and raises EAbort, so its caller stops
//                     with that one clear message.
//   UserPickDate(d)   the calendar's pick, as the presentation reports it: the text becomes DateToStr(d)
//                     as if the user had typed it (UserSetText: not while disabled or read-only; OnChange
//                     runs when the text changed).
// ValidDateColor is the text's colour while the text holds a valid date; otherwise the font's colour
// is used (TextColor() tells the presentation which). NomeSemana holds the weekday names, Sunday first,
// as a form definition sets them (DayName reads them; without seven names the Portuguese defaults
// serve). Glyph - also published as ButtonGlyph - is the calendar button's bitmap.
#pragma once

#include "vcl/controls/StdCtrls.h"

class TDateEditPlus : public TCustomEdit {
    VCL_CLASS(TDateEditPlus)
public:
    explicit TDateEditPlus(TComponent* AOwner);
    ~TDateEditPlus() override;

    TDateTime GetDate() const;
    void SetDate(TDateTime value);
    bool HasDate() const;  // the text holds a valid date
    void CheckValidDate();

    TColor ValidDateColor() const { return FValidDateColor; }
    void SetValidDateColor(TColor v);
    TColor TextColor() const;
    bool SaveTime() const { return FSaveTime; }
    void SetSaveTime(bool v) { FSaveTime = v; }
    TStrings* NomeSemana() const { return FNomeSemana.get(); }
    String DayName(TDateTime value) const;
    TBitmap* Glyph() const { return FGlyph.get(); }

    void UserPickDate(TDateTime value);

protected:
    void Change() override;

private:
    TColor FValidDateColor = clWindowText;
    bool FSaveTime = false;
    TDateTime FSavedDateTime;  // what SetDate was given, for SaveTime
    std::unique_ptr<TStrings> FNomeSemana;
    std::unique_ptr<TBitmap> FGlyph;
};
