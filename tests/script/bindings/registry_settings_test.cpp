// The settings file's name is shared by every thread that reads or writes a setting.

#include "script/bindings/registry_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace koralind::script {
namespace {

// Each answer is one of the names set, never one torn by a change another thread makes at the
// same time. A read outside the store's lock is what ThreadSanitizer (tools/thread_check.sh)
// reports here.
TEST(RegistrySettings, TheFileNameIsReadWhileAnotherThreadSetsIt) {
    const std::string shortName = "/settings/registry.ini";
    const std::string longName = "/settings/a folder whose name no short string holds/registry.ini";
    SetRegistrySettingsFile(shortName);
    std::thread setter([&] {
        for (int i = 0; i < 2000; ++i) SetRegistrySettingsFile(i % 2 == 0 ? longName : shortName);
    });
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = RegistrySettingsFile();
        if (name != shortName && name != longName) ++torn;
    }
    setter.join();
    SetRegistrySettingsFile("");
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace koralind::script
