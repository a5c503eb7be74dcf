// The framework's message boxes: shown through SDL where a display can show one, and always
// written to standard error (caption line, then the text) so that headless runs carry them too.
#pragma once

#include <string>

#include "platform/api/d3d_application.h"

// True when SDL can show a message box: a display exists and the video driver is not one of the
// headless ones ("offscreen", "dummy").
bool FrameworkCanShowBoxes();
// Writes the report to standard error, then shows it in a box (no owner window) where one can be
// shown; returns when the box was closed or at once when there is none.
void FrameworkShowReport(const std::string& caption, const std::string& text, ReportKind kind);

// The message text of a result code (the generic text for codes without one of their own).
const char* FrameworkErrorText(HRESULT code);
// The full text of a report: the code's text followed by the exit or switching text.
std::string FrameworkReportText(HRESULT code, ReportKind kind);
