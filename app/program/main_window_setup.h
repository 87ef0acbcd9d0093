#pragma once

namespace koralind::app {

class TForm1;

// The one place the command groups meet the window: makes each group's controller, puts their
// commands into the main menu, the tool bars and the Collections panel, and adds the window's own
// commands (Exit, the View panels, the options, Help).
void SetUpMainWindow(TForm1& form);

// The addresses Help opens: settings of the section "Help" of the settings file ("WebSite",
// default the product's site; Submit Bug Report opens its page "home/contact.asp?fault=bug").
inline constexpr const char kHelpSection[] = "Help";
inline constexpr const char kDefaultWebSite[] = "https://www.koralind.org/";

}  // namespace koralind::app
