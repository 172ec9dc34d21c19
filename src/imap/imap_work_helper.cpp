#include "imap/imap_work_helper.h"

#include "imap/imap_client.h"

namespace qf::imap {

ImapWorkHelper::ImapWorkHelper(ImapClient& client)
    : client_(client), previous_target_(client.Work().WorkTarget) {
  relay_.OnWorkBegin = [this](WorkMode mode, std::int64_t max) {
    if (client_.OnWorkBeginForPart) client_.OnWorkBeginForPart(client_, mode, max);
  };
  relay_.OnWork = [this](WorkMode mode, std::int64_t count) {
    if (client_.OnWorkForPart) client_.OnWorkForPart(client_, mode, count);
  };
  relay_.OnWorkEnd = [this](WorkMode mode) {
    if (client_.OnWorkEndForPart) client_.OnWorkEndForPart(client_, mode);
  };
  client_.Work().WorkTarget = &relay_;
}

ImapWorkHelper::~ImapWorkHelper() { client_.Work().WorkTarget = previous_target_; }

}  // namespace qf::imap
