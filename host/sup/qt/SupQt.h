// The Qt presentation of the support library's controls.
//
// TDateEditPlus shows as the edit box of the presentation (TQtEdit: keys and typed text go to the
// control first) with a calendar button inside its right end, drawn with the control's Glyph. The
// button opens a calendar in a popup on the date the editor holds (today when it holds none); a click on
// a day, or Enter, closes the popup and reports the day with UserPickDate; Esc or a click outside
// closes it with nothing picked. The text is drawn in the control's TextColor (ValidDateColor while the
// text is a date). The button takes no focus; the editor keeps it.
//
// TBtnPesquisa shows as the presentation's speed button (a tool button that takes no focus, with its
// glyph halves for the enabled and disabled states); a click runs the control's UserClick.
//
// The factories are registered when the library is loaded. A host that takes no symbol of it calls
// InitSupQt once, so that the linker keeps the library and it is loaded.
#pragma once

void InitSupQt();
