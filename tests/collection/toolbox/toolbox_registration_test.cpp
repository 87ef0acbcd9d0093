/*
 * Checks that the toolbox's routines, record type and constants appear in the script registry and
 * leave it again. The registry is shared by the whole process and registrations are counted, so
 * the test pairs each call of RegisterCollectionToolbox with an unregistration and looks at the
 * registry in between. The same list of names serves for both the presence and the absence checks.
 */
#include <gtest/gtest.h>

#include "collection/toolbox/toolbox_bindings.h"
#include "platform/variant_convert.h"
#include "script/registry.h"

namespace koralind::collection {
namespace {

const char* const kRoutines[] = {
    "macrorectostr",
    "StripnonAlphanumeric",
    "GetIconIndirect",
    "GetIconFromType",
    "Copyfile",
    "firstword",
    "stripfirstword",
    "getlist",
    "FileCopy",
    "Delay",
    "StrEncrypt",
    "StrDecrypt",
    "StrEncryptpw",
    "StrDecryptpw",
    "setbit",
    "getbit",
    "setbitr",
    "stripblk",
    "SQuote",
    "DQuote",
    "fstobs",
    "timetohour",
    "getPrevInst",
    "booltostr",
    "strtobool",
    "isinteger",
    "secondword",
    "CreateUniqueClassID",
    "padreturns",
    "GetToken",
    "stpblk",
    "FindRep",
    "FindRep2",
    "bytecompare",
    "deletefiles",
    "isnumber",
    "htoi",
    "xdigit",
    "isxdigit",
    "secstohms",
    "ExecConsoleApp",
    "PickDomainName",
    "countrows",
    "mynow",
    "squotes",
    "firstitem",
    "HTTPEncode",
    "setemptystr",
    "stripreturns",
    "dquotes",
    "iscurrency",
    "stripnonnumeric",
    "stripbrackets",
    "stripcommas",
    "verifyalphanumeric",
    "secondwordsep",
    "ResizeSaveImage",
    "ResizeSaveBlobJPEG",
};

TEST(ToolboxRegistration, RegistersOnceAndTheLastUnregistrationWithdrawsEverything) {
    // The array takes its size from the list, so a name dropped or added by accident stops the
    // build here.
    static_assert(std::size(kRoutines) == 58);
    RegisterCollectionToolbox();
    RegisterCollectionToolbox();
    // Two registrations less one leave one, so everything must still be there.
    UnregisterCollectionToolbox();
    for (const char* name : kRoutines) EXPECT_TRUE(script::IsMethodRegistered(name)) << name;
    EXPECT_TRUE(script::IsMethodRegistered("tmacrorec"));
    // These two names must stay unknown to scripts.
    for (const char* name : {"ExtractURLFileName", "ResizeBlobJPEGToStream"}) {
        EXPECT_FALSE(script::IsMethodRegistered(name)) << name;
    }
    platform::Variant value;
    script::GetRegisteredConst("BACKSPACE", value);
    EXPECT_EQ(platform::VarToStr(value), "\b");
    script::GetRegisteredConst("ShellLarge", value);
    EXPECT_EQ(platform::VarToInteger(value), 1);

    UnregisterCollectionToolbox();
    for (const char* name : kRoutines) EXPECT_FALSE(script::IsMethodRegistered(name)) << name;
    EXPECT_FALSE(script::IsMethodRegistered("tmacrorec"));
    for (const char* name :
         {"CRLF", "SINGLE_QUOTE", "BACKSPACE", "TAB", "ShellSmall", "ShellLarge"}) {
        EXPECT_FALSE(script::IsConstRegistered(name)) << name;
    }

    // Registering must work again after the count has fallen to zero. The last call leaves the
    // registry without the toolbox.
    RegisterCollectionToolbox();
    EXPECT_TRUE(script::IsMethodRegistered("getlist"));
    UnregisterCollectionToolbox();
}

}  // namespace
}  // namespace koralind::collection
