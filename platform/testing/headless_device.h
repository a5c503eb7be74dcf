// A real OpenGL device without a display, for tests and benchmarks: SDL's offscreen video driver
// (unless SDL_VIDEODRIVER names another) and a hidden window of the back buffer's size.
//
//   auto h = CreateHeadlessDevice(640, 480);
//   if (!h->ok()) GTEST_SKIP() << h->error;
//   h->device->Clear(...); ...; std::vector<uint32_t> pixels = ReadBackBuffer(h->device);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/d3d8.h"
#include "platform/gl/gl_profile.h"

struct HeadlessDevice {
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* device = nullptr;  // owned: one reference, released by the destructor
    HWND window = nullptr;               // the hidden SDL window
    std::string error;                   // why the device could not be made
    UINT width = 0, height = 0;
    bool videoStarted = false;  // SDL's video subsystem started for this device

    bool ok() const { return device != nullptr; }
    HeadlessDevice() = default;
    HeadlessDevice(const HeadlessDevice&) = delete;
    HeadlessDevice& operator=(const HeadlessDevice&) = delete;
    ~HeadlessDevice();
};

// Windowed presentation parameters of a width x height X8R8G8B8 back buffer with a 24-bit depth
// buffer, as headless devices are made (and reset) with.
D3DPRESENT_PARAMETERS HeadlessPresentParameters(UINT width, UINT height, HWND window = nullptr);

// type D3DDEVTYPE_REF gives Mesa's software renderer. profile picks the backend (compatibility,
// core or ES); without it the program's own choice applies (PELMO_GL, else the first that works).
// The device has a 24-bit depth buffer and Direct3D's default states. Never null; check ok().
std::unique_ptr<HeadlessDevice> CreateHeadlessDevice(UINT width, UINT height, D3DDEVTYPE type = D3DDEVTYPE_HAL,
                                                     std::optional<GlProfile> profile = std::nullopt);

// The back buffer's pixels as ARGB words (alpha 0xFF), top row first, row by row; empty on failure.
std::vector<uint32_t> ReadBackBuffer(IDirect3DDevice8* device);
