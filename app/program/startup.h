#pragma once

namespace koralind::app {

class TCommandGroups;
class TForm1;
class TPasswordStore;
struct TCommandLine;

// The start-up steps run when the main window is first shown: the program's folders, the system
// tables, the settings, the thumbnail size and grid mode, the collections list, the tip of the
// day and, unless the command line says "/noload", the collection open at the last shutdown.
void RunFirstShow(TForm1& form, TCommandGroups& groups, TPasswordStore& passwords,
                  const TCommandLine& commandLine);

// The shutdown run when the main window closes: the open collection is remembered, the settings
// are saved, the marker file goes, the tables and the database close, and the files of temp/ and
// the table files lying directly in the program folder are deleted.
void RunShutdown(TForm1& form, TCommandGroups& groups, TPasswordStore& passwords);

}  // namespace koralind::app
