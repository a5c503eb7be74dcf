// The OpenGL implementation of the Direct3D 8 device (d3d8.h): Direct3DCreate8 gives an IDirect3D8
// whose devices draw with OpenGL's fixed-function pipeline (compatibility profile, OpenGL 3.0 or
// later; Mesa's llvmpipe where there is no GPU) or, where there is no compatibility profile, with
// shaders on OpenGL 3.3 core or OpenGL ES 3.0: two peer pipelines behind gl_pipeline.h.
//
// Backends. Direct3DCreate8 tries the compatibility profile, then core, then ES, for each device
// type, and keeps the first that makes a usable context; PELMO_GL=compat, core or es allows that one
// alone. A device draws with the pipeline its context's profile calls for.
//
// The window. HWND is an SDL_Window*; how the framework makes it is the window seam, gl_window.h.
//
// Device types. D3DDEVTYPE_HAL is the system's OpenGL renderer, through SDL on the window (Mesa's
// software renderer on X shows its frames through the window's SDL surface, as the REF device does).
// D3DDEVTYPE_REF is Mesa's software renderer forced explicitly: a new surfaceless context on the
// EGL device that reports EGL_MESA_device_software; its frames are read back and shown through
// the window's SDL surface (so the window needs no OpenGL context of its own then). Where EGL
// offers no software device, GetDeviceCaps and CreateDevice of D3DDEVTYPE_REF fail with
// D3DERR_NOTAVAILABLE. Both kinds report hardware transform and lighting and OpenGL's
// GL_MAX_CLIP_PLANES as MaxUserClipPlanes; neither is a pure device.
//
// Presentation. The back buffer has the size given at CreateDevice/Reset, and everything the device's
// callers see has that size (clear rectangles, pre-transformed vertices, GetBackBuffer and
// GetFrontBuffer reads). The device draws into a render target of the back buffer's size unless
// GlSetRenderSize chose another (larger for sharper pictures, optionally multisampled); Present shows
// the render target on the window scaled to fit with its aspect kept (black bars where the window's
// drawable is another shape), then swaps. GetFrontBuffer copies the frame last presented (the device
// keeps two colour buffers and swaps them at Present), scaled down to the back buffer's size when the
// render size differs; GlReadPresentedFrame gives it at the render size. Present returns once the
// frame before the one it presents has been drawn (at most two frames in flight, as a swap chain of
// two), and on the window context it swaps with vsync where the driver offers it. Under SDL's offscreen
// video driver nothing can be seen, so Present only swaps those two buffers (no blit, no swap of
// the window's buffers).
//
// Conventions as Direct3D 8: row-vector matrices loaded as they are, clip depth 0..1 (glClipControl
// where present, else folded into the projection), clockwise front faces, D3DCOLOR as bytes
// B, G, R, A. Pre-transformed (XYZRHW) vertices are in pixels from the back buffer's top-left
// corner, put there unchanged: a quad from (0, 0) to (width, height) covers every pixel once and
// maps texels one to one (pixel centres at +0.5, so no half-pixel correction is needed).
// Render states start at Direct3D's defaults and return to them at Reset (managed resources stay).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_profile.h"

class GlContext;

// Direct3DCreate8 with the backend choice given instead of read from PELMO_GL.
IDirect3D8* CreateGlDirect3D(const GlProfileChoice& choice);

struct GlCaps;
struct GlShared;
// Makes a device that owns the context (current on return). Result codes as CreateDevice.
// withoutFeatures (tests): the optional features it marks false are not used even where the
// context has them (clip control, S3TC, sampler objects, provoking vertex, BGRA read-back).
int32_t CreateGlDevice(std::unique_ptr<GlContext> context, const D3DPRESENT_PARAMETERS& params,
                       IDirect3DDevice8** device, const GlCaps* withoutFeatures = nullptr);

// Draws into a render target of width x height pixels (normally the back buffer's aspect; 0 x 0: the
// back buffer's size) with msaaSamples samples per pixel (0 or 1: none). The device's callers still
// see the back buffer's size. The setting stays through Reset (where it cannot be made again, the
// back buffer's size without multisampling is used). The frame drawn so far is lost, unless the size
// and samples are those in use already (nothing changes then). Outside a scene only.
// D3DERR_INVALIDCALL for a device that is not an OpenGL device, one inside a scene, or a size or
// sample count the context cannot make (the render target before stays).
int32_t GlSetRenderSize(IDirect3DDevice8* device, UINT width, UINT height, UINT msaaSamples);
// True when Present waits for the display's refresh (vsync that holds): the caller need not pace
// frames itself. False for other devices, software rendering, and where nothing is shown.
bool GlPresentWaitsForDisplay(IDirect3DDevice8* device);
// The frame last presented at the render size: ARGB words (alpha 0xFF), top row first. False (and
// argb empty) for a device that is not an OpenGL device or when it cannot be read.
bool GlReadPresentedFrame(IDirect3DDevice8* device, std::vector<uint32_t>* argb, UINT* width, UINT* height);
// The record a device made by CreateGlDevice shares with its resources (null for any other
// device): tools read presented frames through it (GlFrameReader).
std::shared_ptr<GlShared> GlDeviceShared(IDirect3DDevice8* device);
