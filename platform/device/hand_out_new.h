// HandOutNew: how a device call makes an object and gives it to its caller through an out-pointer,
// written once. No exception leaves a device call, and the caller gets an object or null.
#pragma once

#include <concepts>
#include <utility>

#include "platform/api/d3d8.h"

// Sets *out to null, makes a T from args and hands it out through *out (the caller gets its one
// reference). E_OUTOFMEMORY when making it throws (std::bad_alloc or anything else). A T that says
// whether it came out usable (Usable(): textures and surfaces, which stay empty for a size or
// format they cannot hold) is released again when it did not, with D3DERR_INVALIDCALL.
template <typename T, typename Interface, typename... Args>
HRESULT HandOutNew(Interface** out, Args&&... args) noexcept {
    *out = nullptr;
    T* made = nullptr;
    try {
        made = new T(std::forward<Args>(args)...);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if constexpr (requires(const T& t) {
                      { t.Usable() } -> std::convertible_to<bool>;
                  }) {
        if (!made->Usable()) {
            made->Release();
            return D3DERR_INVALIDCALL;
        }
    }
    *out = made;
    return S_OK;
}
