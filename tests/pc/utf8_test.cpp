/*
 * Holds utf8 and read_utf8 to one another at the first and last code point of the one- to
 * four-byte lengths, then gives read_utf8 bytes that form no character. The second table separates
 * bytes that can never become a character from a good beginning that has run out, which a caller
 * may complete with more input.
 */
#include "pc/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace zok {
namespace {

TEST(Utf8, EachLengthEncodesAndReadsBackAtItsBounds) {
  struct Case {
    char32_t c;
    std::string bytes;
  };
  for (const Case& k :
       {Case{0x00, std::string(1, '\0')}, Case{0x7F, "\x7F"}, Case{0x80, "\xC2\x80"}, Case{0x7FF, "\xDF\xBF"},
        Case{0x800, "\xE0\xA0\x80"}, Case{0x2554, "\xE2\x95\x94"}, Case{0xFFFF, "\xEF\xBF\xBF"},
        Case{0x10000, "\xF0\x90\x80\x80"}, Case{0x10FFFF, "\xF4\x8F\xBF\xBF"}}) {
    const auto code = static_cast<std::uint32_t>(k.c);
    EXPECT_EQ(utf8(k.c), k.bytes) << std::hex << code;
    // The z after the character must not be counted: for U+0080 the length is 2 though three bytes
    // are given.
    const Utf8Char read = read_utf8(k.bytes + "z");
    EXPECT_EQ(read.form, Utf8Char::Form::whole) << std::hex << code;
    EXPECT_EQ(read.length, k.bytes.size()) << std::hex << code;
    EXPECT_EQ(static_cast<std::uint32_t>(read.code_point), code);
  }
}

TEST(Utf8, ReadsOnlyWellFormedCharacters) {
  using Form = Utf8Char::Form;
  struct Case {
    const char* bytes;
    Form form;
    std::size_t length;
  };
  for (const Case& k : {
           // The length is how much to pass over. E0 9F BF fails at its second byte, which may not
           // be below A0, so the lead byte alone is given up; in E2 95 z the first two bytes
           // belong together and z is left to be read next.
           Case{"\x80", Form::not_utf8, 1},              // a continuation byte alone
           Case{"\xC0\x80", Form::not_utf8, 1},          // overlong forms
           Case{"\xC1\xBF", Form::not_utf8, 1},          //
           Case{"\xE0\x9F\xBF", Form::not_utf8, 1},      //
           Case{"\xF0\x8F\xBF\xBF", Form::not_utf8, 1},  //
           Case{"\xED\xA0\x80", Form::not_utf8, 1},      // a surrogate
           Case{"\xF4\x90\x80\x80", Form::not_utf8, 1},  // past U+10FFFF
           Case{"\xF5\x80\x80\x80", Form::not_utf8, 1},  //
           Case{"\xE2\x95z", Form::not_utf8, 2},         // broken off by a byte that cannot follow
           Case{"\xE2\x95", Form::cut_short, 2},         // more to come
           Case{"\xF0\x9F\x98", Form::cut_short, 3},     //
           Case{"", Form::cut_short, 0},                 //
       }) {
    const Utf8Char read = read_utf8(k.bytes);
    EXPECT_EQ(read.form, k.form) << testing::PrintToString(std::string(k.bytes));
    EXPECT_EQ(read.length, k.length) << testing::PrintToString(std::string(k.bytes));
  }
}

}  // namespace
}  // namespace zok
