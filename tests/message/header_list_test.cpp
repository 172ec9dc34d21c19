/*
 * Checks the list of raw header lines: finding a header by name, replacing or removing it, and
 * folding long values. A header is one line plus the continuation lines after it that start with a
 * blank or tab, and lookups and changes must treat these as a unit. SetHeader() stores a value
 * folded and HeaderValue() joins it again, so the folding must be reversible. Folding may not cut
 * through quoted text or a UTF-8 character.
 */
#include <gtest/gtest.h>

#include "message/header_list.h"
#include "message/wrap_text.h"

namespace qf::message {
namespace {

using Lines = std::vector<std::string>;

HeaderList ListOf(Lines lines) {
  HeaderList list;
  list.Lines = std::move(lines);
  return list;
}

TEST(HeaderListTest, LookupsJoinContinuationsAndUseTheFirstOccurrence) {
  const HeaderList list = ListOf({"Received: from a", "Subject: Hello", " world", "\tagain",
                                  "Received: from b", "no colon here", "X-Empty:", "x-lower: v "});
  // Each continuation adds one blank and its text, whether it was indented by a blank or a tab.
  // Names match in any case.
  EXPECT_EQ(list.HeaderValue("subject"), "Hello world again");
  EXPECT_EQ(list.HeaderValue("Received"), "from a");
  EXPECT_EQ(list.HeaderValue("X-Empty"), "");
  EXPECT_EQ(list.HeaderValue("X-LOWER"), "v");
  EXPECT_EQ(list.HeaderValue("Missing"), "");
  EXPECT_EQ(list.IndexOfHeader("no colon here"), -1);
  EXPECT_EQ(list.IndexOfHeader(""), 2);  // lines without a colon, continuations too, have an empty name
  EXPECT_EQ(list.LineName(1), "SUBJECT");
  EXPECT_EQ(list.LineName(5), "");
  // An index outside the list gives an empty string, so a -1 from IndexOfHeader() can be passed
  // straight on.
  EXPECT_EQ(list.LineValue(-1), "");
  EXPECT_EQ(list.LineValue(99), "");

  // Works on a copy with both options switched: names keep their case, and a lookup returns the
  // first line without its continuations.
  HeaderList raw = list;
  raw.PreserveNameCase = true;
  raw.JoinContinuations = false;
  EXPECT_EQ(raw.LineName(7), "x-lower");
  EXPECT_EQ(raw.HeaderValue("Subject"), "Hello");
}

TEST(HeaderListTest, SetHeaderReplacesAppendsAndRemovesTheFirstOccurrence) {
  HeaderList list = ListOf({"X-A: one", " more", "X-B: b", "X-A: two"});
  // An empty value removes the header together with its continuation " more". The second X-A is
  // left alone and becomes the first.
  list.SetHeader("X-A", "");
  EXPECT_EQ(list.Lines, (Lines{"X-B: b", "X-A: two"}));
  list.SetHeader("x-b", "new");
  EXPECT_EQ(list.Lines, (Lines{"x-b: new", "X-A: two"}));
  list.SetHeader("X-C", "c");
  EXPECT_EQ(list.Lines, (Lines{"x-b: new", "X-A: two", "X-C: c"}));
  list.SetHeader("X-Missing", "");
  EXPECT_EQ(list.Count(), 3u);

  std::string words;
  // Every third word ends in a comma, so the long value offers both kinds of break. The last word,
  // 39, ends in a comma and a blank, and that blank is lost in the stored header.
  for (int i = 0; i < 40; ++i) words += "word" + std::to_string(i) + (i % 3 ? " " : ", ");
  list.SetHeader("X-B", words);
  ASSERT_GT(list.Count(), 4u);
  EXPECT_EQ(list.Lines.front().rfind("X-B: word0,", 0), 0u) << "the header keeps its place";
  // Walks the continuation lines of X-B and stops at X-A, the header that follows it.
  for (std::size_t i = 1; list.Lines[i].rfind("X-A", 0) != 0; ++i) {
    EXPECT_EQ(list.Lines[i][0], ' ');
    EXPECT_LE(list.Lines[i].size(), 79u) << list.Lines[i];
  }
  EXPECT_EQ(list.HeaderValue("X-B"), words.substr(0, words.size() - 1));  // without the last blank
  list.SetHeader("X-B", "short");  // drops the old continuation lines
  EXPECT_EQ(list.Lines, (Lines{"X-B: short", "X-A: two", "X-C: c"}));
}

struct WrapCase {
  std::string text;
  int column;
  Lines lines;
};

// With column 20, "aaaa bbbb cccc dddd eeee" breaks after 19 characters and the blank moves to the
// next line. A break after a comma adds a blank if there was none, because a continuation has to
// start with one. The quoted name runs to 25 characters, past the limit, as blanks inside quotes
// are no place to break.
TEST(HeaderListTest, WrapsAtBreakCharactersOutsideQuotes) {
  const WrapCase cases[] = {
      {"Subject: Hello world", 78, {"Subject: Hello world"}},
      {"aaaa bbbb cccc dddd eeee", 20, {"aaaa bbbb cccc dddd", " eeee"}},
      {"aaaa bbbb cccc ddddddd eeee", 20, {"aaaa bbbb cccc", " ddddddd eeee"}},
      {"To: a@x.org,b@y.org,c@z.org", 20, {"To: a@x.org,b@y.org,", " c@z.org"}},
      {"To: \"aaaa bbbb cccc dddd\" <x@y>", 20, {"To: \"aaaa bbbb cccc dddd\"", " <x@y>"}},
      {"X: aa\r\n bb", 78, {"X: aa", " bb"}},
      {"aaaa bbbb cccc ddddd", 20, {"aaaa bbbb cccc ddddd"}},    // exactly at the limit
      {"aaaa bbbb cccc dddddd", 20, {"aaaa bbbb cccc dddddd"}},  // one past: the last piece stays
      {"Subject: " + std::string(100, 'a'), 78, {"Subject:", " " + std::string(100, 'a')}},
      {"X: aaaa,   bbbb cccc dddd eeee", 12, {"X: aaaa,", " bbbb cccc", " dddd eeee"}},
      {"aaaa bbbb cccc dddd   eeee", 20, {"aaaa bbbb cccc dddd", "   eeee"}},
  };
  for (const WrapCase& c : cases) {
    HeaderList list;
    list.WrapColumn = c.column;
    EXPECT_EQ(list.WrapHeaderLine(c.text), c.lines) << c.text;
  }
}

TEST(HeaderListTest, WrappingNeverSplitsAUtf8Character) {
  std::string text = "Subject:";
  // Each round adds 10 bytes with characters of one, two and four bytes, so the text of 308 bytes
  // is folded several times and a cut made by byte count alone could land inside a character.
  for (int i = 0; i < 30; ++i) text += " \xC3\xA9t\xC3\xA9\xF0\x9F\x98\x80";
  HeaderList list;
  const std::vector<std::string> lines = list.WrapHeaderLine(text);
  ASSERT_GT(lines.size(), 1u);
  for (const std::string& line : lines) {
    // Every line holds whole characters: each lead byte is followed by its continuation bytes.
    for (std::size_t i = 0; i < line.size();) {
      const auto lead = static_cast<unsigned char>(line[i]);
      // Takes the length of the character from its lead byte. A continuation byte, 80 to BF, gives
      // 0 and shows that the line starts in mid-character.
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
      ASSERT_NE(length, 0u) << "line starts inside a character: " << line;
      ASSERT_LE(i + length, line.size()) << "line ends inside a character: " << line;
      for (std::size_t k = 1; k < length; ++k) ASSERT_EQ(static_cast<unsigned char>(line[i + k]) & 0xC0, 0x80u);
      i += length;
    }
  }
}

}  // namespace
}  // namespace qf::message
