// The C library's heap during start-up. Start-up touches a great deal of fresh memory (scene text,
// decoded pictures, texture levels, the OpenGL driver's copies of them) and every first touch of a
// 4 KiB page is a fault, which costs more than the copy into it. While loading, the heap keeps
// what is freed (a picture's decoding buffer serves the next one) and grows into a region that
// takes transparent huge pages, so that one fault brings in 2 MiB. Once the first frame is shown,
// the C library's defaults come back and the memory freed so far is given back to the system.
#pragma once

// Once per process (later calls do nothing): sets the heap up for loading.
void BeginStartupHeap();
// Once, after BeginStartupHeap (otherwise nothing): the heap's defaults again, free memory returned.
void EndStartupHeap();
