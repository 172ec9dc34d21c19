#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qf::message_file {

// New MIME boundaries: 34 characters from 0-9, A-Z and a-z with "=_" inside,
// which can appear in no quoted-printable or base64 line.
class MIMEBoundaryStrings {
 public:
  // A uniform number in [0, 1).
  using RandomSource = std::function<double()>;

  static std::string NewBoundary();
  // A boundary drawn from `seed` alone: the same seed gives the same boundary,
  // so that a message written twice is written the same.
  static std::string NewBoundary(std::uint64_t seed);
  // Replaces the clock-seeded generator (tests make boundaries repeatable); an
  // empty source brings the generator back.
  static void SetRandomSource(RandomSource source);
};

}  // namespace qf::message_file
