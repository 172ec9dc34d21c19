#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf::message {

// One e-mail address: the bare address (user@host) and a display name.
class EmailAddressItem {
 public:
  EmailAddressItem() = default;
  EmailAddressItem(std::string address, std::string name)
      : Address(std::move(address)), Name(std::move(name)) {}

  std::string Address;
  std::string Name;

  // The text after the last "@" of Address (empty without one).
  std::string Domain() const;
  // The text before the last "@" of Address (empty without one).
  std::string User() const;
  void SetDomain(std::string_view domain);
  void SetUser(std::string_view user);

  // The item as header text: 'Name <user@host>', with the name quoted when it
  // holds more than atom characters and spaces.
  std::string Text() const;
  // Parses one address ('Name <a@b>', 'a@b (comment)', '"Last, First" <a@b>').
  // Never fails; malformed input gives whatever the parser makes of it.
  void SetText(std::string_view text);
  // The address as it stands in Text: in angle brackets when there is a name,
  // the local part quoted when it needs it.
  std::string AddressForText() const;

  bool operator==(const EmailAddressItem&) const = default;
};

// An ordered list of addresses.
class EmailAddressList {
 public:
  std::vector<EmailAddressItem> Items;

  std::size_t Count() const { return Items.size(); }
  bool Empty() const { return Items.empty(); }
  void Clear() { Items.clear(); }
  EmailAddressItem& Add() { return Items.emplace_back(); }
  EmailAddressItem& operator[](std::size_t i) { return Items[i]; }
  const EmailAddressItem& operator[](std::size_t i) const { return Items[i]; }

  // Empties the list and fills it from a header value: items separated by
  // commas, group names dropped, empty items and "<>" left out.
  void ParseAddresses(std::string_view text);

  bool operator==(const EmailAddressList&) const = default;
};

// True for the characters that may stand in an atom without quoting.
bool IsAtomChar(char c);

}  // namespace qf::message
