// LineName: the quoted part of a name line, or what follows its keyword.
#include "scene/line_name.h"

#include <string>

// Takes the span between the outermost quotes, so quotes inside a name survive, and otherwise
// trims what follows the first blank.
String LineName(const String& line) {
    const std::string& text = line.str();
    size_t open = text.find('"');
    size_t close = text.rfind('"');
    // A lone quote makes close equal open and falls through to the unquoted case.
    if (open != std::string::npos && close > open) return String(text.substr(open + 1, close - open - 1));
    const char* blanks = " \t\r\n";
    size_t keywordEnd = text.find_first_of(blanks);
    if (keywordEnd == std::string::npos) return String();
    size_t first = text.find_first_not_of(blanks, keywordEnd);
    if (first == std::string::npos) return String();
    // Always finds one, since first is already a non-blank.
    size_t last = text.find_last_not_of(blanks);
    return String(text.substr(first, last - first + 1));
}
