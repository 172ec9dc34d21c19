#pragma once

#include <cstddef>

namespace qf::mime {

// Base64 encoding (the standard alphabet) sixteen bytes at a time where the
// processor can (SSSE3): encodes the leading whole groups of `in` that it can
// take in such steps, writing four characters for every three bytes to
// `out`, and returns how many input bytes it took (a multiple of 3, possibly
// 0). The caller encodes the rest.
std::size_t EncodeBase64Vector(const unsigned char* in, std::size_t count, char* out);

// Base64 decoding (the standard alphabet, no padding, no foreign characters)
// sixteen characters at a time where the processor can (SSSE3): decodes the
// leading groups of four characters of `chars` (`groups` of them) up to the
// first block that holds anything else, writing three bytes a group to
// `out`, which must have room for four more bytes beyond the groups' own.
// Returns how many groups it decoded; the caller decodes the rest.
std::size_t DecodeBase64Vector(const unsigned char* chars, std::size_t groups, unsigned char* out);

// How many leading bytes of `text` (a multiple of 16) were checked sixteen at
// a time and may all stand in a base64 line (the alphabet, "=", blank, tab,
// CR); it stops before the first block that holds another byte. The caller
// checks the rest.
std::size_t Base64LineBytesPrefix(const char* text, std::size_t size);

}  // namespace qf::mime
