// File names as they are printed on standard error: a name from a scene file cannot move the
// cursor, retitle or clear the terminal, yet reads as it is where it holds no control character.
#include <gtest/gtest.h>

#include <string>

#include "platform/api/file_open.h"

namespace {

TEST(PrintableName, ControlCharactersAndBrokenUtf8AreEscapedTheRestKept) {
    struct Case {
        std::string name, printed;
    } cases[] = {
        {"data/grass.jpg", "data/grass.jpg"},
        {"data/\x1b]0;owned\x07.jpg", "data/\\x1b]0;owned\\x07.jpg"},  // a title change
        {"\x1b[2J\x1b[H", "\\x1b[2J\\x1b[H"},                          // clear the screen
        {"a\rb\nc\td\x7f", "a\\x0db\\x0ac\\x09d\\x7f"},
        {"back\\slash", "back\\\\slash"},                                  // a backslash reads as one
        {"caf\xc3\xa9 \xe6\x9c\xa8.bmp", "caf\xc3\xa9 \xe6\x9c\xa8.bmp"},  // UTF-8 stays readable
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J"},  // a C1 control (CSI) in UTF-8
        {"\x9b"
         "2J",
         "\\x9b2J"},                          // and as a lone byte
        {"\xc3", "\\xc3"},                    // a cut-off sequence
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xc0\xaf", "\\xc0\\xaf"},           // an overlong slash
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PrintableName(c.name.c_str()), c.printed) << c.printed;
    EXPECT_EQ(PrintableName(nullptr), "");
}

}  // namespace
