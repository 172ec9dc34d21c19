/*
 * Runs header text through the encoded-word decoder and encoder, the charset coders below them,
 * and the choice of charset for outgoing headers. Local text is UTF-8: decoding turns words of any
 * supported charset into it, and encoding goes the other way, switching to UTF-8 when the chosen
 * charset can't hold the text. Several tests encode and then decode, so the two directions must
 * agree on blanks between words, folding and character boundaries. Bytes that can't be converted
 * must yield nothing or a replacement character, since decoded text has to stay valid UTF-8.
 */
#include <gtest/gtest.h>

#include "message/encoded_words.h"
#include "message/header_charset.h"
#include "message/header_coder.h"
#include "message/message.h"
#include "mime/base64.h"
#include "platform/charset.h"

namespace qf::message {
namespace {

const std::string kCafe = "Caf\xC3\xA9";  // UTF-8, as local text is

std::string Base64(std::string_view bytes) {
  mime::EncoderMIME encoder;
  return mime::EncodeText(encoder, bytes);
}

// A word counts only at the start of an item, so "x=?utf-8?q?a?=" stays as it is, while text glued
// on after a word is kept. Blanks between two words vanish, but blanks next to plain text stay: "a
// x b". A blank inside the word stops it from being one. A well-formed word whose letter, charset
// or bytes can't be used decodes to nothing.
TEST(EncodedWordsTest, DecodesWordsThatStandAsItems) {
  const struct {
    std::string value, text;
  } cases[] = {
      {"=?ISO-8859-1?Q?Caf=E9_au_lait?=", kCafe + " au lait"},
      {"=?UTF-8?B?SGVsbG8=?=", "Hello"},
      {"=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"=?utf-8?q?a?=\t \t=?utf-8?q?b?=", "ab"},
      {"=?utf-8?q?a?= x =?utf-8?q?b?=", "a x b"},
      {"x=?utf-8?q?a?=", "x=?utf-8?q?a?="},
      {"=?utf-8?q?a?=x", "ax"},
      {"=?utf-8?X?abc?=", ""},
      {"=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
      {"=?UTF-8?B?wA==?=", ""},  // malformed UTF-8
      {"=?no-such-charset?Q?abc?=", ""},
      {"=?utf-8?Q?a=4?=", "a=4"},         // "=" with fewer than two characters after it stays
      {"=?utf-8?Q?=ZZx?=", " x"},         // an invalid pair gives a space
      {"=?utf-8?8?raw?=", "raw"},
      {"Re: =?utf-8?B?8J+YgA==?= smile", "Re: \xF0\x9F\x98\x80 smile"},
      {"plain text only", "plain text only"},
      {"", ""},
      {"=?", "=?"},
      {"=?utf-8?Q?", "=?utf-8?Q?"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHeaderText(c.value), c.text) << c.value;
}

// The charset bytes are made from the UTF-8 text at run time, so each case tests that a label and
// its converter match. Only the UTF-8 case carries an emoji, which the other charsets have no code
// for.
TEST(EncodedWordsTest, DecodesCjkSubjectsInTheirCharsets) {
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87\xE9\x83\xB5\xE4\xBB\xB6";  // 中文郵件
  const std::string simplified = "\xE4\xB8\xAD\xE6\x96\x87\xE9\x82\xAE\xE4\xBB\xB6";  // 中文邮件
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xBC\xE3\x83\xAB";
  const std::string korean = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4";  // 한국어
  const struct {
    const char* charset;
    std::string text;
  } cases[] = {{"Big5", chinese}, {"GB2312", simplified}, {"EUC-KR", korean}, {"Shift_JIS", japanese},
               {"ISO-2022-JP", japanese}, {"UTF-8", japanese + " \xF0\x9F\x8E\x89"}};
  for (const auto& c : cases) {
    std::string bytes;
    // Stops here if the platform can't convert, because the word built from the bytes would then
    // prove nothing about the decoder.
    ASSERT_TRUE(platform::ConvertCharset("UTF-8", c.charset, c.text, bytes)) << c.charset;
    const std::string word = std::string("=?") + c.charset + "?B?" + Base64(bytes) + "?=";
    EXPECT_EQ(DecodeHeaderText("Re: " + word), "Re: " + c.text) << word;
  }
}

// ESC $ B switches to two-byte characters and ESC ( B back to ASCII. Each pair maps to a Shift_JIS
// pair, here 24 22 to 82 A0, and the encoder must return to ASCII before plain letters and at the
// end.
TEST(EncodedWordsTest, Iso2022JpGoesThroughShiftJis) {
  EXPECT_EQ(Iso2022JpToShiftJis("\x1B$B\x24\x22\x1B(B"), "\x82\xA0");
  EXPECT_EQ(Iso2022JpToShiftJis("a\x1B$B\x24\x22\x24"), "a\x82\xA0");  // a lone last byte goes
  // The literal is split before "a" because a hex escape takes every hex digit that follows, and
  // "\xA0a" would be one escape.
  EXPECT_EQ(ShiftJisToIso2022Jp("\x82\xA0" "a"), "\x1B$B\x24\x22\x1B(Ba");
  EXPECT_EQ(ShiftJisToIso2022Jp("\xB1"), "\x1B$B\x25\x22\x1B(B");          // half-width katakana
  EXPECT_EQ(ShiftJisToIso2022Jp("\xB6\xDE"), "\x1B$B\x25\x2C\x1B(B");      // with its voiced mark
  EXPECT_EQ(ShiftJisToIso2022Jp("\xCA\xDF"), "\x1B$B\x25\x51\x1B(B");      // with its semi-voiced mark
  EXPECT_EQ(ShiftJisToIso2022Jp("\x80x\xF0\x40y"), "xy");                  // invalid and user-defined go
}

// Only words that need encoding are encoded. Neighbours that both need it share one word with "_"
// for the blank, since a reader drops the blank between two separate words. Plain text that looks
// like an encoded word is encoded as well, or the reader would decode it.
TEST(EncodedWordsTest, EncodesWordsThatNeedItUnderLatin1AndQ) {
  const struct {
    std::string text, value;
  } cases[] = {
      {kCafe + " au lait", "=?ISO-8859-1?Q?Caf=E9?= au lait"},
      {kCafe + " Cr\xC3\xA8me", "=?ISO-8859-1?Q?Caf=E9_Cr=E8me?="},
      {"Hello " + kCafe, "Hello =?ISO-8859-1?Q?Caf=E9?="},
      {"plain words", "plain words"},
      {"see =?x?q?y?= here", "see =?ISO-8859-1?Q?=3D=3Fx=3Fq=3Fy=3F=3D?= here"},
      {"a_b?c " + kCafe, "a_b?c =?ISO-8859-1?Q?Caf=E9?="},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeHeaderText(c.text, "", 'Q', "ISO-8859-1"), c.value) << c.text;
  // Letter '8' writes the bytes of the charset as they are, with no "=?...?=" around them.
  EXPECT_EQ(EncodeHeaderText(kCafe, "", '8', "ISO-8859-1"), "Caf\xE9");
  EXPECT_EQ(EncodeHeaderText(kCafe, "", 'B', "ISO-8859-1"), "=?ISO-8859-1?B?Q2Fm6Q==?=");
}

// In UTF-8 with base64 the frame "=?UTF-8?B?" and "?=" takes 12 of the 75 characters. Of the 63
// left, 60 are usable in groups of four, which is 45 bytes, so the 250 bytes built below need at
// least six words.
TEST(EncodedWordsTest, LongRunsBreakIntoWordsOfAtMost75Characters) {
  for (const char letter : {'Q', 'B'}) {
    for (const char* charset : {"ISO-8859-1", "UTF-8"}) {
      std::string text;
      for (int i = 0; i < 50; ++i) text += "\xC3\xA9\xE2\x82\xAC";  // é€: both need encoding
      text += " \xF0\x9F\x98\x80 tail";
      const std::string value = EncodeHeaderText(text, "", letter, charset);
      std::size_t words = 0;
      for (std::size_t at = value.find("=?"); at != std::string::npos; at = value.find("=?", at + 2)) {
        // Skips the "?" after the charset and the one after the letter before looking for the end.
        // Q text may start with "=", and in "?Q?=C3" the separator would otherwise pass for the
        // closing "?=".
        const std::size_t end = value.find("?=", value.find('?', value.find('?', at + 2) + 1) + 1);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end + 2 - at, kMaxEncodedWordLength) << value;
        // Every word decodes on its own into whole characters.
        const std::string decoded = DecodeHeaderText(value.substr(at, end + 2 - at));
        EXPECT_FALSE(decoded.empty()) << value.substr(at, end + 2 - at);
        EXPECT_TRUE(platform::IsValidUtf8(decoded)) << value.substr(at, end + 2 - at);
        ++words;
        // Moves past the closing mark. Base64 padding before it, as in "==?=", contains "=?" and
        // would be counted as another word.
        at = end;
      }
      EXPECT_GT(words, 2u) << value;
      EXPECT_NE(value.find("?=\r\n =?"), std::string::npos);
      // ISO-8859-1 has no euro sign and no emoji: the text goes in UTF-8, whole.
      EXPECT_NE(value.find("=?UTF-8?"), std::string::npos) << value;
      EXPECT_EQ(value.find("ISO-8859-1"), std::string::npos) << value;
      // A reader unfolds the lines (as the header list does) before decoding.
      std::string unfolded = value;
      // Takes out the line break but leaves one blank, which the decoder then drops between words
      // and keeps before plain text.
      for (std::size_t at; (at = unfolded.find("\r\n ")) != std::string::npos;) unfolded.replace(at, 3, " ");
      EXPECT_EQ(DecodeHeaderText(unfolded), text) << letter << " " << charset;
    }
  }
}

// A lone E9 byte is not valid UTF-8, so the text can't be converted as local text. Its bytes are
// taken as already being in the given charset.
TEST(EncodedWordsTest, RawEightBitTextKeepsThePickedLabel) {
  EXPECT_EQ(EncodeHeaderText("Caf\xE9", "", 'Q', "ISO-8859-1"), "=?ISO-8859-1?Q?Caf=E9?=");
}

TEST(EncodedWordsTest, AddressItemsAndLists) {
  EmailAddressItem desk("j@x", "Desk");
  EXPECT_EQ(EncodeAddressItem(desk, 'Q', "ISO-8859-1", false), "\"Desk\" <j@x>");
  EmailAddressItem bare("j@x", "");
  EXPECT_EQ(EncodeAddressItem(bare, 'Q', "ISO-8859-1", false), "j@x");
  // With the last argument true an item without a name gets its address as the name. The item
  // passed in is changed too, as the next check on Name shows.
  EXPECT_EQ(EncodeAddressItem(bare, 'Q', "ISO-8859-1", true), "\"j@x\" <j@x>");
  EXPECT_EQ(bare.Name, "j@x");
  EmailAddressItem accented("r@x", "Ren\xC3\xA9 \"R\", Jr.");
  // An encoded word may not stand inside quotes, so this name goes out unquoted. Its own quotes,
  // comma and dot are encoded instead, as =22, =2C and =2E.
  EXPECT_EQ(EncodeAddressItem(accented, 'Q', "ISO-8859-1", false),
            "=?ISO-8859-1?Q?Ren=E9_=22R=22=2C_Jr=2E?= <r@x>");
  EmailAddressList list;
  list.Add() = {"a@x", "A \\ B"};
  list.Add() = {"b@y", ""};
  // The plain ASCII name is only quoted, with its backslash doubled, although B and UTF-8 were
  // asked for.
  EXPECT_EQ(EncodeAddressList(list, 'B', "UTF-8", false), "\"A \\\\ B\" <a@x>, b@y");
  EmailAddressList empty;
  EXPECT_EQ(EncodeAddressList(empty, 'B', "UTF-8", true), "");
}

// The lookup returns a base pointer, so the casts tell which coder class serves a name. Null means
// no coder.
TEST(EncodedWordsTest, CoderRegistry) {
  EXPECT_EQ(HeaderCoderList().size(), 4u);
  EXPECT_NE(dynamic_cast<const HeaderCoderPlain*>(FindHeaderCoder("iso-8859-15")), nullptr);
  EXPECT_NE(dynamic_cast<const HeaderCoderPlain*>(FindHeaderCoder("Windows-1252")), nullptr);
  EXPECT_NE(dynamic_cast<const HeaderCoder2022JP*>(FindHeaderCoder("iso-2022-jp")), nullptr);
  EXPECT_NE(dynamic_cast<const HeaderCoderUTF8*>(FindHeaderCoder("utf-8")), nullptr);
  EXPECT_NE(dynamic_cast<const HeaderCoderIconv*>(FindHeaderCoder("Big5")), nullptr);
  EXPECT_EQ(FindHeaderCoder("x-unknown-charset"), nullptr);
  EXPECT_EQ(CoderDecode("windows-1252", "\x80"), "\xE2\x82\xAC");
  EXPECT_EQ(CoderDecode("koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");
  // For an unknown charset the two directions differ: encoding hands the text back unchanged,
  // decoding gives an empty string.
  EXPECT_EQ(CoderEncode("x-unknown-charset", "text"), "text");
  EXPECT_EQ(CoderDecode("x-unknown-charset", "text"), "");
  EXPECT_EQ(CoderDecode("UTF-8", "\xE2\x82"), "") << "ends inside a character";
}

// Language and region decide, and a ".UTF-8" suffix does not: "uk_UA.UTF-8" still gives
// windows-1251. Locales without an entry of their own, such as "C" and the empty name, share the
// ISO-8859-1 index.
TEST(HeaderCharsetTest, ChosenFromTheLocaleLanguage) {
  const struct {
    const char* locale;
    int index;
    const char* charset;
  } cases[] = {{"zh_CN.UTF-8", 777, "GB2312"}, {"zh_TW.UTF-8", 779, "Big5"}, {"zh_HK", 779, "Big5"},
               {"ja_JP.UTF-8", 64, "ISO-2022-JP"}, {"ko_KR", 61, "csEUCKR"}, {"ru_RU.KOI8-R", 628, "KOI8-R"},
               {"uk_UA.UTF-8", 781, "windows-1251"}, {"de_DE.UTF-8", 223, "ISO-8859-1"}, {"C", 223, "ISO-8859-1"},
               {"", 223, "ISO-8859-1"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CharsetIndexForLocale(c.locale), c.index) << c.locale;
    EXPECT_EQ(CharsetName(c.index), c.charset);
  }
}

TEST(HeaderCharsetTest, TheOwnerMayChangeTheChoice) {
  Message m;
  char letter = 0;
  std::string charset;
  m.ChooseHeaderCharset(letter, charset);
  // The default depends on the machine's locale, so the expected charset is computed and not
  // written out.
  EXPECT_EQ(charset, CharsetName(DefaultCharsetIndex()));
  EXPECT_EQ(letter, charset == "ISO-8859-1" ? 'Q' : 'B');
  // The handler gets both values by reference, already set to the defaults, and what it leaves
  // there is what the caller receives.
  m.OnInitializeISO = [](char& l, std::string& c) {
    EXPECT_TRUE(l == 'Q' || l == 'B');
    l = 'B';
    c = "UTF-8";
  };
  m.ChooseHeaderCharset(letter, charset);
  EXPECT_EQ(letter, 'B');
  EXPECT_EQ(charset, "UTF-8");
}

}  // namespace
}  // namespace qf::message

namespace qf::message {
namespace {

// Bytes of neighbouring words with one charset are joined before conversion, so C3 from one word
// and A9 from the next make a single "é". A different charset in between ends the run, and each
// run is converted alone.
TEST(EncodedWordsRealWorldTest, LabelsSplitCharactersAndGluedWords) {
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"=?UTF-8?Q?=C3?= =?UTF-8?Q?=A9?=", "\xC3\xA9"},  // one character across two words
      {"=?UTF-8?B?w6k=?==?UTF-8?Q?t=C3?= =?UTF-8?Q?=A9?=", "\xC3\xA9t\xC3\xA9"},
      {"=?UTF-8?Q?=C3?= =?ISO-8859-1?Q?=E9?=", "\xC3\xA9"},  // another charset ends the run; a lone half is no text
      {"=?ks_c_5601-1987?B?vsiz5w==?=", "\xEC\x95\x88\xEB\x85\x95"},
      {"=?iso-8859-8-i?Q?=F9=EC=E5=ED?=", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"=?x-sjis?B?k/qWew==?=", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"=?gb_2312-80?B?1tDOxA==?=", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"=?/?Q?x?=", ""},
      {"=?//?Q?x?=", ""},
      {"=?x-no-such-charset?Q?=FF?=", ""},
      {"=?x-no-such-charset?Q?a?= =?x-no-such-charset?Q?b?=", ""},  // nothing converts: nothing
      {"=?UTF-8?B?ww==?= =?UTF-8?B?qQ==?=", "\xC3\xA9"},  // padding is no part of the bytes
      {"=?UTF-8?B?w6TDtsM=?= =?UTF-8?B?vMOkw7bDvA==?=", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC"},
      {"=?UTF-8?Q?a?= =?UTF-8?Q?=C3?=", "a\xEF\xBF\xBD"},  // a broken word does not take the good ones along
  };
  for (const auto& c : cases) {
    const std::string decoded = DecodeHeaderText(c.value);
    EXPECT_EQ(decoded, c.text) << c.value;
    EXPECT_TRUE(platform::IsValidUtf8(decoded)) << c.value;
  }
  // 60000 words of 18 characters make over a million characters without a blank. A decoder that
  // called itself once per word would risk the stack here.
  std::string glued;
  for (int i = 0; i < 60000; ++i) glued += "=?iso-8859-1?q?a?=";
  EXPECT_EQ(DecodeHeaderText(glued), std::string(60000, 'a'));
}

TEST(EncodedWordsRealWorldTest, JapaneseTextNeverLosesACharacter) {
  // U+9AD9, U+FA11 and U+2170 lie outside JIS X 0208, so a strict ISO-2022-JP conversion would
  // lose them and the encoder has to find another way. The yen sign, "~" and "\" matter because
  // Shift_JIS tables differ on bytes 5C and 7E.
  for (const std::string text : {"\xE9\xAB\x99\xE6\xA9\x8B", "\xEF\xA8\x91", "\xE2\x85\xB0", "\xC2\xA5" "100",
                                 "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "a~b\\c"}) {
    const std::string encoded = EncodeHeaderText(text, "", 'B', "ISO-2022-JP");
    EXPECT_EQ(DecodeHeaderText(encoded), text) << encoded;
  }
  // What ISO-2022-JP holds stays in it.
  EXPECT_NE(EncodeHeaderText("\xE6\x97\xA5\xE6\x9C\xAC", "", 'B', "ISO-2022-JP").find("ISO-2022-JP"), std::string::npos);
}

}  // namespace
}  // namespace qf::message
