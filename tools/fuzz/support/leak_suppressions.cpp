// Fontconfig, loaded by Qt's font database, keeps memory it never frees; it is not our leak.
// LeakSanitizer asks the program for this list by name when it starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
