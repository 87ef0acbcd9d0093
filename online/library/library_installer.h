#pragma once

#include <cstdint>
#include <string>

namespace koralind::sql {
class TOSTRELDatabase;
}

namespace koralind::online {

// Installs one downloaded file of the online library by its extension (lower-cased):
//   .vsk .xml             the template, through the collection engine       file deleted
//   .kvr .kvp             a row of reports for the open collection, isview  file deleted
//                         true for .kvp
//   .kva                  a row of addins (enabled left null: disabled)     file deleted
//   .gif .jpg .bmp .png   copied into images under the program folder       file deleted
//   .ico                  copied into icons                                  file deleted
//   .sam                  copied into sam                                    file deleted
//   .dll .ocx .tlb .exe   refused: native code is never taken from the network; a message names
//                         the file, which stays in temp
//   anything else         nothing                                            stays in temp
// A package is parsed before its row is inserted, so one that does not parse inserts nothing and
// stays in temp, as does a file whose row or copy failed. Failures raise (EOnlineError for a
// package or a copy, the engine's errors for the database).
class TLibraryInstaller {
public:
    // programFolder holds images, icons, sam and temp; collectionId is the open collection's.
    TLibraryInstaller(sql::TOSTRELDatabase& database, std::int32_t collectionId,
                      std::string programFolder);

    void InstallFile(const std::string& path);

    // Whether installing the file would store a script that runs with the user's rights: a
    // report or add-in package, or a template with a Script. A template that does not read
    // carries none (its installation fails).
    static bool CarriesScript(const std::string& path);

private:
    void InstallReport(const std::string& path, bool isView);
    void InstallAddIn(const std::string& path);
    void CopyInto(const std::string& path, const char* folder);

    sql::TOSTRELDatabase& database_;
    std::int32_t collectionId_;
    std::string programFolder_;
};

inline constexpr const char* kNativeCodeRefused =
    "\" was not installed: programs and libraries are not taken from the online library. It "
    "stays in the program's temp folder until the program ends.";

}  // namespace koralind::online
