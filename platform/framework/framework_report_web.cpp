// The framework's message boxes in a web page: a box over the canvas drawn by the page
// (Module.pelmoReport), or the browser's alert where the page has none; always on the console too.
// Unlike a desktop box, the page's box does not hold the program: it stays until dismissed.
#include <emscripten.h>

#include <cstdio>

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

}  // namespace

bool FrameworkCanShowBoxes() { return true; }

void FrameworkShowReport(const std::string& caption, const std::string& text, ReportKind kind) {
    std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    ShowPageReport(caption.c_str(), text.c_str(), kind == ReportKind::Exit ? 1 : 0);
}
