/*
 * Reads and edits a header block held as a flat list of physical lines, where a folded header is
 * one line plus the blank-led lines below it. A read goes from a name to the index of its first
 * line, and from there to the joined value. A wrapped write builds one long line, drops the old
 * continuation lines and splices the new pieces in at the same index, so a replaced header keeps
 * its place.
 */
#include "message/header_list.h"

#include "message/wrap_text.h"
#include "platform/text.h"

namespace qf::message {
namespace {

// The blank after the line end stays at the front of the next piece when WrapHeaderLine splits the
// text, and IsContinuationLine relies on it.
constexpr std::string_view kHeaderBreak = "\r\n ";
constexpr std::string_view kHeaderBreakChars = "\t ,";

// Blanks before the colon stay in the name: "Subject : x" gives "Subject " here, but "Subject"
// from HeaderFieldName.
std::string_view NameOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view() : line.substr(0, colon);
}

}  // namespace

bool IsContinuationLine(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

std::string HeaderList::LineName(std::size_t i) const {
  const std::string_view name = NameOf(Lines[i]);
  return PreserveNameCase ? std::string(name) : platform::UpperCase(name);
}

int HeaderList::IndexOfHeader(std::string_view name) const {
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (platform::EqualsNoCase(NameOf(Lines[i]), name)) return static_cast<int>(i);
  }
  return -1;
}

std::string HeaderList::LineValue(int i) const {
  // HeaderValue passes on the -1 of a failed lookup, which ends here as an empty value.
  if (i < 0 || static_cast<std::size_t>(i) >= Lines.size()) return {};
  const std::string_view line = Lines[static_cast<std::size_t>(i)];
  const std::size_t colon = line.find(':');
  std::string value(colon == std::string_view::npos ? line : line.substr(colon + 1));
  if (JoinContinuations) {
    for (std::size_t next = static_cast<std::size_t>(i) + 1;
         next < Lines.size() && IsContinuationLine(Lines[next]); ++next) {
      value.resize(platform::TrimRight(value).size());
      value.erase(0, value.size() - platform::TrimLeft(value).size());
      value.append(" ").append(platform::Trim(Lines[next]));
    }
  }
  return std::string(platform::Trim(value));
}

std::string HeaderList::HeaderValue(std::string_view name) const {
  return LineValue(IndexOfHeader(name));
}

void HeaderList::SetHeader(std::string_view name, std::string_view value) {
  int i = IndexOfHeader(name);
  if (!value.empty()) {
    if (i < 0) {
      Lines.emplace_back();
      i = static_cast<int>(Lines.size()) - 1;
    }
    std::string line;
    line.append(name).append(Separator).append(value);
    if (WrapOnWrite) {
      // Must come before ReplaceWrapped, whose own continuation lines would otherwise be followed
      // by those of the old value.
      DropContinuations(static_cast<std::size_t>(i));
      ReplaceWrapped(line, static_cast<std::size_t>(i));
    } else {
      Lines[static_cast<std::size_t>(i)] = std::move(line);
    }
  } else if (i >= 0) {
    // The continuation lines go first; left behind, they would attach themselves to the header
    // above.
    if (WrapOnWrite) DropContinuations(static_cast<std::size_t>(i));
    Lines.erase(Lines.begin() + i);
  }
}

void HeaderList::DropContinuations(std::size_t i) {
  std::size_t end = i + 1;
  while (end < Lines.size() && IsContinuationLine(Lines[end])) ++end;
  Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
              Lines.begin() + static_cast<std::ptrdiff_t>(end));
}

void HeaderList::ReplaceWrapped(std::string_view text, std::size_t i) {
  std::vector<std::string> wrapped = WrapHeaderLine(text);
  // The last piece overwrites line i and the others are inserted before it. With pieces a, b, c
  // and i = 4, c goes to 4 and moves to 6 when a and b arrive. WrapHeaderLine returns at least one
  // piece, so back() is valid.
  Lines[i] = std::move(wrapped.back());
  wrapped.pop_back();
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(i),
               std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
}

std::vector<std::string> HeaderList::WrapHeaderLine(std::string_view text) const {
  const std::string wrapped = WrapText(text, kHeaderBreak, kHeaderBreakChars, WrapColumn);
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = wrapped.find("\r\n", start);
    // On the last piece `end` is npos, and substr cuts the huge length down to what is left.
    const std::string_view piece = std::string_view(wrapped).substr(start, end - start);
    lines.emplace_back(platform::TrimRight(piece));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

std::string_view HeaderFieldName(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view name = platform::TrimRight(line.substr(0, colon));
  return name.find_first_of(" \t") == std::string_view::npos ? name : std::string_view();
}

}  // namespace qf::message
