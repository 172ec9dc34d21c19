/*
 * Redirects a reporter's target for one scope; nested helpers must end in reverse order, as each
 * restores the target it found.
 */
#include "imap/imap_work_helper.h"

namespace qf::imap {

ImapWorkHelper::ImapWorkHelper(WorkReporter& work, WorkReporter& part_events)
    : work_(work), previous_target_(work.WorkTarget) {
  work_.WorkTarget = &part_events;
}

ImapWorkHelper::~ImapWorkHelper() { work_.WorkTarget = previous_target_; }

}  // namespace qf::imap
