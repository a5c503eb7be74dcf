// What every kind of context shares: which one is current, and where a frame goes in the window.
#include "platform/gl/gl_context.h"

namespace {
GlContext* current = nullptr;
}  // namespace

GlContext::~GlContext() {
    if (current == this) current = nullptr;
}

bool GlContext::BindAgain() {
    if (current == this) current = nullptr;
    return MakeCurrent();
}

bool GlContext::MakeCurrent() {
    if (current == this) return true;
    if (!Bind()) return false;
    current = this;
    return true;
}

void FitRect(int sw, int sh, int ww, int wh, int rect[4]) {
    if (sw <= 0 || sh <= 0 || ww <= 0 || wh <= 0) {
        rect[0] = rect[1] = 0, rect[2] = ww > 0 ? ww : 0, rect[3] = wh > 0 ? wh : 0;
        return;
    }
    // Width-limited when the window is relatively wider than the source is not.
    int64_t w = ww, h = int64_t(ww) * sh / sw;
    if (h > wh) {
        h = wh;
        w = int64_t(wh) * sw / sh;
    }
    rect[0] = int((ww - w) / 2);
    rect[1] = int((wh - h) / 2);
    rect[2] = int(w);
    rect[3] = int(h);
}
