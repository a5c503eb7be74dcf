// SDL key codes to Win32 virtual-key codes.
#include "platform/framework/framework_events.h"

#include <SDL.h>

#include "platform/api/framework_codes.h"

// Turns an SDL key press into the message, virtual key and lParam that Win32 would send.
// TranslateKeyDown picks the key, taking top-row digits by position and the rest through
// VirtualKeyFromSdlKey, then chooses between the system and the plain message. KeyDownParam packs
// the lParam separately and can take the alt flag from that result. The functions keep no state.
WPARAM VirtualKeyFromSdlKey(int32_t sdlKey) {
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return WPARAM('0' + (sdlKey - SDLK_0));
    // SDL letter codes are lowercase ASCII, so they must be shifted: 'a' is 0x61, which Win32
    // would read as keypad 1.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return WPARAM('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return WPARAM(0x70 + (sdlKey - SDLK_F1));
    // SDL numbers keypad 0 after keypad 9, while Win32 puts it first at 0x60, so it has its own
    // case below.
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return WPARAM(0x61 + (sdlKey - SDLK_KP_1));
    switch (sdlKey) {
        case SDLK_BACKSPACE: return 0x08;
        case SDLK_TAB: return 0x09;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return 0x0D;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return 0x10;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return 0x11;
        case SDLK_LALT:
        case SDLK_RALT: return 0x12;
        case SDLK_PAUSE: return 0x13;
        case SDLK_CAPSLOCK: return 0x14;
        case SDLK_ESCAPE: return 0x1B;
        case SDLK_SPACE: return 0x20;
        case SDLK_PAGEUP: return 0x21;
        case SDLK_PAGEDOWN: return 0x22;
        case SDLK_END: return 0x23;
        case SDLK_HOME: return 0x24;
        case SDLK_LEFT: return 0x25;
        case SDLK_UP: return 0x26;
        case SDLK_RIGHT: return 0x27;
        case SDLK_DOWN: return 0x28;
        case SDLK_PRINTSCREEN: return 0x2C;
        case SDLK_INSERT: return 0x2D;
        case SDLK_DELETE: return 0x2E;
        case SDLK_LGUI: return 0x5B;
        case SDLK_RGUI: return 0x5C;
        case SDLK_APPLICATION: return 0x5D;
        case SDLK_KP_0: return 0x60;
        case SDLK_KP_MULTIPLY: return 0x6A;
        case SDLK_KP_PLUS: return 0x6B;
        case SDLK_KP_MINUS: return 0x6D;
        case SDLK_KP_PERIOD: return 0x6E;
        case SDLK_KP_DIVIDE: return 0x6F;
        case SDLK_NUMLOCKCLEAR: return 0x90;
        case SDLK_SCROLLLOCK: return 0x91;
        case SDLK_SEMICOLON: return 0xBA;
        case SDLK_EQUALS: return 0xBB;
        case SDLK_COMMA: return 0xBC;
        case SDLK_MINUS: return 0xBD;
        case SDLK_PERIOD: return 0xBE;
        case SDLK_SLASH: return 0xBF;
        case SDLK_BACKQUOTE: return 0xC0;
        case SDLK_LEFTBRACKET: return 0xDB;
        case SDLK_BACKSLASH: return 0xDC;
        case SDLK_RIGHTBRACKET: return 0xDD;
        case SDLK_QUOTE: return 0xDE;
        default: return 0;
    }
}

LPARAM KeyDownParam(uint32_t scanCode, bool repeat, bool alt) {
    // The mask keeps a large scan code out of the flag bits. Scan code 0x1E with repeat and no Alt
    // gives 0x401E0001.
    uint32_t value = 1u | (scanCode & 0xFFu) << 16 | (alt ? 1u << 29 : 0u) | (repeat ? 1u << 30 : 0u);
    return LPARAM(value);
}

KeyMessage TranslateKeyDown(int32_t sdlKey, uint32_t scanCode, uint16_t modifiers) {
    constexpr WPARAM kMenu = 0x12, kF10 = 0x79;
    WPARAM vk;
    // On a French layout the unshifted 1 key yields an ampersand, which the symbol lookup would
    // turn into 0.
    if (scanCode >= SDL_SCANCODE_1 && scanCode <= SDL_SCANCODE_9)
        vk = WPARAM('1' + (scanCode - SDL_SCANCODE_1));
    else if (scanCode == SDL_SCANCODE_0)
        vk = '0';
    else
        vk = VirtualKeyFromSdlKey(sdlKey);
    // Alt's own press counts as Alt held even if the modifiers lack it.
    bool alt = (modifiers & KMOD_ALT) != 0 || vk == kMenu;
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    // With Ctrl+Alt the message is plain, yet the returned alt stays true.
    bool system = (alt && !ctrl) || vk == kF10;
    return {system ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, alt};
}
