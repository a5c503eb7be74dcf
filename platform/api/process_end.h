// The end of a process that has done its work: what it still holds needs no freeing, as the system
// takes the whole of its memory back at once, except where a sanitizer checks for leaks at exit.
#pragma once

// True in sanitizer builds (AddressSanitizer, ThreadSanitizer, MemorySanitizer): there a process
// frees everything it holds before it ends, so that a leak shows.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLeaksCheckedAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kLeaksCheckedAtExit = true;
#else
constexpr bool kLeaksCheckedAtExit = false;
#endif
#else
constexpr bool kLeaksCheckedAtExit = false;
#endif
