#include <gtest/gtest.h>

#include "imap/reply_parsers.h"
#include "platform/convert.h"

namespace qf::imap {
namespace {

using message::FlagBit;
using Items = std::vector<std::string>;

TEST(ReplyParsersTest, ParseParametersSplitsAtomsQuotesAndGroups) {
  const struct {
    std::string text;
    Items items;
  } cases[] = {
      {"FLAGS (\\Seen \\Answered) UID 17", {"FLAGS", "\\Seen \\Answered", "UID", "17"}},
      {"(\\HasNoChildren) \"/\" \"INBOX\"", {"\\HasNoChildren", "/", "INBOX"}},
      {"()", {""}},
      {"", {}},
      {"   ", {}},
      {"a (b (c d) \")\" e) f", {"a", "b (c d) \")\" e", "f"}},
      {"\"say \\\"hi\\\"\" \"back\\\\slash\" x", {"say \"hi\"", "back\\slash", "x"}},
      {"(\"a\\\")\" b) c", {"\"a\\\")\" b", "c"}},
      {"\"unfinished quote", {"unfinished quote"}},
      {"(unfinished (group)", {"unfinished (group"}},
      {"(ends in paren)x)", {"ends in paren", "x)"}},
      {"atom   spaced  ", {"atom", "spaced"}},
      {"LIST () NIL Archive", {"LIST", "", "NIL", "Archive"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseParameters(c.text), c.items) << c.text;
}

TEST(ReplyParsersTest, ParseFlagsKnowsTheSystemFlagsOnly) {
  EXPECT_EQ(ParseFlags("\\SEEN  \\Draft \\*"), FlagBit(message::flSeen) | FlagBit(message::flDraft));
  EXPECT_EQ(ParseFlags("\\Answered \\Flagged \\Deleted \\Seen \\Draft \\Recent"), 0x3F);
  EXPECT_EQ(ParseFlags("$Forwarded Junk"), 0);
  EXPECT_EQ(ParseFlags(""), 0);
}

TEST(ReplyParsersTest, ParseFetchLineFindsItemsLiteralsUidAndFlags) {
  ImapLineStruct r;
  EXPECT_TRUE(ParseFetchLine("* 12 FETCH (RFC822.SIZE 4711)", "FETCH", {"RFC822.SIZE"}, r));
  EXPECT_TRUE(r.Untagged);
  EXPECT_EQ(r.SequenceNumber, "12");
  EXPECT_EQ(r.ResponseName, "FETCH");
  EXPECT_EQ(r.ItemName, "RFC822.SIZE");
  EXPECT_EQ(r.ItemValue, "4711");
  EXPECT_TRUE(r.Closed);
  EXPECT_EQ(r.LiteralSize, -1);

  EXPECT_TRUE(ParseFetchLine("* 3 FETCH (RFC822.HEADER {342}", "FETCH", {"RFC822.HEADER"}, r));
  EXPECT_FALSE(r.Closed);
  EXPECT_EQ(r.LiteralSize, 342);
  EXPECT_EQ(r.ItemName, "RFC822.HEADER");

  EXPECT_TRUE(ParseFetchLine("* 3 FETCH (UID 88 FLAGS (\\Seen) RFC822 {9000}", "FETCH", {}, r));
  EXPECT_EQ(r.UID, "88");
  EXPECT_EQ(r.Flags, FlagBit(message::flSeen));
  EXPECT_EQ(r.LiteralSize, 9000);
  EXPECT_EQ(r.ItemName, "RFC822");

  EXPECT_TRUE(ParseFetchLine("* 4 FETCH (RFC822 {10} UID 9 FLAGS (\\Answered)", "FETCH", {"RFC822"}, r));
  EXPECT_EQ(r.UID, "9");
  EXPECT_EQ(r.LiteralSize, -1);  // a size marker counts only at the end of the line

  EXPECT_TRUE(ParseFetchLine("* 5 FETCH (RFC822 {NIL}", "FETCH", {"RFC822"}, r));
  EXPECT_EQ(r.LiteralSize, 0);
  EXPECT_TRUE(ParseFetchLine("* 5 FETCH (RFC822 {nil}", "", {}, r));
  EXPECT_EQ(r.LiteralSize, 0);

  EXPECT_TRUE(ParseFetchLine("* 7 FETCH (FLAGS (\\Deleted) UID 3)", "FETCH", {"UID"}, r));
  EXPECT_EQ(r.UID, "3");
  EXPECT_EQ(r.Flags, FlagBit(message::flDeleted));

  EXPECT_TRUE(ParseFetchLine("* 2 EXISTS", "", {}, r) == false);  // EXISTS is no command word
  EXPECT_TRUE(ParseFetchLine("* SEARCH 2 3 5", "SEARCH", {}, r));
  EXPECT_EQ(r.ItemValue, "2 3 5");
}

TEST(ReplyParsersTest, ParseFetchLineRefusesWhatDoesNotFit) {
  ImapLineStruct r;
  EXPECT_FALSE(ParseFetchLine("* 5 FETCH (RFC822.SIZE 10)", "FETCH", {"RFC822.HEADER"}, r));
  EXPECT_FALSE(ParseFetchLine("* 5 FETCH (RFC822.SIZE 10)", "STORE", {}, r));
  EXPECT_FALSE(ParseFetchLine("* 5 fetch (RFC822.SIZE 10)", "", {}, r));
  EXPECT_FALSE(ParseFetchLine("FETCH", "", {}, r));
  EXPECT_FALSE(ParseFetchLine("* 5", "", {}, r));
  EXPECT_FALSE(ParseFetchLine("", "", {}, r));
}

// Malformed FETCH lines, step by step: what each step makes of a line that
// does not fit it.
TEST(ReplyParsersTest, ParseFetchLineReadsMalformedLinesStepByStep) {
  const struct {
    const char* step;
    std::string line;
    Items names;
    bool result;
    std::string uid, item_name, item_value;
    bool closed;
    std::int64_t literal;
  } cases[] = {
      // A word and nothing after it; an untagged or numbered line that stops.
      {"2", "*", {}, false, "", "", "", true, -1},
      {"2", "* FETCH", {}, false, "", "", "", true, -1},
      {"3", "* 12 FETCH", {}, false, "", "", "", true, -1},
      // A line without "*" or number is read from its response word.
      {"3", "FETCH (UID 4)", {"UID"}, true, "4", "", "", true, -1},
      // No list: the rest is the value, whatever the item names.
      {"5", "* 1 FETCH RFC822.SIZE 9", {"RFC822.SIZE"}, true, "", "", "RFC822.SIZE 9", true, -1},
      // A closing parenthesis is dropped before the literal marker is looked
      // for: "{5})" is no literal, and the marker then is the last item.
      {"6", "* 1 FETCH (RFC822 {5})", {}, true, "", "", "", true, 5},
      {"6", "* 1 FETCH (RFC822 {5}))", {}, true, "", "RFC822", "{5})", true, -1},
      // The marker goes before the last item of an open list is taken as the
      // literal's item; an open list without a marker names an item all the same.
      {"7", "* 1 FETCH (UID 3 BODY[] {NIL}", {}, true, "3", "BODY[]", "", false, 0},
      {"7", "* 1 FETCH (BODY[] {nIl}", {"BODY[]"}, true, "", "BODY[]", "", false, 0},
      {"8", "* 1 FETCH (UID 3 BODY[]", {"BODY[]"}, true, "3", "BODY[]", "", false, -1},
      {"8", "* 1 FETCH ({7}", {}, true, "", "", "", false, 7},
      // An item without a value after it stays in the list and gives no value;
      // it still counts as found.
      {"9", "* 1 FETCH (RFC822.SIZE 5 UID)", {}, true, "", "5", "UID", true, -1},
      {"9", "* 1 FETCH (UID)", {"UID"}, true, "", "UID", "", true, -1},
      {"10", "* 1 FETCH (RFC822.SIZE 5 FLAGS)", {"FLAGS"}, true, "", "FLAGS", "", true, -1},
      {"10", "* 1 FETCH (FLAGS (\\Seen) UID 8)", {"FLAGS"}, true, "8", "", "", true, -1},
      // No item names: the last two items, for any response word, and only
      // when the list is closed and two are left.
      {"11", "* 1 STORE (A 1 B 2)", {}, true, "", "B", "2", true, -1},
      {"11", "* 1 FETCH (A)", {}, true, "", "", "", true, -1},
      {"11", "* 1 FETCH (A 1 B", {}, true, "", "B", "", false, -1},
      // Names in the order given; a name without a value after it is found.
      {"11", "* 1 FETCH (A 1 B 2)", {"B", "A"}, true, "", "B", "2", true, -1},
      {"11", "* 1 FETCH (A 1 B)", {"b"}, true, "", "B", "", true, -1},
      {"11", "* 1 FETCH (BODY[] {3}", {"body[]"}, true, "", "BODY[]", "", false, 3},
      // The response name and the found item both decide.
      {"12", "* 1 FETCH (UID 4)", {"RFC822"}, false, "4", "", "", true, -1},
      {"12", "* 1 FETCH (UID 4)", {"uid"}, false, "4", "", "", true, -1},
      {"12", "* 1 STORE (UID 4)", {"UID"}, false, "4", "", "", true, -1}
  };
  for (const auto& c : cases) {
    ImapLineStruct r;
    const bool result = ParseFetchLine(c.line, c.step == std::string("12") && c.line.find("STORE") != std::string::npos
                                                   ? "FETCH"
                                                   : "",
                                       c.names, r);
    EXPECT_EQ(result, c.result) << c.step << ": " << c.line;
    EXPECT_EQ(r.UID, c.uid) << c.line;
    EXPECT_EQ(r.ItemName, c.item_name) << c.line;
    EXPECT_EQ(r.ItemValue, c.item_value) << c.line;
    EXPECT_EQ(r.Closed, c.closed) << c.line;
    EXPECT_EQ(r.LiteralSize, c.literal) << c.line;
  }
}

TEST(ReplyParsersTest, ParseFetchTrailerChangesOnlyWhatHasAValue) {
  const struct {
    std::string line;
    std::string uid;
    message::MessageFlags flags;
  } cases[] = {
      {")", "7", FlagBit(message::flDraft)},
      {"  ) UID 9 )  ", "9", FlagBit(message::flDraft)},
      {" UID", "7", FlagBit(message::flDraft)},              // no value: nothing changes
      {" FLAGS)", "7", FlagBit(message::flDraft)},
      {" UID abc)", "abc", FlagBit(message::flDraft)},        // read as it stands, never raised
      {" FLAGS () UID 2", "2", 0},
      {" uid 5 flags (\\Seen))", "5", FlagBit(message::flSeen)},
      {" RFC822.SIZE {12}", "7", FlagBit(message::flDraft)},  // nothing else of the record
  };
  for (const auto& c : cases) {
    ImapLineStruct r;
    r.UID = "7";
    r.Flags = FlagBit(message::flDraft);
    r.ItemName = "RFC822";
    r.LiteralSize = 40;
    ParseFetchTrailer(c.line, r);
    EXPECT_EQ(r.UID, c.uid) << c.line;
    EXPECT_EQ(r.Flags, c.flags) << c.line;
    EXPECT_EQ(r.ItemName, "RFC822") << c.line;
    EXPECT_EQ(r.LiteralSize, 40) << c.line;
  }
}

TEST(ReplyParsersTest, LiteralSizesMustBeNumbersInRange) {
  ImapLineStruct r;
  const struct {
    std::string size;
    std::string message;
  } cases[] = {{"12x", "'12x' is not a valid integer value"},
               {"-5", "'-5' is not a valid integer value"},
               {"+5", "'+5' is not a valid integer value"},
               {"4294967296", "'4294967296' is not a valid integer value"},
               {"99999999999999999999", "'99999999999999999999' is not a valid integer value"},
               {"", "'' is not a valid integer value"}};
  for (const auto& c : cases) {
    try {
      ParseFetchLine("* 1 FETCH (RFC822 {" + c.size + "}", "FETCH", {"RFC822"}, r);
      ADD_FAILURE() << c.size;
    } catch (const platform::ConvertError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(ParseFetchLine("* 1 FETCH (RFC822 {4294967295}", "FETCH", {"RFC822"}, r));
  EXPECT_EQ(r.LiteralSize, 4294967295);
}

TEST(ReplyParsersTest, ParseFetchTrailerTakesUidAndFlags) {
  ImapLineStruct r;
  r.ItemName = "RFC822";
  ParseFetchTrailer(" UID 88 FLAGS (\\Seen \\Flagged))", r);
  EXPECT_EQ(r.UID, "88");
  EXPECT_EQ(r.Flags, FlagBit(message::flSeen) | FlagBit(message::flFlagged));
  EXPECT_EQ(r.ItemName, "RFC822");
  ParseFetchTrailer(")", r);
  EXPECT_EQ(r.UID, "88");
}

TEST(ConvertTest, WholeNumbersWithOverflowChecks) {
  EXPECT_EQ(platform::StrToInt("143"), 143);
  EXPECT_EQ(platform::StrToInt("-2147483648"), -2147483647 - 1);
  EXPECT_EQ(platform::StrToInt("+2147483647"), 2147483647);
  EXPECT_EQ(platform::StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(platform::StrToInt64("-9223372036854775808"), INT64_MIN);
  for (const char* bad : {"", "+", "-", " 1", "1 ", "1.5", "0x10", "abc", "2147483648", "99999999999"}) {
    EXPECT_THROW(platform::StrToInt(bad), platform::ConvertError) << bad;
  }
  EXPECT_THROW(platform::StrToInt64("9223372036854775808"), platform::ConvertError);
}

}  // namespace
}  // namespace qf::imap
