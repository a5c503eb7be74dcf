// The start-up heap (glibc): while a process loads, its heap keeps what is freed and grows into a
// region that takes transparent huge pages, so that the first touch of fresh memory costs a fault
// per 2 MiB instead of one per 4 KiB. The demo holds it until its first frame is shown; a tool that
// loads and ends holds it to its end. PELMO_NO_HEAP_TUNING set to anything but "" or "0" leaves the
// heap as it is. Sanitizer builds keep their allocator as it is; outside glibc nothing is done.
#pragma once

// The start-up heap, the first time in a process (later calls do nothing). Call it before other
// threads start: every thread then allocates from that one heap, which stays so after its end.
void BeginStartupHeap();
// The C library's defaults again and the memory freed so far handed back to the system, the first
// time after BeginStartupHeap began the start-up heap (otherwise nothing).
void EndStartupHeap();
