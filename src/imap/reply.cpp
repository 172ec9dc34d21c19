/*
 * Turns the raw lines of one server reply into a record of code, data lines and other lines.
 * SetFormattedReply comes first: it strips the "*" from the data lines and takes the code from the
 * last line, which may be bare, untagged or tagged. KeepExpected can then sort the data lines by
 * their key word. AnswerText words the outcome from the code and the first of the other lines.
 */
#include "imap/reply.h"

#include <algorithm>

#include "imap/errors.h"
#include "platform/convert.h"
#include "platform/text.h"

namespace qf::imap {
namespace {

[[noreturn]] void Fail(std::string_view text) { throw ImapReplyError(std::string(text)); }

[[noreturn]] void FailOn(std::string_view text, const std::string& line) {
  throw ImapReplyError(std::string(text) + ", offending line: " + line);
}

void AddDataLine(const std::string& line, StringList& text) {
  const auto [word, rest] = SplitFirstWord(line);
  // Tested before the "*", so that a lone "*" is reported as a one-word line too.
  if (rest.empty()) {
    FailOn(
        "Unexpected: Non-last response line (i.e. a data line) only contained one word, instead "
        "of a * followed by one or more words",
        line);
  }
  if (word != "*") {
    FailOn("Unexpected: Non-last response line (i.e. a data line) did not start with a *", line);
  }
  text.emplace_back(rest);
}

}  // namespace

bool ContainsWord(const WordList& words, std::string_view word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

bool IsReplyCode(std::string_view word) {
  return std::find(std::begin(kReplyCodes), std::end(kReplyCodes), word) != std::end(kReplyCodes);
}

bool IsContinuationRequest(std::string_view line) { return line == "+" || line.substr(0, 2) == "+ "; }

bool IsTagWord(std::string_view word) {
  return word.size() >= 2 && word[0] == 'C' && platform::IsPlainDigits(word.substr(1));
}

std::pair<std::string_view, std::string_view> SplitFirstWord(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {platform::Trim(line), {}};
  // Further spaces after the first are trimmed off the rest. A line that begins with a space has
  // an empty first word.
  return {platform::Trim(line.substr(0, space)), platform::Trim(line.substr(space + 1))};
}

std::string_view KeyWord(std::string_view line) {
  const std::size_t space = line.find(' ');
  const std::string_view first = line.substr(0, space);
  // A number with nothing after it is itself the key word; "23 EXISTS" gives "EXISTS".
  if (!platform::IsPlainDigits(first) || space == std::string_view::npos) return first;
  const std::string_view rest = line.substr(space + 1);
  return rest.substr(0, rest.find(' '));
}

std::string ImapReply::AnswerText() const {
  std::string text = "the server answered " + (Code.empty() ? std::string("nothing") : Code);
  // After a tagged completion the first entry is the server's own text, because KeepExpected only
  // appends behind it: "C41 NO No such mailbox" gives "the server answered NO No such mailbox".
  if (!OtherLines.empty() && !OtherLines[0].empty()) text += " " + OtherLines[0];
  return text;
}

void ImapReply::Reset() {
  Code.clear();
  Text.clear();
  OtherLines.clear();
}

void ImapReply::SetFormattedReply(const StringList& lines) {
  // Clears the old result first, so `lines` must not be this record's own Text or OtherLines. When
  // a line is rejected later, Code is still empty, but Text may hold the data lines before it.
  Reset();
  if (lines.empty()) {
    Fail("Unexpected: Logic error, SetFormattedReply called with an empty list of parameters");
  }
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].empty()) AddDataLine(lines[i], Text);
  }
  const std::string& last = lines.back();
  if (last.empty()) {
    Fail(
        "Unexpected: Response (last) line was empty instead of containing a line with a response "
        "code like OK, NO, BAD, etc");
  }
  const auto [word, rest] = SplitFirstWord(last);
  // The bare form, such as "OK done" or "+ go on". It is the one form that may lack a text: "OK"
  // alone adds an empty line to Text.
  if (IsReplyCode(word)) {
    Code = word;
    Text.emplace_back(rest);
    return;
  }
  if (word == "*") {
    if (rest.empty()) Fail("Unexpected: Response (last) line contained only a *");
    const auto [code, text] = SplitFirstWord(rest);
    if (text.empty()) Fail("Unexpected: Response (last) line contained only a * (type 2)");
    // The comparison is case-sensitive, so "* ok ready" is rejected.
    if (!IsReplyCode(code)) {
      FailOn(
          "Unexpected: Response (last) line started with a * but next word was not a valid "
          "response like OK, BAD, etc",
          last);
    }
    Code = code;
    Text.emplace_back(text);
    return;
  }
  if (!IsTagWord(word)) {
    FailOn(
        "Unexpected: Line does not start with a command reference (like C41), a *, or a valid "
        "response like OK, BAD, etc",
        last);
  }
  if (rest.empty()) {
    FailOn(
        "Unexpected: Response (last) line started with a command reference (like C41) but "
        "nothing else",
        last);
  }
  const auto [code, text] = SplitFirstWord(rest);
  if (text.empty()) {
    FailOn(
        "Unexpected: Logic error, line starts with a command reference (like C41) but nothing "
        "else, why was an exception not thrown earlier?",
        last);
  }
  if (!IsReplyCode(code)) {
    FailOn(
        "Unexpected: Line starts with a command reference (like C41) but next word was not a "
        "valid response like OK, BAD, etc",
        last);
  }
  Code = code;
  // The completion's text stays out of Text, which then holds data lines only, and is where
  // AnswerText looks for it.
  OtherLines.emplace_back(text);
}

void ImapReply::KeepExpected(const WordList& expected) {
  StringList kept;
  kept.reserve(Text.size());
  for (std::string& line : Text) {
    if (line.empty()) continue;
    // An untagged completion's text is sorted like a data line, so it usually moves to OtherLines.
    // With no expected words, every line that is not empty moves there.
    if (ContainsWord(expected, KeyWord(line))) {
      kept.push_back(std::move(line));
    } else {
      OtherLines.push_back(std::move(line));
    }
  }
  Text = std::move(kept);
}

}  // namespace qf::imap
