#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "platform/secret_wipe.h"

namespace qf::platform {

// Text that must not outlive its use: a password, a token, or a command line
// or SASL message that carries one. Whatever memory it lets go of is
// overwritten first: when it goes, when it is given a new value, when it is
// cleared, and when it is moved from (a short text lives inside the string
// object itself, so a move would leave a copy behind).
class Secret {
 public:
  Secret() = default;
  // Takes the string's text over and wipes what the string kept of it.
  explicit Secret(std::string&& text) : text_(std::move(text)) { WipeSecret(text); }
  // A copy: the caller's text stays where it is, and is the caller's to wipe.
  explicit Secret(std::string_view text) : text_(text) {}
  explicit Secret(const char* text) : text_(text) {}
  Secret(const Secret& other) : text_(other.text_) {}
  Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { WipeSecret(other.text_); }
  Secret& operator=(const Secret& other) {
    if (this != &other) Assign(other.text_);
    return *this;
  }
  Secret& operator=(Secret&& other) noexcept {
    if (this != &other) {
      WipeSecret(text_);
      text_ = std::move(other.text_);
      WipeSecret(other.text_);
    }
    return *this;
  }
  ~Secret() { WipeSecret(text_); }

  const std::string& Text() const { return text_; }
  // The text, to be read where it is used (written to the server, encoded);
  // a copy made from it is no longer wiped.
  std::string_view View() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  void clear() { WipeSecret(text_); }
  // Appends, growing into a buffer of its own first so that no shorter copy
  // is left in memory that was let go of.
  Secret& Append(std::string_view more);

 private:
  void Assign(std::string_view text);

  std::string text_;
};

}  // namespace qf::platform
