#pragma once

#include <string>
#include <vector>

namespace qf::message {

// The MIME boundaries open while a body is read or written, each with the index
// of the part that owns it (-1 for the message itself). The top is the last pushed.
class MIMEBoundaryStack {
 public:
  void Push(std::string boundary, int parent_index);
  // Removes the top entry; does nothing when the stack is empty.
  void Pop();
  // The part index of the entry removed last (-1 for the message's own, and
  // before any was removed).
  int LastPopped() const { return last_popped_; }
  // How many entries were removed so far: a change tells that a multipart closed.
  std::size_t Pops() const { return pops_; }
  // The top boundary, or empty text when the stack is empty.
  const std::string& TopBoundary() const;
  // The top entry's part index, or -1 when the stack is empty.
  int TopParent() const;
  std::size_t Count() const { return entries_.size(); }
  // The boundary of entry `i`, counted from the bottom.
  const std::string& Boundary(std::size_t i) const { return entries_[i].boundary; }
  void Clear() {
    entries_.clear();
    last_popped_ = -1;
  }

 private:
  struct Entry {
    std::string boundary;
    int parent;
  };
  std::vector<Entry> entries_;  // the top is at the back
  int last_popped_ = -1;
  std::size_t pops_ = 0;
};

}  // namespace qf::message
