// DOM key names and codes to Win32 virtual-key codes and key messages.
#include "platform/framework/dom_keys.h"

#include <cstring>
#include <iterator>

namespace {

struct Named {
    const char* name;
    WPARAM virtualKey;
};

// Keys told apart by their physical position (KeyboardEvent.code).
constexpr Named kByCode[] = {
    {"Numpad0", 0x60},        {"Numpad1", 0x61},       {"Numpad2", 0x62},        {"Numpad3", 0x63},
    {"Numpad4", 0x64},        {"Numpad5", 0x65},       {"Numpad6", 0x66},        {"Numpad7", 0x67},
    {"Numpad8", 0x68},        {"Numpad9", 0x69},       {"NumpadMultiply", 0x6A}, {"NumpadAdd", 0x6B},
    {"NumpadSubtract", 0x6D}, {"NumpadDecimal", 0x6E}, {"NumpadDivide", 0x6F},   {"NumpadEnter", 0x0D},
    {"MetaLeft", 0x5B},       {"MetaRight", 0x5C},     {"OSLeft", 0x5B},         {"OSRight", 0x5C},
    {"Semicolon", 0xBA},      {"Equal", 0xBB},         {"Comma", 0xBC},          {"Minus", 0xBD},
    {"Period", 0xBE},         {"Slash", 0xBF},         {"Backquote", 0xC0},      {"BracketLeft", 0xDB},
    {"Backslash", 0xDC},      {"BracketRight", 0xDD},  {"Quote", 0xDE},          {"Space", 0x20},
};

// Keys told apart by their meaning (KeyboardEvent.key).
constexpr Named kByKey[] = {
    {"Backspace", 0x08}, {"Tab", 0x09},         {"Enter", 0x0D},     {"Shift", 0x10},       {"Control", 0x11},
    {"Alt", 0x12},       {"Pause", 0x13},       {"CapsLock", 0x14},  {"Escape", 0x1B},      {" ", 0x20},
    {"PageUp", 0x21},    {"PageDown", 0x22},    {"End", 0x23},       {"Home", 0x24},        {"ArrowLeft", 0x25},
    {"ArrowUp", 0x26},   {"ArrowRight", 0x27},  {"ArrowDown", 0x28}, {"PrintScreen", 0x2C}, {"Insert", 0x2D},
    {"Delete", 0x2E},    {"ContextMenu", 0x5D}, {"NumLock", 0x90},   {"ScrollLock", 0x91},
};

// The match is exact and case-sensitive. 0 can mean "not found" because neither table maps a name
// to 0.
WPARAM Find(const Named* table, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(table[i].name, name) == 0) return table[i].virtualKey;
    return 0;
}

// Limited to ASCII because callers clear bit 0x20 to get the upper-case key code: 'q' 0x71 becomes
// 0x51.
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Position is tried before meaning, so an AZERTY "Digit1" gives '1' though its key is "&", and
// "Numpad7" gives 0x67 even when its key is "Home".
WPARAM VirtualKeyFromDomKey(const char* key, const char* code) {
    // Must come first, as the string functions below don't accept null.
    if (!key) key = "";
    if (!code) code = "";
    // Digits by position: "Digit0".."Digit9".
    if (std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9' && code[6] == '\0')
        return WPARAM(code[5]);
    if (WPARAM byCode = Find(kByCode, std::size(kByCode), code)) return byCode;
    // A letter the layout gives.
    if (IsAsciiLetter(key[0]) && key[1] == '\0') return WPARAM(key[0] & ~0x20);
    // F1 to F12.
    if (key[0] == 'F' && key[1] >= '1' && key[1] <= '9') {
        // "F5" gives 5 and so 0x74; "F11" gives 10 + 1 and so 0x7A. "F13" and "F20" fail the
        // two-digit test, become 0 and drop through to the lookups below.
        int number = key[1] - '0';
        if (key[2] >= '0' && key[2] <= '2' && key[3] == '\0' && number == 1)
            number = 10 + (key[2] - '0');
        else if (key[2] != '\0')
            number = 0;
        if (number >= 1 && number <= 12) return WPARAM(0x70 + number - 1);
    }
    if (WPARAM byKey = Find(kByKey, std::size(kByKey), key)) return byKey;
    // A letter key whose layout gives no Latin letter (Cyrillic, Greek...): by position.
    if (std::strncmp(code, "Key", 3) == 0 && IsAsciiLetter(code[3]) && code[4] == '\0') return WPARAM(code[3]);
    // 0 means the key has no mapping; the web framework's key handler drops such an event.
    return 0;
}

UINT KeyDownMessage(WPARAM virtualKey, bool altHeld, bool ctrlHeld) {
    constexpr WPARAM kMenu = 0x12, kF10 = 0x79;
    // Pressing Alt itself counts as Alt held, whatever the caller's flag says.
    bool alt = altHeld || virtualKey == kMenu;
    // Ctrl cancels the Alt rule but not the F10 one. Alt+F4 is thus a system key, which the web
    // framework's HandleMessage turns into a close, while Ctrl+Alt+F4 is an ordinary key and
    // Ctrl+F10 still a system one.
    return (alt && !ctrlHeld) || virtualKey == kF10 ? WM_SYSKEYDOWN : WM_KEYDOWN;
}
