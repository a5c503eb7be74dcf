// The process-wide settings the framework changes for the program's sake, in one place. Each has its
// reason and an environment variable that turns it off when set to anything but "" or "0" (e.g.
// PELMO_NO_HEAP_TUNING=1):
//
//   PELMO_NO_HEAP_TUNING       The start-up heap (startup_heap.h, glibc). Start-up touches a great
//                              deal of fresh memory (scene text, decoded pictures, texture levels,
//                              the OpenGL driver's copies of them) and every first touch of a 4 KiB
//                              page is a fault, which costs more than the copy into it. While
//                              loading, the heap keeps what is freed (a picture's decoding buffer
//                              serves the next one) and grows into a region that takes transparent
//                              huge pages, so that one fault brings in 2 MiB. Every thread allocates
//                              from that one heap (the scenes read on background tasks as well),
//                              which stays so after start-up (glibc fixes the number of heaps once a
//                              thread needs a second). Once the first frame is shown, the C
//                              library's other defaults come back and the memory freed so far goes
//                              back to the system.
//   PELMO_NO_DRIVER_PINNING    Mesa's drivers stay loaded until the process ends (gl_window.h): Mesa
//                              unloads a driver with the last display or window that uses it, and the
//                              memory it keeps past its contexts would then show as leaked.
//   PELMO_NO_RASTERISER_LIMIT  Mesa's software renderer draws on the calling thread (LP_NUM_THREADS=0)
//                              under a limit on the process's address space below 4 GiB: it starts a
//                              rasterizer thread per core, each with its own stack and buffers, and
//                              crashes (instead of failing) when the limit leaves too little room for
//                              them; so the demo runs in less than 500 MB. An LP_NUM_THREADS already
//                              set is left as it is.
//   PELMO_NO_RASTERISER_CHOICE Mesa's software renderer gets the threads that playback needs instead of
//                              one per processor: none of its own (drawing on the demo's thread) while
//                              the largest picture this run may draw (the window, or full screen at
//                              the display's size in 4:3) has at most 480,000 pixels, else one per
//                              400,000 pixels. One thread draws the demo's heaviest part at 640 x 480
//                              in about 10 ms, inside a 60 Hz frame, and each thread handed a share
//                              of a frame costs processor time (a fifth more at 640 x 480 with a
//                              thread per processor on 15 of them). An LP_NUM_THREADS already set,
//                              by the user or by the limit above, is left as it is.
//
// Where a tweak's calls do not exist (the heap's outside glibc, the others outside Linux, the web
// build) it does nothing. Sanitizer builds keep their own allocator as it is.
#pragma once

#include "platform/api/process_end.h"

// Whether this is a sanitizer build, whose allocator the heap tweak leaves alone.
constexpr bool kSanitizerBuild = kLeaksCheckedAtExit;

// Called at the start of D3DApplication::Create, before anything loads, or earlier through
// D3DApplication::BeginProcessTweaksEarly (before work starts on other threads): the tweaks not
// switched off (the start-up heap only the first time in a process).
void BeginProcessTweaks();
// The display is known and no OpenGL context made yet: the software renderer's threads for pictures
// of at most width x height pixels (PELMO_NO_RASTERISER_CHOICE).
void ChooseRasteriserThreads(unsigned width, unsigned height);
// The threads that choice gives for pictures of at most width x height pixels (0: the caller's).
int RasteriserThreadsFor(unsigned width, unsigned height);
// Start-up is over (the first frame shown, or closing): the start-up heap's end, the first time
// after BeginProcessTweaks began it (otherwise nothing).
void EndStartupTweaks();
