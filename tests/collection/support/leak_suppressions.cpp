// Fontconfig, loaded by Qt's font database, and SANE's test scanner keep memory they never free;
// they are not our leaks. LeakSanitizer asks the program for this list by name when it starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libsane-test.so\n";
}
