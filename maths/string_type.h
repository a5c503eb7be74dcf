// An owned NUL-terminated text with value semantics.
#pragma once

#include <string>

// Wraps std::string so that text converts to and from C strings, with a null pointer taken as
// empty text.
class String {
public:
    String() = default;
    String(const char* text) : value(text ? text : "") {}
    String(const std::string& text) : value(text) {}
    String& operator=(const char* text) {
        value = text ? text : "";
        return *this;
    }
    String operator+(const String& o) const { return String(value + o.value); }
    // The pointer belongs to this object and may dangle once the text is changed or destroyed.
    operator const char*() const { return value.c_str(); }
    const char* c_str() const { return value.c_str(); }
    size_t Length() const { return value.size(); }
    bool Empty() const { return value.empty(); }
    void Clear() { value.clear(); }
    const std::string& str() const { return value; }

private:
    std::string value;
};
