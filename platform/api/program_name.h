// The name the program was started by, for the messages on standard error ("pelmo: cannot read
// data/ut.ase: ..."): the last part of its argv[0] where the C library keeps it (glibc and musl,
// Emscripten's too; the BSDs and macOS through getprogname), else "pelmo".
#pragma once

#include <cerrno>
#include <cstdlib>

inline const char* ProgramName() {
#if defined(__linux__) || defined(__EMSCRIPTEN__)
    return program_invocation_short_name;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__NetBSD__) || defined(__OpenBSD__) || \
    defined(__DragonFly__)
    return getprogname();
#else
    return "pelmo";
#endif
}
