// The measure of a thread's own work that the processor-time checks use
// (OwnWork.h): the page faults the kernel served are left out, and glibc's
// freed blocks stay in the heap for the next of their size.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "AddressSanitizer.h"
#include "OwnWork.h"

using namespace pellavo;

namespace {

// About 20 ms of arithmetic: no memory of its own to fault in.
void arithmetic() {
    volatile qint64 sink = 0;
    for (qint64 i = 0; i < 20'000'000; ++i) sink = sink + i;
}

// 20 MB of fresh pages, each touched once and given back: next to nothing
// but the kernel's work for each fault.
void freshPages() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE)), pages = 5000;
    void* p = mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    auto* bytes = static_cast<volatile char*>(p);
    for (size_t i = 0; i < pages; ++i) bytes[i * page] = char(i);
    munmap(p, pages * page);
}

struct Share {
    qint64 cpuNs = 0, ownNs = 0, faults = 0;
};
template <typename F>
Share measured(F f) {
    const qint64 faultNs = test::faultCostNs();
    const test::ThreadUse from = test::threadUse();
    f();
    const test::ThreadUse to = test::threadUse();
    return {to.cpuNs - from.cpuNs, test::ownNs(from, to, faultNs), to.faults - from.faults};
}

}  // namespace

// Work that faults in fresh pages counts next to nothing of its processor
// time as its own; arithmetic counts all of it. The best of three of each:
// another program may take the core between the measure of a fault's cost
// and the run.
TEST(OwnWork, ThePageFaultsAreLeftOutAndTheRestKept) {
    double faulting = 1, computing = 0;
    for (int run = 0; run < 3; ++run) {
        const Share f = measured(freshPages);
        EXPECT_GE(f.faults, 5000);
        faulting = std::min(faulting, double(f.ownNs) / double(std::max<qint64>(1, f.cpuNs)));
        const Share a = measured(arithmetic);
        computing = std::max(computing, double(a.ownNs) / double(std::max<qint64>(1, a.cpuNs)));
    }
    EXPECT_LT(faulting, 0.5) << "of the processor time of faulting in fresh pages counted as own work";
    EXPECT_GT(computing, 0.9) << "of the processor time of arithmetic counted as own work";
}

// A block freed is there for the next of its size: touching it again
// faults in no page. (Left to itself, glibc maps a block of 16 MB apart and
// gives it back when freed, then raises its threshold to that size and
// takes the next one from the heap, fresh pages again.)
TEST(OwnWork, AFreedBlockStaysInTheHeap) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "the checked build's allocator maps large blocks its own way";
    test::keepFreedMemoryInTheHeap();
    constexpr size_t kBytes = 16u << 20;
    qint64 faults[3] = {};
    for (qint64& n : faults) {
        const test::ThreadUse from = test::threadUse();
        char* block = static_cast<char*>(std::malloc(kBytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, kBytes);
        std::free(block);
        n = test::threadUse().faults - from.faults;
    }
    EXPECT_GT(faults[0], 0);
    for (int again : {1, 2})
        EXPECT_LT(faults[again], 64) << "pages faulted in again of " << kBytes / size_t(sysconf(_SC_PAGESIZE))
                                     << " at the block's use number " << again + 1;
}
