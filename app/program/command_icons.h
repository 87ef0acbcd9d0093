#pragma once

namespace koralind::app {

class TForm1;
class TCommandGroups;

// Gives the main window's commands their icons: the desktop theme's, by their freedesktop names,
// where the theme has one, else one of Qt's own standard pictures, so that every command on a
// tool bar shows a picture on any desktop.
void AssignCommandIcons(TForm1& form, TCommandGroups& groups);

}  // namespace koralind::app
