#include "platform/HeapGrowth.h"

#include <cstddef>
#include <cstdint>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define BREVANT_TUNES_GLIBC_HEAP 1
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef BREVANT_TUNES_GLIBC_HEAP
// Room for the start of a board of 50,000 tasks with some to spare; only the
// pages written are ever backed by memory.
constexpr std::size_t startReserve = std::size_t(256) << 20;
// Blocks up to this size come from the heap, so the large lists of a load
// (and of every reload after it) are reused when freed rather than mapped
// afresh; glibc raises its own threshold this far as such blocks are freed.
constexpr int mmapThreshold = 32 << 20;
// glibc's own default top pad, put back once the board shows, and the
// trimming it pairs with the threshold above.
constexpr int defaultTopPad = 128 * 1024;
constexpr int trimThreshold = 2 * mmapThreshold;

// Arenas of the heap at most (glibc's default is eight for each processor).
constexpr int startArenas = 4;

// The size and alignment of each heap of an arena other than the main one:
// glibc's HEAP_MAX_SIZE on a 64-bit system, twice its largest mmap threshold.
constexpr std::uintptr_t arenaHeapSize = std::uintptr_t(64) << 20;

bool prepared = false;

// Makes the arenas other than the main one now and marks the heap of each for
// large pages, as the main arena's reserve is. The threads that read and build
// a board allocate from these arenas, and tens of megabytes of their heaps
// faulted in a page at a time cost more than reading the rows did. Each arena
// is made by a thread of its own, all alive until every one has allocated: a
// thread that ended first would hand its arena to the next one instead. They
// end with the arenas free, which the program's first threads then take.
void prepareOtherArenas(char* mainHeapBegin) {
    if constexpr (sizeof(void*) != 8) return;
    constexpr int others = startArenas - 1;
    std::latch allocated(others);
    const auto makeArena = [&allocated, mainHeapBegin] {
        void* const block = malloc(64);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        // A block of the main arena (when no other arena could be made)
        // lies in the main heap, below the program's break.
        const bool mainArena = at >= reinterpret_cast<std::uintptr_t>(mainHeapBegin) &&
                               at < reinterpret_cast<std::uintptr_t>(sbrk(0));
        if (block && !mainArena)
            madvise(reinterpret_cast<void*>(at & ~(arenaHeapSize - 1)), arenaHeapSize, MADV_HUGEPAGE);
        allocated.arrive_and_wait();
        free(block);
    };
    std::vector<std::thread> threads;
    threads.reserve(others);
    for (int i = 0; i < others; ++i) {
        try {
            threads.emplace_back(makeArena);
        } catch (const std::system_error&) {
            allocated.count_down();
        }
    }
    for (std::thread& thread : threads) thread.join();
}
#endif

} // namespace

void HeapGrowth::prepareForStart() {
#ifdef BREVANT_TUNES_GLIBC_HEAP
    if (prepared) return;
    prepared = true;
    // A few arenas: the threads that read and build a board allocate at the
    // same time, and with one arena they queued on its lock (a tenth of the
    // reading threads' time). More than a few only adds memory that the
    // start's peak carries. The reserve below is the main arena's; the
    // others grow as glibc grows them.
    mallopt(M_ARENA_MAX, startArenas);
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, int(2 * startReserve));
    mallopt(M_TOP_PAD, int(startReserve));
    // One block larger than the free top of the heap grows it now by the
    // whole reserve; freed at once, it joins the free top again. (Volatile:
    // a compiler may drop a block that is only made and freed.)
    char* const before = static_cast<char*>(sbrk(0));
    const struct mallinfo2 info = mallinfo2();
    void* volatile block = malloc(info.keepcost + 4096);
    free(block);
    char* const after = static_cast<char*>(sbrk(0));
    if (before == reinterpret_cast<char*>(-1) || after <= before) return;
    // The grown part may be backed by large pages: a fault then brings in
    // 2 MiB rather than 4 KiB.
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(before) + page - 1) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(after) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    // The main arena's memory is all the heap holds yet: its start lies that
    // far below the break.
    prepareOtherArenas(after - mallinfo2().arena);
#endif
}

void HeapGrowth::settleAfterStart() {
#ifdef BREVANT_TUNES_GLIBC_HEAP
    if (!prepared) return;
    prepared = false;
    mallopt(M_TOP_PAD, defaultTopPad);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    malloc_trim(0);
#endif
}
