#pragma once

#include <string>
#include <string_view>

#include "platform/error.h"

namespace qf::imap {

// Errors of the modified UTF-7 coder.
class SilentError : public platform::Error {
 public:
  using Error::Error;
};
class MUTF7Error : public SilentError {
 public:
  using SilentError::SilentError;
};
class MUTF7DecodeError : public MUTF7Error {
 public:
  using MUTF7Error::MUTF7Error;
};

// The modified UTF-7 of IMAP mailbox names (RFC 3501 section 5.1.3), between
// UTF-8 text and the wire form.
class MUTF7 {
 public:
  // The wire form of UTF-8 text: printable ASCII stands for itself ("&" as
  // "&-"), every other character goes as UTF-16 in modified base64 between "&"
  // and "-". A byte that is not part of valid UTF-8 counts as the Latin-1
  // character of the same value. Never fails.
  std::string Encode(std::string_view text) const;
  // UTF-8 text from the wire form. Throws MUTF7DecodeError on bytes outside
  // printable ASCII, on base64 that does not make whole UTF-16 units, on
  // printable ASCII hidden in base64, on unpaired surrogates and on a run
  // without its closing "-".
  std::string Decode(std::string_view wire) const;
};

// The coder's conversions, but never failing: on an error the input comes back unchanged.
std::string EncodeMailboxName(std::string_view name);
std::string DecodeMailboxName(std::string_view name);

}  // namespace qf::imap
