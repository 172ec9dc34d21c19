/*
 * Maps an IMAP flag word to the member at its position in kFlagWords; an unknown word leaves
 * `flag` unchanged.
 */
#include "message/message_flags.h"

#include "platform/text.h"

namespace qf::message {

bool FlagFromWord(std::string_view word, MessageFlag& flag) {
  for (std::size_t i = 0; i < std::size(kFlagWords); ++i) {
    if (platform::EqualsNoCase(word, kFlagWords[i])) {
      flag = static_cast<MessageFlag>(i);
      return true;
    }
  }
  return false;
}

}  // namespace qf::message
