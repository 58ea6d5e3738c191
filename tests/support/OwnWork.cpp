#include "OwnWork.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <array>
#include <cstring>

#include "AddressSanitizer.h"

namespace pellavo::test {

ThreadUse threadUse() {
    ThreadUse u;
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    u.cpuNs = qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    rusage r{};
    if (getrusage(RUSAGE_THREAD, &r) == 0) u.faults = qint64(r.ru_minflt) + qint64(r.ru_majflt);
    return u;
}

qint64 faultCostNs() {
    // 256 pages a round (1 MB: past any allocator's threshold for keeping
    // a block), five rounds, the middle one taken.
    constexpr size_t kPages = 256;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::array<qint64, 5> each{};
    for (qint64& cost : each) {
        const ThreadUse before = threadUse();
        void* p = mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return 0;
        auto* bytes = static_cast<volatile char*>(p);
        for (size_t i = 0; i < kPages; ++i) bytes[i * page] = char(i);
        munmap(p, kPages * page);
        const ThreadUse after = threadUse();
        // The round's own instructions (a store a page) are nothing beside
        // the kernel's work for each fault.
        cost = (after.cpuNs - before.cpuNs) / std::max<qint64>(1, after.faults - before.faults);
    }
    std::sort(each.begin(), each.end());
    return each[each.size() / 2];
}

qint64 ownNs(const ThreadUse& from, const ThreadUse& to, qint64 faultNs) {
    return std::max<qint64>(0, (to.cpuNs - from.cpuNs) - (to.faults - from.faults) * faultNs);
}

void keepFreedMemoryInTheHeap() {
    if constexpr (kAddressSanitizer) return;
    // Blocks up to 32 MB (the most glibc takes) come from the heap, and
    // the heap's top is never given back: a block freed is there for the
    // next of its size.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, INT_MAX);
}

}  // namespace pellavo::test
