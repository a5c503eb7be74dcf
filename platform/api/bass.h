// The audio library: plays one MP3 stream on the default output (libmpg123 decoding, SDL2 output).
//
// Handles are nonzero 32-bit values; 0 means failure, and BASS_ErrorGetCode tells why. Where no
// audio output can be opened, playback falls back to SDL's silent "dummy" driver (one line on
// standard error), so a program that plays music still runs on machines without sound.
#pragma once

#include <cstdint>

typedef uint32_t HSTREAM;
typedef int BASSBOOL;
typedef uint64_t QWORD;

constexpr int BASS_OK = 0;
constexpr int BASS_ERROR_FILEOPEN = 2;
constexpr int BASS_ERROR_DRIVER = 3;
constexpr int BASS_ERROR_DEVICE = 23;
constexpr int BASS_ERROR_NOTAVAIL = 37;
constexpr int BASS_ERROR_HANDLE = 5;
constexpr int BASS_ERROR_FORMAT = 6;
constexpr int BASS_ERROR_INIT = 8;
constexpr int BASS_ERROR_START = 9;
constexpr int BASS_ERROR_ALREADY = 14;
constexpr int BASS_ERROR_FILEFORM = 41;
constexpr int BASS_ERROR_UNKNOWN = -1;

// device -1: the default output. freq: output rate in Hz. win: the window (unused).
BASSBOOL BASS_Init(int device, uint32_t freq, uint32_t flags, void* win);
// mem FALSE: file is a path. offset/length 0: the whole file.
HSTREAM BASS_StreamCreateFile(BASSBOOL mem, const void* file, QWORD offset, QWORD length, uint32_t flags);
BASSBOOL BASS_Start();
// Plays the stream from its start, once; it stops at its end.
BASSBOOL BASS_StreamPlay(HSTREAM handle, BASSBOOL flush, uint32_t flags);
int BASS_ErrorGetCode();
BASSBOOL BASS_Stop();
void BASS_StreamFree(HSTREAM handle);
BASSBOOL BASS_Free();

// Queries the program does not make; tests and tools use them to watch playback.
constexpr uint32_t BASS_ACTIVE_STOPPED = 0;
constexpr uint32_t BASS_ACTIVE_PLAYING = 1;
uint32_t BASS_ChannelIsActive(HSTREAM handle);
// Bytes of 16-bit stereo output at the output rate played so far.
QWORD BASS_ChannelGetPosition(HSTREAM handle);
