/*
 * Turns header text into addresses and back. ParseAddresses cuts a list value into items, looking
 * at quotes, comments, groups and encoded words only to find where an item ends; AddItem then has
 * AddressParser split each piece into address and name. That parser eats its way through one
 * remaining view, and its flags choose which characters stop it next, so the text between two
 * stops is copied in one go. For the way back, Text joins the name to what AddressForText gives
 * and quotes the name where needed.
 */
#include "message/email_address.h"

#include <algorithm>

#include "message/encoded_words.h"
#include "platform/text.h"

namespace qf::message {
namespace {

using platform::Trim;
using platform::TrimLeft;

std::string Escaped(std::string_view text) {
  std::string out;
  platform::AppendEscaped(out, text, false);
  return out;
}

bool AllAtomChars(std::string_view text, bool spaces_allowed) {
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return IsAtomChar(c) || (spaces_allowed && c == ' '); });
}

// The parser of a single address (EmailAddressItem::SetText), a state machine
// over the remaining text.
class AddressParser {
 public:
  AddressParser(std::string& address, std::string& name) : address_(address), name_(name) {}

  void Parse(std::string_view input) {
    // The whole trimmed input is kept because a text without any stop character, such as
    // "postmaster", is taken as the address as it stands.
    rest_ = Trim(input);
    const std::string_view whole = rest_;
    bool first = true;
    while (!stopped_) {
      const std::size_t i = rest_.find_first_of(SearchSet());
      if (i == std::string_view::npos) {
        if (first) {
          address_ = std::string(whole);
        } else if (in_address_ && !angle_seen_) {
          address_ += Trim(rest_);
        }
        return;
      }
      first = false;
      Handle(i);
    }
  }

 private:
  // The order of the tests matters: the innermost state wins. Inside a comment only parentheses
  // and backslashes count, so "(see <x@y>)" opens no address, and inside a quote "(" and "@" are
  // plain text.
  std::string_view SearchSet() const {
    if (comment_depth_ > 0) return "()\\";
    if (in_quote_) return "\"\\";
    if (after_at_ && angle_seen_) return ".>(";
    if (after_at_) return ".( ";
    if (in_address_) return "\"(@>";
    return "(\"< @\t";
  }

  // The count is clamped because a backslash at the very end asks for two characters where one is
  // left.
  void Remove(std::size_t count) { rest_.remove_prefix(std::min(count, rest_.size())); }

  void Handle(std::size_t i) {
    const std::string_view before = rest_.substr(0, i);
    switch (rest_[i]) {
      case ' ':
      case '\t':
        if (i > 0) {
          if (after_at_) {
            address_ += Trim(before);
          } else {
            name_ += rest_.substr(0, i + 1);
          }
        }
        Remove(i + 1);
        break;
      case '"':
        if (in_quote_) {
          // Blanks inside the quotes are part of the name ("Giant; \"Big\" Box").
          (angle_seen_ ? address_ : name_) += angle_seen_ ? Trim(before) : before;
          in_quote_ = false;
        } else {
          // A quote inside a word keeps the text before it where it stands.
          (in_address_ ? address_ : name_) += before;
          in_quote_ = true;
        }
        Remove(i + 1);
        break;
      case '(':
        ++comment_depth_;
        if (i > 0) {
          if (in_address_) {
            address_ += Trim(before);
          } else if (comment_depth_ == 1) {
            name_ += before;
          }
        }
        Remove(i + 1);
        break;
      case ')':
        // The search set holds ")" only while a comment is open, so the depth cannot fall below
        // zero.
        --comment_depth_;
        Remove(i + 1);
        break;
      case '<':
        name_ += before;
        // Each blank was kept with the word before it, so "Bob Lee <" has built "Bob Lee " by now;
        // the last blank goes here.
        name_ = std::string(Trim(name_));
        angle_seen_ = in_address_ = true;
        Remove(i + 1);
        break;
      case '>':
        in_address_ = after_at_ = false;
        address_ += Trim(before);
        Remove(i + 1);
        break;
      case '@':
        after_at_ = true;
        // The bracketed address is already complete, so everything left goes to the name and
        // parsing stops: "<a@b> c@d" gives the address "a@b" and the name "c@d".
        if (!in_address_ && angle_seen_) {
          name_ += rest_;
          stopped_ = true;
          return;
        }
        in_address_ = true;
        address_ += rest_.substr(0, i + 1);
        Remove(i + 1);
        break;
      case '.':
        if (angle_seen_) {
          address_.append(Trim(before)).append(".");
          Remove(i + 1);
          rest_ = TrimLeft(rest_);
        } else {
          address_ += rest_.substr(0, i + 1);
          Remove(i + 1);
        }
        break;
      case '\\':
        // A backslash is searched for only in quotes and comments. In a quote the character after
        // it joins the text; in a comment the pair is skipped, so "\)" does not close the comment.
        if (in_quote_) {
          std::string& target = in_address_ ? address_ : name_;
          target += before;
          if (i + 1 < rest_.size()) target += rest_[i + 1];
        }
        Remove(i + 2);
        break;
    }
  }

