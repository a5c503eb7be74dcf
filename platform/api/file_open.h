// Opening the program's data files (scenes, textures, pictures, the music) with the file-system
// rules the original had on Windows: only regular files open, and a name is found whatever its
// letter case when the exact name is not there.
#pragma once

#include <cstdio>
#include <string>

// The path of an existing file or folder: `path` itself when it exists, else the path in which
// each missing component is replaced by the single entry of its folder that equals it ignoring
// ASCII letter case ("DATA/Grass.JPG" for "data/grass.jpg"). False, and `resolved` left empty,
// when a component has no such entry or several (none of them the exact name).
bool ResolveDataPath(const char* path, std::string* resolved);

// Opens an existing regular file for reading, found as ResolveDataPath finds it, without ever
// blocking: the open is non-blocking and checked with fstat. Returns a file descriptor (close it
// with close), or -1 with errno ENOENT when the file is missing or is not a regular file (a
// directory, a FIFO, a device, a socket), or errno as open sets it for other failures.
int OpenDataFileDescriptor(const char* path);

// The same as a stdio stream in binary read mode; null with errno set as above.
std::FILE* OpenDataFile(const char* path);

// A file name as it may be printed on a terminal (messages on standard error): control
// characters (C0, DEL, C1 also in UTF-8) and bytes that are no part of valid UTF-8 as \xNN, a
// backslash doubled; everything else, other scripts included, as it is.
std::string PrintableName(const char* name);
