#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf::message {

// Header lines as text, one physical line per entry; a line that begins with a
// space or a tab continues the header above it. Lookups compare names ignoring
// case and use the first occurrence; nothing here throws.
class HeaderList {
 public:
  std::string Separator = ": ";
  bool PreserveNameCase = false;
  bool JoinContinuations = true;
  bool WrapOnWrite = true;
  int WrapColumn = 78;

  std::vector<std::string> Lines;

  std::size_t Count() const { return Lines.size(); }
  bool Empty() const { return Lines.empty(); }
  void Clear() { Lines.clear(); }
  void Add(std::string line) { Lines.push_back(std::move(line)); }
  const std::string& operator[](std::size_t i) const { return Lines[i]; }

  // The text before the first ":" (empty without one), upper-cased unless PreserveNameCase.
  std::string LineName(std::size_t i) const;
  // The first line whose name equals `name` ignoring case; -1 when none.
  int IndexOfHeader(std::string_view name) const;
  // The value of line i with its continuation lines joined (when
  // JoinContinuations), trimmed; empty when i is outside the list.
  std::string LineValue(int i) const;
  // The value of the first header called `name`; empty when there is none.
  std::string HeaderValue(std::string_view name) const;
  // Replaces the first header called `name` (appending one when there is none);
  // an empty value removes it. With WrapOnWrite the line is wrapped.
  void SetHeader(std::string_view name, std::string_view value);
  // Deletes the continuation lines after line i.
  void DropContinuations(std::size_t i);
  // Replaces line i by the wrapped lines of `text`.
  void ReplaceWrapped(std::string_view text, std::size_t i);
  // The lines of `text` wrapped at WrapColumn, continuation lines beginning with a space.
  std::vector<std::string> WrapHeaderLine(std::string_view text) const;
};

// True for a line that continues the header above it.
bool IsContinuationLine(std::string_view line);

// The field name of a header line "Name: value" (blanks before the colon
// dropped); empty when the line is no header line: no colon, or a name that
// is empty or holds blanks.
std::string_view HeaderFieldName(std::string_view line);

}  // namespace qf::message
