#pragma once

#include <cstdint>
#include <string_view>

namespace qf::message {

// The IMAP system flags of a message; member n is bit n of MessageFlags.
enum MessageFlag : std::uint8_t { flAnswered, flFlagged, flDeleted, flDraft, flSeen, flRecent };

// A set of message flags.
using MessageFlags = std::uint8_t;

inline constexpr MessageFlags FlagBit(MessageFlag flag) {
  return static_cast<MessageFlags>(1u << flag);
}

// The flag words, in member order.
inline constexpr std::string_view kFlagWords[] = {"\\Answered", "\\Flagged", "\\Deleted",
                                                  "\\Draft",    "\\Seen",    "\\Recent"};

// The flag a word names, compared ignoring case; false for any other word.
bool FlagFromWord(std::string_view word, MessageFlag& flag);

}  // namespace qf::message
