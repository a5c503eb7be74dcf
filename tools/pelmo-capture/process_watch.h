// Processor time of the processes a capture starts (ffmpeg, the pieces of a split capture), to
// tell a process that is slow from one that is stuck or stopped: a stuck or stopped process uses
// none.
#pragma once

#include <sys/types.h>

#include <cstdint>

// Processor time the process has used so far (clock ticks, its threads included); 0 when unknown.
uint64_t ProcessCpuTicks(pid_t pid);
// The same for the process and every process below it (its children, theirs, ...).
uint64_t ProcessTreeCpuTicks(pid_t pid);
