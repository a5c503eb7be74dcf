// The ASE reader's keyword table (reader internal): one row per keyword, in the order the
// keywords are tested, each with its text, its trailing blank, its value format and its action.
#pragma once

#include "scene/scene.h"
#include "scene/scene_text.h"
#include "scene/trace_log.h"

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

// The next line of a text, found and searched in one pass.
struct AseLineScan {
    AseKeywords keywords;  // of the line's content (length: up to a carriage return before its
                           // line break, or its first zero byte)
    char* content;         // the line after its leading tabs
    char* next;            // just past its line break; null when the text has none
};

// Cuts the next line from [text, end), which must be followed by kAseLinePadding zero bytes, and
// finds its keywords. The content is not yet zero-terminated (the caller ends it at its length).
AseLineScan ScanAseLine(char* text, const char* end);

// Decides the line by the first row that occurs in it and whose condition holds, reads that
// row's values and takes its action. A line that no row decides gives S_OK. May throw
// std::bad_alloc.
HRESULT HandleAseLine(Scene& scene, const char* line, const AseKeywords& keywords);

// Scene::Load's reading of an opened text: cuts it into lines (reading on as needed), writes each
// with the bytes consumed so far to the trace and handles it, to the end of the text or the first
// line that fails (its result). May throw std::bad_alloc.
HRESULT ReadAseLines(Scene& scene, SceneText& text, TraceLog& log);
