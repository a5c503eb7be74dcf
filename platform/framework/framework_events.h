// Translation of SDL events into the Win32 window messages that HandleMessage receives.
#pragma once

#include <cstdint>

#include "platform/api/d3d8.h"

// The Win32 virtual-key code of an SDL key code (SDL_Keycode): '0'-'9' and 'A'-'Z' as their ASCII
// codes whatever Shift or Caps Lock say, F1-F12 as 0x70-0x7B, the other common keys as Win32
// defines them; 0 for a key Win32 has no code for (no message is sent for it).
WPARAM VirtualKeyFromSdlKey(int32_t sdlKey);
// The WM_KEYDOWN / WM_SYSKEYDOWN lParam: repeat count 1, the scan code in bits 16-23, bit 29 set
// while Alt is held, bit 30 set for a repeat.
LPARAM KeyDownParam(uint32_t scanCode, bool repeat, bool alt = false);

// The message a key press gives, as Win32 sends it: WM_SYSKEYDOWN for F10, for Alt itself and for
// any key while Alt is held without Ctrl (Ctrl+Alt is AltGr on many layouts), else WM_KEYDOWN.
// The top-row digits are '0'-'9' by their position (SDL_Scancode) on every layout; letters and
// the other keys by the layout's symbol (SDL_Keycode). virtualKey 0: no message.
struct KeyMessage {
    UINT message;
    WPARAM virtualKey;
    bool alt;  // Alt was held (lParam bit 29)
};
KeyMessage TranslateKeyDown(int32_t sdlKey, uint32_t scanCode, uint16_t modifiers);
