// The errors OpenGL reports through its debug output, collected for tests: every call the current
// context refuses (an enum or function its API lacks, a bad argument), with the driver's message.
#pragma once

#include <string>
#include <vector>

// Starts collecting the current context's errors (clearing what was collected); false when the
// context has no debug output (before OpenGL 4.3 / ES 3.2 without KHR_debug).
bool StartGlErrorLog();
// The messages collected since StartGlErrorLog, oldest first.
std::vector<std::string> GlErrorsLogged();
// "" when nothing was collected, else how many calls were refused and the first message.
std::string GlErrorReport();
