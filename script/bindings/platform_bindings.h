#pragma once

namespace koralind::script {

// Makes the platform's text, number and date routines visible to scripts under the names Delphi
// authors use (IntToStr, StrToInt, StrToIntDef, FloatToStr, FormatFloat, Format, UpperCase,
// LowerCase, Trim, Now, Date, DateToStr, StrToDate, FormatDateTime, ShowMessage through the
// script message seam) and the string list class TStringList. Conversions follow the program's
// format settings and raise the platform's conversion errors ("'abc' is not a valid integer
// value"). Runs once; a second call does nothing.
void RegisterPlatformBindings();

}  // namespace koralind::script
