/*
 * Takes 35 uniform numbers for a boundary: 34 choose its characters and the last chooses where
 * "=_" overwrites two of them. They come from the seed if one is given, otherwise from the
 * installed source or, while that is empty, a per-thread generator.
 */
#include "message_file/mime_boundary_strings.h"

#include <chrono>
#include <random>

namespace qf::message_file {
namespace {

constexpr std::size_t kBoundaryLength = 34;

MIMEBoundaryStrings::RandomSource& Source() {
  static MIMEBoundaryStrings::RandomSource source;
  return source;
}

double Draw() {
  if (Source()) return Source()();
  thread_local std::mt19937_64 generator(static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return std::uniform_real_distribution<double>(0.0, 1.0)(generator);
}

char BoundaryCharacter(int v) {  // v from 1 to 62
  if (v <= 10) return static_cast<char>('0' + v - 1);
  if (v <= 36) return static_cast<char>('A' + v - 11);
  return static_cast<char>('a' + v - 37);
}

// A boundary from a source of uniform numbers in [0, 1).
template <typename D>
std::string DrawBoundary(D&& draw) {
  std::string boundary(kBoundaryLength, '0');
  // The cast truncates to 1 through 62: a draw of 0 gives 1 ('0'), one just below 1 gives 62
  // ('z').
  for (char& c : boundary) c = BoundaryCharacter(static_cast<int>(61 * draw() + 1.5));
  const auto p = static_cast<std::size_t>(32 * draw() + 1.5);  // 1 to 33
  // With p at most 33, both marks fit in the 34 characters.
  boundary[p - 1] = '=';
  boundary[p] = '_';
  return boundary;
}

}  // namespace

std::string MIMEBoundaryStrings::NewBoundary() { return DrawBoundary(Draw); }

std::string MIMEBoundaryStrings::NewBoundary(std::uint64_t seed) {
  // splitmix64, spelled out so that every build draws the same characters.
  return DrawBoundary([&seed] {
    std::uint64_t z = (seed += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    // 53 bits fit a double exactly, so nothing rounds up to 1.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  });
}

void MIMEBoundaryStrings::SetRandomSource(RandomSource source) { Source() = std::move(source); }

}  // namespace qf::message_file