  std::string& address_;
  std::string& name_;
  std::string_view rest_;
  int comment_depth_ = 0;
  bool in_address_ = false, angle_seen_ = false, after_at_ = false, in_quote_ = false;
  bool stopped_ = false;
};

// Adds an item parsed from `text` unless it comes out empty or "<>" (a lone
// comment such as "(Recipient list suppressed)" names nobody).
void AddItem(EmailAddressList& list, std::string_view text) {
  EmailAddressItem item;
  item.SetText(TrimLeft(text));
  const std::string parsed = item.Text();
  if (Trim(parsed).empty() || Trim(parsed) == "<>") return;
  list.Add() = std::move(item);
}

}  // namespace

bool IsAtomChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The dot is not in the set, so a name such as "J. Doe" gets quoted by Text, while
  // AddressForText makes its own allowance for dots.
  return std::string_view("!#$%&'*+-/=?_`{}|~").find(c) != std::string_view::npos;
}

std::string EmailAddressItem::Domain() const {
  const std::size_t at = Address.rfind('@');
  return at == std::string::npos ? std::string() : Address.substr(at + 1);
}

std::string EmailAddressItem::User() const {
  const std::size_t at = Address.rfind('@');
  return at == std::string::npos ? std::string() : Address.substr(0, at);
}

void EmailAddressItem::SetDomain(std::string_view domain) {
  Address = Address.substr(0, Address.find('@')) + "@" + std::string(domain);
}

void EmailAddressItem::SetUser(std::string_view user) {
  const std::size_t at = Address.find('@');
  Address = std::string(user) + "@" + (at == std::string::npos ? Address : Address.substr(at + 1));
}

std::string EmailAddressItem::AddressForText() const {
  // A name without an address still gets "<>", so that it is not read back as an address.
  if (Address.empty()) return Name.empty() ? std::string() : "<>";
  const std::size_t at = Address.rfind('@');
  const std::string_view local = std::string_view(Address).substr(0, at);
  const std::string_view rest =
      at == std::string::npos ? std::string_view() : std::string_view(Address).substr(at);
  const auto first_other = std::find_if(local.begin(), local.end(), [](char c) { return !IsAtomChar(c); });
  if (first_other == local.end() || *first_other == '.') {
    return Name.empty() ? Address : "<" + Address + ">";
  }
  return "<\"" + Escaped(local) + "\"" + std::string(rest) + ">";
}

std::string EmailAddressItem::Text() const {
  const std::string address = AddressForText();
  // A name that only repeats the address is left out: the name "A@b" with the address "a@b" gives
  // "<a@b>".
  if (Name.empty() || platform::EqualsNoCase(Name, Address)) return address;
  if (AllAtomChars(Name, true)) return Name + " " + address;
  return "\"" + Escaped(Name) + "\" " + address;
}

