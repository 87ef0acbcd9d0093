/*
 * Hands vectors of move-only probes to a TBackgroundRelease and checks where they were freed once
 * its scope has closed. Each probe writes the id of the thread that frees it into a slot of the
 * test's own vector, so the slots are declared outside that scope.
 */
#include "app/common/background_release.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace koralind::app {
namespace {

// Tells which thread freed it.
struct TFreedOn {
    std::thread::id* freedOn = nullptr;
    TFreedOn() = default;
    explicit TFreedOn(std::thread::id* where) : freedOn(where) {}
    // Emptying the source leaves one owner of the slot, so destroying a moved-from probe on the
    // caller's thread records nothing.
    TFreedOn(TFreedOn&& other) noexcept : freedOn(std::exchange(other.freedOn, nullptr)) {}
    TFreedOn& operator=(TFreedOn&& other) noexcept {
        Free();
        freedOn = std::exchange(other.freedOn, nullptr);
        return *this;
    }
    ~TFreedOn() { Free(); }
    void Free() {
        if (freedOn != nullptr) *freedOn = std::this_thread::get_id();
        freedOn = nullptr;
    }
};

TEST(BackgroundReleaseTest, TheValuesAreFreedOffTheCallersThreadBeforeItGoes) {
    std::vector<std::thread::id> freedOn(3);
    {
        TBackgroundRelease release;
        for (std::thread::id& where : freedOn) {
            std::vector<TFreedOn> values;
            values.emplace_back(&where);
            release.Release(std::move(values));
        }
    }
    for (const std::thread::id& where : freedOn) {
        // A default id belongs to no thread, so finding one here means the value was not freed
        // before the scope closed.
        EXPECT_NE(where, std::thread::id());
        EXPECT_NE(where, std::this_thread::get_id());
    }
}

}  // namespace
}  // namespace koralind::app
