/*
 * Changes a secret's text without freeing unwiped memory: old bytes are overwritten before the
 * string can reallocate.
 */
#include "platform/secret.h"

namespace qf::platform {

Secret& Secret::Append(std::string_view more) {
  if (text_.size() + more.size() > text_.capacity()) {
    std::string grown;
    // Twice the need, so that repeated appends seldom copy.
    grown.reserve(2 * (text_.size() + more.size()));
    grown.append(text_);
    WipeSecret(text_);
    text_ = std::move(grown);
  }
  text_.append(more);
  return *this;
}

void Secret::Assign(std::string_view text) {
  WipeSecret(text_);
  text_.assign(text);
}

}  // namespace qf::platform
