// The device's render target: its buffers, the multisample resolve and the scaled copy.
#include "platform/gl/gl_render_target.h"

namespace {

// Storage for one renderbuffer, multisampled when samples is nonzero.
void Storage(GlStateCache& state, GLuint renderbuffer, UINT samples, GLenum format, UINT width, UINT height) {
    // The storage calls act on whichever renderbuffer is bound, so the bind comes first.
    state.BindRenderbuffer(renderbuffer);
    if (samples)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), format, GLsizei(width), GLsizei(height));
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, GLsizei(width), GLsizei(height));
}

// Attaches colour (and depth when given) to framebuffer, checks it and clears it.
bool Assemble(GlStateCache& state, GLuint framebuffer, GLuint colour, GLuint depth) {
    state.BindDrawFramebuffer(framebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (depth) glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    // An incomplete framebuffer cannot be cleared; the caller frees what was made.
    if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
    // glClear obeys the scissor test and the depth write mask, so both are set before it; a
    // leftover scissor would leave part of the new buffer undefined.
    state.Scissor(false, 0, 0, 0, 0);
    state.ClearColor(0xFF000000u);
    GLbitfield mask = GL_COLOR_BUFFER_BIT;
    if (depth) {
        state.ClearDepth(1);
        state.ClearStencil(0);
        state.DepthMask(true);
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    return true;
}

// A blit of a whole colour buffer with nothing clipping it.
void Blit(GlStateCache& state, GLuint from, UINT fromWidth, UINT fromHeight, GLuint to, UINT toWidth, UINT toHeight,
          GLenum filter) {
    // Leaves the destination bound for drawing, so a caller that goes on rendering must bind its
    // own framebuffer again.
    state.BindReadFramebuffer(from);
    state.BindDrawFramebuffer(to);
    state.Scissor(false, 0, 0, 0, 0);
    glBlitFramebuffer(0, 0, GLint(fromWidth), GLint(fromHeight), 0, 0, GLint(toWidth), GLint(toHeight),
                      GL_COLOR_BUFFER_BIT, filter);
}

}  // namespace

bool CreateRenderTarget(GlStateCache& state, UINT width, UINT height, UINT samples, UINT logicalWidth,
                        UINT logicalHeight, GlRenderTarget* target) {
    GlRenderTarget t;
    // Counts of 0 and 1 both mean no multisampling and are stored as 0; 4 stays 4.
    t.width = width, t.height = height, t.samples = samples <= 1 ? 0 : samples;
    t.logicalWidth = logicalWidth, t.logicalHeight = logicalHeight;
    // Old errors are drained because the check at the end blames any error on this target.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(2, t.framebuffers);
    glGenRenderbuffers(2, t.colour);
    bool ok = true;
    // With multisampling the depth buffer belongs to the multisampled framebuffer alone. t.depth
    // stays 0, and Assemble then gives the two plain framebuffers colour only.
    if (t.samples) {
        glGenFramebuffers(1, &t.msaaFramebuffer);
        glGenRenderbuffers(1, &t.msaaColour);
        glGenRenderbuffers(1, &t.msaaDepth);
        Storage(state, t.msaaColour, t.samples, GL_RGB8, width, height);
        Storage(state, t.msaaDepth, t.samples, GL_DEPTH24_STENCIL8, width, height);
        ok = Assemble(state, t.msaaFramebuffer, t.msaaColour, t.msaaDepth);
    } else {
        // One depth buffer serves both plain framebuffers, so it must have its storage before the
        // loop attaches it.
        glGenRenderbuffers(1, &t.depth);
        Storage(state, t.depth, 0, GL_DEPTH24_STENCIL8, width, height);
    }
    for (int i = 0; i < 2 && ok; ++i) {
        Storage(state, t.colour[i], 0, GL_RGB8, width, height);
        ok = Assemble(state, t.framebuffers[i], t.colour[i], t.depth);
    }
    // The scaled copy has the logical size and no depth, as it is only blitted into and read back.
    if (ok && t.Scaled()) {
        glGenFramebuffers(1, &t.scaledFramebuffer);
        glGenRenderbuffers(1, &t.scaledColour);
        Storage(state, t.scaledColour, 0, GL_RGB8, logicalWidth, logicalHeight);
        ok = Assemble(state, t.scaledFramebuffer, t.scaledColour, 0);
    }
    state.BindRenderbuffer(0);
    // Running out of memory for storage shows up as an OpenGL error, which the completeness checks
    // alone need not catch.
    ok = ok && glGetError() == GL_NO_ERROR;
    if (!ok) {
        // Names not made yet are 0 and get skipped, so a half-built target can be freed this way.
        // The caller's target is written only on success.
        DestroyRenderTarget(state, &t);
        return false;
    }
    // Assemble left the last framebuffer it checked bound; drawing has to start in the target's
    // own.
    state.BindDrawFramebuffer(t.Draw());
    *target = t;
    return true;
}

void DestroyRenderTarget(GlStateCache& state, GlRenderTarget* target) {
    GlRenderTarget& t = *target;
    GLuint framebuffers[] = {t.framebuffers[0], t.framebuffers[1], t.msaaFramebuffer, t.scaledFramebuffer};
    GLuint renderbuffers[] = {t.colour[0], t.colour[1], t.depth, t.msaaColour, t.msaaDepth, t.scaledColour};
    // The cache forgets a name before it is deleted: OpenGL may hand the same number out again,
    // and a stale entry could pass for the new object's binding.
    for (GLuint f : framebuffers)
        if (f) state.ForgetFramebuffer(f), glDeleteFramebuffers(1, &f);
    for (GLuint r : renderbuffers)
        if (r) state.ForgetRenderbuffer(r), glDeleteRenderbuffers(1, &r);
    // Zeroed names make a second call harmless.
    t = GlRenderTarget{};
}

void ResolveRenderTarget(GlStateCache& state, const GlRenderTarget& t) {
    if (!t.samples) return;
    // A multisample resolve needs equal source and destination sizes, so scaling is left to
    // ScaleToLogical.
    Blit(state, t.msaaFramebuffer, t.width, t.height, t.Back(), t.width, t.height, GL_NEAREST);
}

bool ScaleToLogical(GlStateCache& state, const GlRenderTarget& t, GLuint source) {
    if (!t.scaledFramebuffer) return false;
    // The source must be single-sampled, since a multisampled one cannot be resized in a blit;
    // ReadTargetArgb resolves first.
    Blit(state, source, t.width, t.height, t.scaledFramebuffer, t.logicalWidth, t.logicalHeight, GL_LINEAR);
    return true;
}
