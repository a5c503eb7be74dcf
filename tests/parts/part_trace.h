// A short trace of what a part's Render drew on a QuadDevice: "clear", "begin", "world" (a world
// transform), "mesh" (indexed draws, consecutive ones merged) and "quad <alpha> <texture>".
#pragma once

#include <string>
#include <vector>

#include "tests/parts/quad_capture.h"

inline std::vector<std::string> RenderTrace(const QuadDevice& dev) {
    std::vector<std::string> trace;
    size_t quad = 0;
    for (const std::string& call : dev.calls) {
        std::string token;
        if (call == "Clear(0, null, 3, 0x00000000, 1, 0)")
            token = "clear";
        else if (call.rfind("Clear(", 0) == 0)
            token = "other " + call;
        else if (call == "BeginScene()")
            token = "begin";
        else if (call == "SetTransform(D3DTS_WORLD)")
            token = "world";
        else if (call.rfind("DrawIndexedPrimitive(", 0) == 0)
            token = "mesh";
        else if (call.rfind("DrawPrimitive(", 0) == 0 && quad < dev.quads.size()) {
            token = "quad " + std::to_string(dev.quads[quad].Alpha()) + " " + dev.quads[quad].texture;
            ++quad;
        }
        if (token.empty() || (token == "mesh" && !trace.empty() && trace.back() == "mesh")) continue;
        trace.push_back(token);
    }
    return trace;
}
