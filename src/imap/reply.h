#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qf::imap {

using StringList = std::vector<std::string>;
// Response words a caller wants to keep in a reply's Text ("LIST", "FETCH", ...).
using WordList = std::vector<std::string_view>;

// The six reply codes, in their fixed order.
inline constexpr std::string_view kReplyCodes[] = {"OK", "NO", "BAD", "PREAUTH", "BYE", "+"};

// The command words, in their fixed order; commands take their words from here
// and the reply parsers recognise FETCH responses by them.
inline constexpr std::string_view kCommandWords[] = {
    "CAPABILITY", "NOOP",   "LOGOUT",  "AUTHENTICATE", "LOGIN",  "SELECT", "EXAMINE",
    "CREATE",     "DELETE", "RENAME",  "SUBSCRIBE",    "UNSUBSCRIBE",      "LIST",
    "LSUB",       "STATUS", "APPEND",  "CHECK",        "CLOSE",  "EXPUNGE", "SEARCH",
    "FETCH",      "STORE",  "COPY",    "UID",          "X"};

// True when `word` is one of `words` (case-sensitive).
bool ContainsWord(const WordList& words, std::string_view word);
// True for one of the six reply codes (case-sensitive).
bool IsReplyCode(std::string_view word);
// True for a continuation request: "+" alone or "+ " and text.
bool IsContinuationRequest(std::string_view line);
// True for a command tag such as "C41": "C" and at least one decimal digit.
bool IsTagWord(std::string_view word);
// Splits at the first space and trims both halves (bytes up to 32 count as
// space); a line without a space is all first word.
std::pair<std::string_view, std::string_view> SplitFirstWord(std::string_view line);
// The word that says what a data line is: its first word, or its second when
// the first is a number ("1 FETCH ..." gives "FETCH"). Words split at single spaces.
std::string_view KeyWord(std::string_view line);

// The reply record: the result of the last command.
class ImapReply {
 public:
  std::string Code;      // one of the reply codes, or empty
  StringList Text;       // data lines without their "*", and an untagged last line's text
  StringList OtherLines; // a tagged completion's text, then the data lines nobody asked for

  void Reset();
  // "the server answered NO <its text>": what a refusal said, for messages.
  std::string AnswerText() const;
  // Builds the record from the raw lines of one reply; the last line completes
  // it. Throws ImapReplyError when a line does not have the expected form.
  void SetFormattedReply(const StringList& lines);
  // Keeps in Text only the lines whose key word is expected; empty lines go,
  // every other line moves to OtherLines. Order is kept in both lists.
  void KeepExpected(const WordList& expected);
};

}  // namespace qf::imap
