// The framework's message boxes in a web page: a box over the canvas drawn by the page
// (Module.pelmoReport), or the browser's alert where the page has none; always on the console too,
// followed by the scene reader's log.txt (which a page's visitor cannot open: it lives in the
// program's in-memory file system). Unlike a desktop box, the page's box does not hold the
// program: it stays until dismissed.
#include <emscripten.h>

#include <cstdio>
#include <string>

#include "platform/framework/framework_report.h"

namespace {

// clang-format off
EM_JS(void, ShowPageReport, (const char* caption, const char* text, int exiting), {
    caption = UTF8ToString(caption);
    text = UTF8ToString(text);
    if (Module.pelmoReport) Module.pelmoReport(caption, text, exiting != 0);
    else alert(caption + "\n\n" + text);
});
// clang-format on

// The end of log.txt (its last 16 KB), when there is one.
std::string LogTail() {
    std::FILE* file = std::fopen("log.txt", "rb");
    if (!file) return {};
    std::string text;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        long size = std::ftell(file);
        long from = size > 16384 ? size - 16384 : 0;
        if (size > 0 && std::fseek(file, from, SEEK_SET) == 0) {
            text.resize(size_t(size - from));
            text.resize(std::fread(text.data(), 1, text.size(), file));
        }
    }
    std::fclose(file);
    return text;
}

}  // namespace

bool FrameworkCanShowBoxes() { return true; }

void FrameworkShowReport(const std::string& caption, const std::string& text, ReportKind kind) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    std::string log = LogTail();
    if (!log.empty()) std::fprintf(stderr, "log.txt:\n%s\n", log.c_str());
    std::fflush(stderr);
    ShowPageReport(caption.c_str(), text.c_str(), kind == ReportKind::Exit ? 1 : 0);
}