void EmailAddressItem::SetText(std::string_view text) {
  // The parser mostly appends to these strings, so text from an earlier call has to go first.
  Address.clear();
  Name.clear();
  AddressParser(Address, Name).Parse(text);
}

void EmailAddressList::ParseAddresses(std::string_view text) {
  Items.clear();
  if (Trim(text).empty()) return;
  // One item needs no parsing; an address in angle brackets may end an item.
  if (text.find_first_of(":;(\", \t>") == std::string_view::npos) {
    AddItem(*this, text);
    return;
  }
  std::string pending;
  int comment_depth = 0;
  bool in_quote = false;
  std::string_view rest = text;
  // The end of the blank-free item at hand, found once per item, and up to
  // where no encoded word is to be looked for again (one failed look per
  // item): both keep long values linear. Positions in `text`.
  std::size_t item_end = 0;
  std::size_t no_word_before = 0;
  for (;;) {
    // Separators count only outside quotes and comments, so the comma in "\"Last, First\" <a@b>"
    // splits nothing.
    const std::string_view set = comment_depth > 0 ? "(\\)" : in_quote ? "\"\\" : ":;(\", \t=>";
    const std::size_t i = rest.find_first_of(set);
    if (i == std::string_view::npos) break;
    const std::string_view before = rest.substr(0, i);
    std::size_t handled = i + 1;
    switch (rest[i]) {
      case ' ':
      case '\t':
        pending += rest.substr(0, i + 1);
        break;
      case '"':
        pending += rest.substr(0, i + 1);
        in_quote = !in_quote;
        break;
      case '(':
        ++comment_depth;
        pending += rest.substr(0, i + 1);
        break;
      case ')':
        --comment_depth;
        pending += rest.substr(0, i + 1);
        break;
      case ',':
        pending += before;
        // After an item that ended at ">" the pending text is empty here, and AddItem drops it.
        AddItem(*this, pending);
        pending.clear();
        break;
      case ':':
        // In "Team: a@b, c@d;" the text "Team" goes here, the comma adds the first address and the
        // semicolon the second.
        pending.clear();  // a group name is dropped
        break;
      case ';':
        pending += before;
        AddItem(*this, pending);
        pending.clear();
        break;
      case '>':
        // An address in angle brackets ends its item, comma or not
        // ("Bob <b@x> Bobby <bb@x>" names two people).
        pending += rest.substr(0, i + 1);
        AddItem(*this, pending);
        pending.clear();
        break;
      case '\\':
        // The pair is copied unresolved, so an escaped quote does not end the quoting here and
        // AddressParser can still resolve it.
        handled = std::min(i + 2, rest.size());
        pending += rest.substr(0, handled);
        break;
      case '=': {
        // An encoded word is one piece of a name, whatever it holds: a comma
        // in it separates nothing (its text is decoded after the split).
        const std::size_t at = text.size() - rest.size() + i;
        if (at >= no_word_before && i + 1 < rest.size() && rest[i + 1] == '?') {
          if (at >= item_end) {
            const std::size_t blank = text.find_first_of(" \t", at);
            item_end = blank == std::string_view::npos ? text.size() : blank;
          }
          const std::size_t offset = text.size() - rest.size();
          // The call works in positions of the remaining view, so the item's end is shifted by the
          // offset, and the end it returns can be used as the count to consume.
          if (const auto word = SplitEncodedWord(rest, i, item_end - offset)) {
            handled = word->end;
          } else {
            no_word_before = item_end;
          }
        }
        pending += rest.substr(0, handled);
        break;
      }
    }
    rest.remove_prefix(handled);
  }
  // The last item has no separator after it and is added below, along with whatever an unclosed
  // quote or comment left over.
  if (Trim(pending).empty() && Trim(rest).empty()) return;
  pending += rest;
  AddItem(*this, pending);
}

}  // namespace qf::message
