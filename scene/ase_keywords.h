// The ASE reader's keyword table (reader internal): one row per keyword, in the order the
// keywords are tested, each with its text, its trailing blank, its value format and its action.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>

// Bytes past a line's terminating zero that must be readable (the search reads ahead).
constexpr size_t kAseLinePadding = 32;

// The keywords of one line.
struct AseKeywords {
    uint64_t rows = 0;                 // bit r: the text of table row r occurs in the line
    size_t length = 0;                 // of the line, up to its first zero byte
    const char* materialId = nullptr;  // where the first "*MESH_MTLID " begins, or null
    uint64_t startRow = 0;             // the row (as its bit) whose text begins the line, after a '*'
};

// Finds the keywords of a line (leading tabs removed, zero-terminated, padded).
AseKeywords FindAseKeywords(const char* line);

// Decides the line by the first row that occurs in it and whose condition holds, reads that
// row's values and takes its action. A line that no row decides gives S_OK. May throw
// std::bad_alloc.
HRESULT HandleAseLine(Scene& scene, const char* line, const AseKeywords& keywords);
