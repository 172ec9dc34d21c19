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
  // The top boundary, or empty text when the stack is empty.
  const std::string& TopBoundary() const;
  // The top entry's part index, or -1 when the stack is empty.
  int TopParent() const;
  std::size_t Count() const { return entries_.size(); }
  void Clear() { entries_.clear(); }

 private:
  struct Entry {
    std::string boundary;
    int parent;
  };
  std::vector<Entry> entries_;  // the top is at the back
};

}  // namespace qf::message
