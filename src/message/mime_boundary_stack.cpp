/*
 * Tracks nested multipart boundaries; popping an empty stack leaves LastPopped and Pops unchanged.
 */
#include "message/mime_boundary_stack.h"

namespace qf::message {

void MIMEBoundaryStack::Push(std::string boundary, int parent_index) {
  entries_.push_back({std::move(boundary), parent_index});
}

void MIMEBoundaryStack::Pop() {
  if (entries_.empty()) return;
  last_popped_ = entries_.back().parent;
  entries_.pop_back();
  ++pops_;
}

const std::string& MIMEBoundaryStack::TopBoundary() const {
  // Static because a reference is returned, which must outlive the call when there is no entry.
  static const std::string kNone;
  return entries_.empty() ? kNone : entries_.back().boundary;
}

int MIMEBoundaryStack::TopParent() const { return entries_.empty() ? -1 : entries_.back().parent; }

}  // namespace qf::message
