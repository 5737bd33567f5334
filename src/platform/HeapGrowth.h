#pragma once

// How the C library's heap grows while a board starts. A start over tens of
// thousands of tasks makes hundreds of thousands of small blocks on several
// threads; grown a page at a time, each new page of the heap cost a fault of
// its own, and those faults were most of the start's time. The heap's main
// arena is grown ahead for the start in one large step that the kernel may
// back with large pages, and the threads share a few arenas, made up front
// with heaps the kernel may back with large pages too, so those that allocate
// at once seldom wait for each other; once the board shows, the heap grows as
// usual again and what the start freed is given back.
namespace HeapGrowth {

// Before any thread starts (first thing in main). Does nothing where the C
// library is not glibc, or under a sanitizer's allocator.
void prepareForStart();

// Once the first load has shown its screen: the heap grows as usual again,
// and the free memory is returned. Does nothing unless prepareForStart() ran.
void settleAfterStart();

} // namespace HeapGrowth
