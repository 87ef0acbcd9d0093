#pragma once

namespace koralind::app {

class TForm1;
class TCommandGroups;

// Puts the command groups' commands into the main menu, the tool bars and the Collections panel,
// and adds the window's own commands (Exit, the View panels, the options, Help).
void SetUpMainWindow(TForm1& form, TCommandGroups& groups);

// The addresses Help opens: settings of the section "Help" of the settings file ("WebSite",
// default the product's site; Submit Bug Report opens its page "home/contact.asp?fault=bug").
inline constexpr const char kHelpSection[] = "Help";
inline constexpr const char kDefaultWebSite[] = "https://www.koralind.org/";

}  // namespace koralind::app
