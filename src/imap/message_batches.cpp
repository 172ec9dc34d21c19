// The list pass's and the export pass's shared vocabulary.
#include "imap/message_batches.h"

#include "imap/reply.h"

namespace qf::imap {

std::string NotListedReason(const ImapReply& reply) {
  return reply.Code == "OK" ? "the server's answer left it out" : reply.AnswerText();
}

std::string NoMessageReason(const ImapReply& reply) {
  return reply.Code == "OK" ? "the server sent no message text" : reply.AnswerText();
}

std::string MessageSet(const std::vector<std::uint32_t>& numbers) {
  std::string set;
  for (std::size_t i = 0; i < numbers.size();) {
    // numbers[i] to numbers[j] is one run of consecutive values: 1, 2, 3, 7 makes the run 1 to 3,
    // then 7 alone, giving "1:3,7". No numbers give an empty string, and a repeated number starts
    // a run of its own.
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!set.empty()) set += ',';
    set += std::to_string(numbers[i]);
    if (j > i) set += ':' + std::to_string(numbers[j]);
    i = j + 1;
  }
  return set;
}

}  // namespace qf::imap
