// Letter case: only A to Z fold, so names match the same way on every machine.

#include "engine/base/TextCase.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCase, OnlyTheAsciiLettersFold) {
    struct TCase {
        const char* A;
        const char* B;
        bool Same;
    };
    for (const TCase& c : {
             TCase{"Player", "PLAYER", true},
             TCase{"TGLPerlinPFXManager", "tglperlinpfxmanager", true},
             TCase{"", "", true},
             TCase{"Player", "Player2", false},
             // The neighbours of the letters do not fold onto each other (no "c | 0x20").
             TCase{"@[\\]^_", "`{|}~\x7f", false},
             TCase{"a@", "A`", false},
             // Bytes beyond ASCII stay as they are, whatever the locale (Latin-1 "É" and "é").
             TCase{"\xC9", "\xE9", false},
             TCase{"\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\xA9", true},
         }) {
        SCOPED_TRACE(std::string(c.A) + " / " + c.B);
        EXPECT_EQ(SameText(c.A, c.B), c.Same);
        EXPECT_EQ(CompareText(c.A, c.B) == 0, c.Same);
        EXPECT_EQ(LowerCase(c.A) == LowerCase(c.B), c.Same);
    }
    EXPECT_EQ(LowerCase("AZaz09@[\xC9"), "azaz09@[\xC9");
    // Ordered by the folded bytes, a shorter text before a longer one it begins.
    EXPECT_LT(CompareText("alpha", "Beta"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    EXPECT_LT(CompareText("Wave", "wave2"), 0);
    EXPECT_LT(CompareText("_", "A"), 0); // folded to small letters: '_' comes before them
}

} // namespace
