/*
 * Checks how an address item turns into header text and back, and how a whole address line splits
 * into items. Text() writes name and address with the quoting a header needs, SetText() reads one
 * such string, and ParseAddresses() fills a list from a comma-separated line with groups. Most
 * cases sit in tables of input and expected result, and each failure prints the input or the text
 * in question. The writer and the parser depend on each other: a change to the quoting in one must
 * be matched in the other, or the round trip breaks.
 */
#include <gtest/gtest.h>

#include "message/email_address.h"

namespace qf::message {
namespace {

// A comma in the name forces quotes, since a bare one would end the item in a list. A local part
// with a blank is quoted too, and then gets angle brackets even with no name before it. Quotes and
// backslashes inside a quoted name each gain a backslash.
TEST(EmailAddressTest, TextQuotesNamesAndLocalPartsThatNeedIt) {
  const struct {
    std::string address, name, text;
  } cases[] = {
      {"j@x", "Desk, Support", "\"Desk, Support\" <j@x>"},
      {"j@x", "Desk", "Desk <j@x>"},
      {"j@x", "", "j@x"},
      {"j@x", "J@X", "<j@x>"},  // a name that repeats the address is left out
      {"john doe@x", "", "<\"john doe\"@x>"},
      {"john doe@x", "John", "John <\"john doe\"@x>"},
      {"first.last@x", "", "first.last@x"},
      {"j@x", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\" <j@x>"},
      {"", "Desk", "Desk <>"},
      {"", "", ""},
      {"localuser", "Local User", "Local User <localuser>"},
  };
  for (const auto& c : cases) EXPECT_EQ(EmailAddressItem(c.address, c.name).Text(), c.text) << c.text;
}

// Text in parentheses is a comment and is dropped, not taken as the name: "j@x (Desk)" leaves Name
// empty. Backslash pairs inside quotes are undone.
TEST(EmailAddressTest, SetTextParsesNamesCommentsQuotesAndAngles) {
  const struct {
    std::string text, address, name;
  } cases[] = {
      {"Support Desk <j@x>", "j@x", "Support Desk"},
      {"j@x (Desk)", "j@x", ""},
      {"\"Desk, Support\" <j@x>", "j@x", "Desk, Support"},
      {"<j@x>", "j@x", ""},
      {"  j@x  ", "j@x", ""},
      {"john.smith@example.com", "john.smith@example.com", ""},
      {"Jo Smith <jo.smith@example.com>", "jo.smith@example.com", "Jo Smith"},
      {"\"Smith, \\\"Jr\\\"\" <s@x>", "s@x", "Smith, \"Jr\""},
      {"(comment) Ann <a@x>", "a@x", "Ann"},
      {"localuser", "localuser", ""},
      {"", "", ""},
      {"<>", "", ""},
  };
  for (const auto& c : cases) {
    // The item starts out filled, so cases without a name, and the empty text, show that SetText()
    // clears both fields and leaves nothing of the old value.
    EmailAddressItem item("old@address", "Old Name");
    item.SetText(c.text);
    EXPECT_EQ(item.Address, c.address) << c.text;
    EXPECT_EQ(item.Name, c.name) << c.text;
  }
}

TEST(EmailAddressTest, TextRoundTripsThroughTheParser) {
  // A name equal to its address could not be in this list: Text() leaves it out, so it would come
  // back empty.
  for (const EmailAddressItem& item :
       {EmailAddressItem("j@x", "Desk, Support"), EmailAddressItem("a@b.c", "Ann Lee"),
        EmailAddressItem("q@x", "Quote \"Q\""), EmailAddressItem("plain@x", "")}) {
    EmailAddressItem parsed;
    parsed.SetText(item.Text());
    EXPECT_EQ(parsed, item) << item.Text();
  }
}

TEST(EmailAddressTest, UserAndDomain) {
  EmailAddressItem item("user@host", "");
  EXPECT_EQ(item.User(), "user");
  EXPECT_EQ(item.Domain(), "host");
  item.SetDomain("example.org");
  EXPECT_EQ(item.Address, "user@example.org");
  item.SetUser("admin");
  EXPECT_EQ(item.Address, "admin@example.org");
  // Without an "@" both parts read as empty although Address is not. SetDomain() still keeps the
  // old text as the user part.
  EmailAddressItem local("localuser", "");
  EXPECT_EQ(local.User(), "");
  EXPECT_EQ(local.Domain(), "");
  local.SetDomain("h");
  EXPECT_EQ(local.Address, "localuser@h");
}

// Commas split only outside quotes and comments. A group's label and its closing semicolon vanish
// while its members join the flat list, and parsing goes on after the group, as "d@z" shows.
TEST(EmailAddressTest, ParseAddressesSplitsListsAndGroups) {
  using Item = EmailAddressItem;
  const struct {
    std::string text;
    std::vector<Item> items;
  } cases[] = {
      {"a@x, b@y", {Item("a@x", ""), Item("b@y", "")}},
      {"Friends: a@x, b@y;", {Item("a@x", ""), Item("b@y", "")}},
      {"undisclosed-recipients:;", {}},
      {"   ", {}},
      {"single@x", {Item("single@x", "")}},
      {"\"Desk, Support\" <j@x>, k@y", {Item("j@x", "Desk, Support"), Item("k@y", "")}},
      {"a@x,,b@y, <>", {Item("a@x", ""), Item("b@y", "")}},
      {"a@x (Alice, Smith), b@y", {Item("a@x", ""), Item("b@y", "")}},
      {"Team: Ann <a@x>, \"B, C\" <b@y>; d@z", {Item("a@x", "Ann"), Item("b@y", "B, C"), Item("d@z", "")}},
      {"\"Back\\\\slash, Esq\" <b@s>", {Item("b@s", "Back\\slash, Esq")}},
      {"<a@x>", {Item("a@x", "")}},
      // No comma between two addresses in angle brackets: still two people.
      {"Bob Dunite <bob@extern> Bobby Dunite <bobby@extern>",
       {Item("bob@extern", "Bob Dunite"), Item("bobby@extern", "Bobby Dunite")}},
      {"\"a > b\" <a@x>", {Item("a@x", "a > b")}},
  };
  for (const auto& c : cases) {
    EmailAddressList list;
    // An entry already in the list must be gone afterwards: parsing replaces the items and does
    // not append.
    list.Add() = Item("stale@x", "");
    list.ParseAddresses(c.text);
    EXPECT_EQ(list.Items, c.items) << c.text;
  }
}

}  // namespace
}  // namespace qf::message

