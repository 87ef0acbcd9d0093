// The table of entry ids the bridge's calls read without a lock.

#include "script/dispid_table.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <thread>
#include <vector>

namespace koralind::script {
namespace {

// The address of the entry is its key: asking again for a registered address returns the same id,
// and forgetting it retires that id for good. A caller still holding an old id therefore finds
// nothing, even after the same address is registered again.
TEST(DispIdTable, AnIdFindsItsEntryUntilTheEntryIsForgotten) {
    static const int entry = 0;
    const DispId id = EntryDispId(TEntryKind::Constant, &entry);
    EXPECT_EQ(EntryDispId(TEntryKind::Constant, &entry), id);
    std::optional<TEntryHandle> found = FindEntry(id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Kind, TEntryKind::Constant);
    EXPECT_EQ(found->Entry, &entry);

    ForgetEntry(&entry);
    EXPECT_FALSE(FindEntry(id).has_value());
    // Registered again, the entry gets a new id; the old one stays empty.
    const DispId again = EntryDispId(TEntryKind::Variable, &entry);
    EXPECT_NE(again, id);
    EXPECT_FALSE(FindEntry(id).has_value());
    ASSERT_TRUE(FindEntry(again).has_value());
    EXPECT_EQ(FindEntry(again)->Kind, TEntryKind::Variable);
    ForgetEntry(&entry);
}

TEST(DispIdTable, IdsNeverHandedOutFindNothing) {
    static const int entry = 0;
    const DispId last = EntryDispId(TEntryKind::Method, &entry);
    // The ends of the component and host variable ranges belong to other kinds of id, so the entry
    // table must not answer for them. The two ids above last probe just past the newest entry and
    // far beyond it.
    for (DispId id : {DISPID_UNKNOWN, DispId{0}, kFirstComponentDispId, kLastComponentDispId,
                      kFirstHostVarDispId, kLastHostVarDispId, last + 1, last + 5000,
                      std::numeric_limits<DispId>::max(), std::numeric_limits<DispId>::min()}) {
        EXPECT_FALSE(FindEntry(id).has_value()) << id;
    }
    ForgetEntry(&entry);
}

TEST(DispIdTable, LookupsRunBesideRegistrations) {
    // Enough entries that the registrations fill new blocks of the table while the other
    // threads read it.
    constexpr int kPerThread = 6000;
    constexpr int kThreads = 4;
    // Static storage gives 4 * 6000 distinct addresses and lets the lambda use the array without
    // capturing it.
    static std::array<std::array<char, kPerThread>, kThreads> entries{};
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the totals are read after the joins, so the
    // counters need no lock.
    std::array<int, kThreads> mismatches{};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &mismatches] {
            for (int k = 0; k < kPerThread; ++k) {
                const void* entry = &entries[t][k];
                const DispId id = EntryDispId(TEntryKind::Property, entry);
                std::optional<TEntryHandle> found = FindEntry(id);
                if (!found || found->Entry != entry) ++mismatches[t];
                // Dropping every second entry mixes removals into the lookups. The entry was
                // looked up first, and no other thread touches it, so a miss above is a real
                // mismatch.
                if (k % 2 == 0) ForgetEntry(entry);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0);
        // This also passes the entries with even k, which are already forgotten, so forgetting
        // twice has to be harmless.
        for (int k = 0; k < kPerThread; ++k) ForgetEntry(&entries[t][k]);
    }
}

}  // namespace
}  // namespace koralind::script
