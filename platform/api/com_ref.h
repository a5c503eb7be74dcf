// ComRef<T>: the one owning handle for COM-style objects (textures, buffers, meshes): it holds one
// reference and releases it when reset, reassigned or destroyed, so an owner never releases by
// hand. It converts to T* for calls and comparisons; put() hands its slot to a Create* call.
#pragma once

template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(decltype(nullptr)) {}
    explicit ComRef(T* adopted) : object(adopted) {}  // takes over one reference
    ComRef(ComRef&& other) noexcept : object(other.object) { other.object = nullptr; }
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) reset(other.Detach());
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { reset(); }

    // Releases the held reference (if any) and takes over `adopted`'s.
    void reset(T* adopted = nullptr) {
        T* old = object;
        object = adopted;
        if (old) old->Release();
    }
    // Releases the held reference and gives the slot for an out-parameter (T**).
    T** put() {
        reset();
        return &object;
    }
    // Gives up the reference without releasing it.
    T* Detach() {
        T* held = object;
        object = nullptr;
        return held;
    }
    T* get() const { return object; }
    T* operator->() const { return object; }
    operator T*() const { return object; }

private:
    T* object = nullptr;
};
