// Where the device draws: colour and depth buffers of the render size (the back buffer's size, or
// any other the caller sets), multisampled on request, resolved into two single-sampled colour
// buffers that Present shows and swaps (back: drawn or resolved into; front: last presented).
#pragma once

#include "platform/api/d3d8.h"
#include "platform/gl/gl_state.h"

struct GlRenderTarget {
    UINT width = 0, height = 0;                // the render size, pixels
    UINT samples = 0;                          // 0: single-sampled
    UINT logicalWidth = 0, logicalHeight = 0;  // the back buffer's size that the device's callers see
    // The two presented colour buffers. Without multisampling they are drawn into directly and share
    // the depth buffer; with it they only receive the resolved frames.
    GLuint framebuffers[2] = {}, colour[2] = {}, depth = 0;
    GLuint msaaFramebuffer = 0, msaaColour = 0, msaaDepth = 0;
    // At the back buffer's size, made only when the render size differs: reads at that size.
    GLuint scaledFramebuffer = 0, scaledColour = 0;
    int backIndex = 0;

    GLuint Back() const { return framebuffers[backIndex]; }
    GLuint Front() const { return framebuffers[backIndex ^ 1]; }
    GLuint Draw() const { return samples ? msaaFramebuffer : Back(); }  // where drawing goes
    bool Scaled() const { return width != logicalWidth || height != logicalHeight; }
};

// Makes every buffer of a render target, cleared to black with depth 1, and leaves Draw() bound
// for drawing. False when the context cannot make them complete; whatever was made is then deleted.
bool CreateRenderTarget(GlStateCache& state, UINT width, UINT height, UINT samples, UINT logicalWidth,
                        UINT logicalHeight, GlRenderTarget* target);
// Deletes the buffers (context current) and empties the record.
void DestroyRenderTarget(GlStateCache& state, GlRenderTarget* target);
// Multisampled targets: copies the drawing into the back colour buffer. Nothing otherwise.
void ResolveRenderTarget(GlStateCache& state, const GlRenderTarget& target);
// Copies a colour buffer of the render size into scaledFramebuffer with linear filtering (a 2 x 2
// average for a render size twice the back buffer's); false without a scaled buffer.
bool ScaleToLogical(GlStateCache& state, const GlRenderTarget& target, GLuint source);
