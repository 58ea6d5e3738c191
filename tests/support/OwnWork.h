// The processor time of the program's own work on this thread, as a measure
// neither a busy machine nor the allocator's state decides.
//
// A thread's processor time (CLOCK_THREAD_CPUTIME_ID) is not lengthened by
// other programs waiting for the cores, but it does hold the time the kernel
// spends handing the thread fresh pages of memory: a page fault for every
// page a block touches first. Whether a block is fresh is the allocator's
// state, not the work: glibc's gives a block past its mapping threshold
// (128 KB at first, more once such a block is freed) to the system and back
// each time, and only while that threshold is below the block; the checked
// build's allocator maps every block of more than 128 KB afresh and keeps
// freed ones in quarantine. On a busy machine each fault also costs more, as
// the cores share the memory's bandwidth. So a text of 65,536 characters
// (128 KB) may pay for thousands of faults its 16,000-character twin never
// pays, whatever the passes do with them.
//
// The own work is read here as the thread's processor time less its page
// faults (the kernel counts them for the thread: getrusage, RUSAGE_THREAD),
// each charged at what a fault of a fresh page costs this thread at that
// moment (measured by faultCostNs, close to the runs it is used for).
// Measures taken this way are compared at their best of several runs, after
// a warm-up, the runs they are compared with taken in turn between them.
#pragma once

#include <QtGlobal>

#include <functional>

namespace pellavo::test {

// This thread's processor time so far and the page faults the kernel
// served it (minor and major).
struct ThreadUse {
    qint64 cpuNs = 0;
    qint64 faults = 0;
};
ThreadUse threadUse();

// What one page fault of a fresh page costs this thread now, in processor
// nanoseconds: the median of a few rounds of mapping some pages, touching
// each once and giving them back, as an allocator does with a large block.
qint64 faultCostNs();

// The own work between two readings: the processor time less the faults
// at `faultNs` each (never below zero).
qint64 ownNs(const ThreadUse& from, const ThreadUse& to, qint64 faultNs);

// Keeps what glibc's allocator is given back in its heap for this process
// (no block of up to 32 MB mapped apart, nothing trimmed back to the system), so that after
// a warm-up the same work touches the same pages again instead of fresh
// ones. Nothing under AddressSanitizer, whose allocator has its own rules
// (the faults are then left out by ownNs).
void keepFreedMemoryInTheHeap();

}  // namespace pellavo::test
