/*
 * Turns the program's arguments into flags and holds the texts shown about them. Parsing only
 * sorts the arguments: it prints nothing and does not stop at Help, so acting on the flags and
 * naming the entries of Unknown is left to the caller.
 */
#include "app/common/command_line.h"

namespace koralind::app {

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    TCommandLine line;
    for (const std::string& argument : arguments) {
        // Each test compares the whole argument, case included: "/NOLOAD" or "--noload=1" falls
        // through to Unknown. A repeated switch just sets its flag again.
        if (argument == "/noload" || argument == "--noload") {
            line.NoLoad = true;
        } else if (argument == "/nopreview" || argument == "--nopreview") {
            line.NoPreview = true;
        } else if (argument == "--help" || argument == "-h" || argument == "/?") {
            line.Help = true;
        } else {
            // Kept in the order given, repeats and empty arguments included. The program's own
            // name would land here too, so the caller passes the arguments without it.
            line.Unknown.push_back(argument);
        }
    }
    return line;
}

std::string CommandLineUsage() {
    return "Usage: koralind [--noload] [--nopreview]\n"
           "Koralind, a collection cataloguer.\n"
           "\n"
           "  --noload     start without reopening the last collection (also /noload)\n"
           "  --nopreview  render no record preview (also /nopreview)\n"
           "  --help       print this and start nothing\n"
           "\n"
           "The program folder is $KORALIND_HOME, else $XDG_DATA_HOME/koralind; the settings are\n"
           "kept in $XDG_CONFIG_HOME/koralind/koralind.INI. The window needs a display: on a\n"
           "machine without one, run it under xvfb-run -a.\n";
}

std::string UnknownArgumentMessage(const std::string& argument) {
    return "koralind: ignoring the unknown argument \"" + argument +
           "\" (koralind --help lists the switches)";
}

}  // namespace koralind::app
