// Translation of the page's keyboard events (the DOM's KeyboardEvent.key and .code strings) into
// the Win32 virtual-key codes that HandleMessage receives, as on the desktop. Plain C++ with no
// browser headers, so that the native tests cover it too.
#pragma once

#include "platform/api/framework_codes.h"

// Letters by the layout's symbol (`key`), whatever Shift or Caps Lock say, and by their position
// (`code` "KeyA".."KeyZ") where the layout gives no Latin letter; the top-row and keypad digits
// by position, as Win32 gives them on every layout; F1-F12 as 0x70-0x7B; the other common keys
// as Win32 numbers them. 0 for a key Win32 has no code for (no message is sent for it).
WPARAM VirtualKeyFromDomKey(const char* key, const char* code);

// The message a key press gives, as Win32 sends it: WM_SYSKEYDOWN for F10, for Alt itself and for
// any key while Alt is held without Ctrl (Ctrl+Alt is AltGr on many layouts), else WM_KEYDOWN.
UINT KeyDownMessage(WPARAM virtualKey, bool altHeld, bool ctrlHeld);