namespace qf::message {
namespace {

TEST(EmailAddressRealWorldTest, EmptyItemsGoAndQuotedNamesKeepTheirBlanks) {
  const struct {
    const char* text;
    std::vector<std::string> items;  // Text() of each item
  } cases[] = {
      {"a@x, (comment), b@y", {"a@x", "b@y"}},
      {"(Recipient list suppressed)", {}},
      {"undisclosed-recipients:;", {}},
      {"<>", {}},
      {"a@x, <>, b@y", {"a@x", "b@y"}},
      {"\"Giant; \\\"Big\\\" Box\" <g@x>", {"\"Giant; \\\"Big\\\" Box\" <g@x>"}},
      {"\"Doe,  John\" <j@x>, c@y", {"\"Doe,  John\" <j@x>", "c@y"}},
      {"friends: a@x, (nobody), b@y;", {"a@x", "b@y"}},
  };
  for (const auto& c : cases) {
    EmailAddressList list;
    list.ParseAddresses(c.text);
    std::vector<std::string> items;
    for (std::size_t i = 0; i < list.Count(); ++i) items.push_back(list[i].Text());
    EXPECT_EQ(items, c.items) << c.text;
  }
  EmailAddressList list;
  list.ParseAddresses("\"Giant; \\\"Big\\\" Box\" <g@x>");
  // Text() would put the backslashes back, so the field itself is read to show that the stored
  // name is free of them.
  EXPECT_EQ(list[0].Name, "Giant; \"Big\" Box");
}

}  // namespace
}  // namespace qf::message
