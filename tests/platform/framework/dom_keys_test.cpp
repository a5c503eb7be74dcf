// The page's key events (DOM key and code strings) as the desktop's virtual-key codes.
#include <gtest/gtest.h>

#include "platform/framework/dom_keys.h"

namespace {

struct KeyCase {
    const char* key;
    const char* code;
    WPARAM expected;
};

const KeyCase kKeys[] = {
    // Letters by the layout's symbol, whatever Shift or Caps Lock say.
    {"a", "KeyA", 'A'},
    {"A", "KeyA", 'A'},
    {"w", "KeyW", 'W'},
    {"q", "KeyA", 'Q'},  // AZERTY's A key
    {"z", "KeyY", 'Z'},  // QWERTZ's Y key
    // A layout without Latin letters: by position.
    {"\xD1\x84", "KeyA", 'A'},
    // Digits by position, shifted or on AZERTY's top row too; the keypad's own codes.
    {"1", "Digit1", '1'},
    {"!", "Digit1", '1'},
    {"&", "Digit1", '1'},
    {"\xC3\xA9", "Digit2", '2'},
    {"5", "Numpad5", 0x65},
    {"0", "Numpad0", 0x60},
    {"*", "NumpadMultiply", 0x6A},
    {"Enter", "NumpadEnter", 0x0D},
    // Function keys.
    {"F1", "F1", 0x70},
    {"F9", "F9", 0x78},
    {"F10", "F10", 0x79},
    {"F12", "F12", 0x7B},
    // The rest of the common keys.
    {"Enter", "Enter", 0x0D},
    {"Escape", "Escape", 0x1B},
    {" ", "Space", 0x20},
    {"ArrowLeft", "ArrowLeft", 0x25},
    {"ArrowDown", "ArrowDown", 0x28},
    {"Shift", "ShiftLeft", 0x10},
    {"Control", "ControlRight", 0x11},
    {"Alt", "AltLeft", 0x12},
    {"Meta", "MetaLeft", 0x5B},
    {";", "Semicolon", 0xBA},
    {"/", "Slash", 0xBF},
    {"Delete", "Delete", 0x2E},
    {"Tab", "Tab", 0x09},
    // Nothing Win32 has a code for.
    {"F13", "F13", 0},
    {"F1x", "", 0},
    {"Dead", "", 0},
    {"Unidentified", "", 0},
    {"", "", 0},
    {"AudioVolumeUp", "", 0},
};

TEST(DomKeys, KeysAsTheDesktopGivesThem) {
    for (const KeyCase& k : kKeys) EXPECT_EQ(VirtualKeyFromDomKey(k.key, k.code), k.expected) << k.key << " " << k.code;
}

TEST(DomKeys, MissingStringsGiveNoKey) {
    EXPECT_EQ(VirtualKeyFromDomKey(nullptr, nullptr), 0u);
    EXPECT_EQ(VirtualKeyFromDomKey("a", nullptr), WPARAM('A'));
    EXPECT_EQ(VirtualKeyFromDomKey(nullptr, "Digit7"), WPARAM('7'));
}

TEST(DomKeys, AltKeysAreSystemKeysUnlessCtrlIsHeldToo) {
    EXPECT_EQ(KeyDownMessage('W', false, false), WM_KEYDOWN);
    EXPECT_EQ(KeyDownMessage('W', true, false), WM_SYSKEYDOWN);
    EXPECT_EQ(KeyDownMessage(VK_F1, true, false), WM_SYSKEYDOWN);  // Alt+F1 is no full-screen switch
    EXPECT_EQ(KeyDownMessage('Q', true, true), WM_KEYDOWN);        // AltGr
    EXPECT_EQ(KeyDownMessage(0x79, false, false), WM_SYSKEYDOWN);  // F10
    EXPECT_EQ(KeyDownMessage(0x12, false, false), WM_SYSKEYDOWN);  // Alt itself
}

}  // namespace
