// The names of the result codes that the program's interfaces return, for tools that print them
// beside their numbers.
#pragma once

#include "platform/api/d3d8.h"
#include "platform/api/d3dx8.h"
#include "platform/api/framework_codes.h"

// The code's name ("S_OK", "E_FAIL", "D3DAPPERR_MEDIANOTFOUND", ...), or null for a code without one.
inline const char* ResultName(HRESULT code) {
    // Pairs a code with a string literal, so the pointer handed out stays valid for the whole run
    // and the caller must not free it.
    struct Named {
        HRESULT code;
        const char* name;
    };
    // Each name is the spelling of its own constant, so a new code needs one more row here. The
    // table is built at compile time and needs no set-up before the first call.
    static constexpr Named kNames[] = {
        {S_OK, "S_OK"},
        {E_FAIL, "E_FAIL"},
        {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {E_INVALIDARG, "E_INVALIDARG"},
        {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
        {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
        {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
        {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
        {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
        {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
        {D3DAPPERR_NODIRECT3D, "D3DAPPERR_NODIRECT3D"},
        {D3DAPPERR_NOWINDOW, "D3DAPPERR_NOWINDOW"},
        {D3DAPPERR_NOCOMPATIBLEDEVICES, "D3DAPPERR_NOCOMPATIBLEDEVICES"},
        {D3DAPPERR_NOWINDOWABLEDEVICES, "D3DAPPERR_NOWINDOWABLEDEVICES"},
        {D3DAPPERR_NOHARDWAREDEVICE, "D3DAPPERR_NOHARDWAREDEVICE"},
        {D3DAPPERR_HALNOTCOMPATIBLE, "D3DAPPERR_HALNOTCOMPATIBLE"},
        {D3DAPPERR_NOWINDOWEDHAL, "D3DAPPERR_NOWINDOWEDHAL"},
        {D3DAPPERR_NODESKTOPHAL, "D3DAPPERR_NODESKTOPHAL"},
        {D3DAPPERR_NOHALTHISMODE, "D3DAPPERR_NOHALTHISMODE"},
        {D3DAPPERR_NONZEROREFCOUNT, "D3DAPPERR_NONZEROREFCOUNT"},
        {D3DAPPERR_MEDIANOTFOUND, "D3DAPPERR_MEDIANOTFOUND"},
        {D3DAPPERR_RESIZEFAILED, "D3DAPPERR_RESIZEFAILED"},
    };
    // The whole value is compared, not just the failure bit, and the first match wins: S_OK stops
    // at the first row.
    for (const Named& named : kNames)
        if (named.code == code) return named.name;
    // S_FALSE, for example, has no row and ends here, so callers must test for null before
    // printing.
    return nullptr;
}
