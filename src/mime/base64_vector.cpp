#include "mime/base64_vector.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__SSE2__)
#include <immintrin.h>

#include <initializer_list>
#define QF_BASE64_VECTOR 1
#endif

namespace qf::mime {

#ifdef QF_BASE64_VECTOR
namespace {

// The bytes of `v` that lie in low..low+span, as a mask.
__m128i InRange(__m128i v, char low, char span) {
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(low));
  return _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(span)), offset);
}

// Twelve input bytes (of the sixteen loaded) become sixteen characters.
__attribute__((target("ssse3"))) __m128i EncodeTwelve(__m128i bytes) {
  // Each 32-bit lane gets the three bytes of one group, ordered so that the
  // four 6-bit values can be moved into their own bytes by two multiplies.
  const __m128i in = _mm_shuffle_epi8(bytes, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
  const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
  const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
  const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
  const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
  const __m128i values = _mm_or_si128(t1, t3);
  // Each value 0..63 gets the offset of its range in the alphabet: 0..25 'A',
  // 26..51 'a', 52..61 '0', 62 '+', 63 '/'.
  __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
  const __m128i below_26 = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
  range = _mm_or_si128(range, _mm_and_si128(below_26, _mm_set1_epi8(13)));
  const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                        '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
  return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
}

__attribute__((target("ssse3"))) std::size_t EncodeSsse3(const unsigned char* in, std::size_t count, char* out) {
  std::size_t i = 0;
  // Sixteen bytes are loaded for every twelve taken: stop while they all lie inside.
  for (; i + 16 <= count; i += 12, out += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), EncodeTwelve(bytes));
  }
  return i;
}

__attribute__((target("ssse3"))) std::size_t DecodeSsse3(const unsigned char* chars, std::size_t groups,
                                                          unsigned char* out) {
  std::size_t g = 0;
  for (; g + 4 <= groups; g += 4, chars += 16, out += 12) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars));
    const __m128i upper = InRange(c, 'A', 25);
    const __m128i lower = InRange(c, 'a', 25);
    const __m128i digit = InRange(c, '0', 9);
    const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
    const __m128i valid = _mm_or_si128(_mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
    if (_mm_movemask_epi8(valid) != 0xFFFF) break;  // the caller's rules take this block
    // Each character's value: its code moved by the offset of its range.
    __m128i shift = _mm_and_si128(upper, _mm_set1_epi8(-'A'));
    shift = _mm_or_si128(shift, _mm_and_si128(lower, _mm_set1_epi8(26 - 'a')));
    shift = _mm_or_si128(shift, _mm_and_si128(digit, _mm_set1_epi8(52 - '0')));
    shift = _mm_or_si128(shift, _mm_and_si128(plus, _mm_set1_epi8(62 - '+')));
    shift = _mm_or_si128(shift, _mm_and_si128(slash, _mm_set1_epi8(63 - '/')));
    const __m128i values = _mm_add_epi8(c, shift);
    // Four 6-bit values a b c d per 32-bit lane: a*64+b and c*64+d, then
    // (a*64+b)*4096 + c*64+d, whose three bytes are written high first.
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(lanes, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
  }
  return g;
}

}  // namespace

std::size_t Base64LineBytesPrefix(const char* text, std::size_t size) {
  std::size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    __m128i ok = InRange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 25);  // either case
    ok = _mm_or_si128(ok, InRange(bytes, '0', 9));
    for (const char c : {'+', '/', '=', ' ', '\t', '\r'}) ok = _mm_or_si128(ok, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)));
    if (_mm_movemask_epi8(ok) != 0xFFFF) break;
  }
  return i;
}
std::size_t DecodeBase64Vector(const unsigned char* chars, std::size_t groups, unsigned char* out) {
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  return has_ssse3 ? DecodeSsse3(chars, groups, out) : 0;
}

std::size_t EncodeBase64Vector(const unsigned char* in, std::size_t count, char* out) {
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  return has_ssse3 ? EncodeSsse3(in, count, out) : 0;
}
#else
std::size_t EncodeBase64Vector(const unsigned char*, std::size_t, char*) { return 0; }
std::size_t DecodeBase64Vector(const unsigned char*, std::size_t, unsigned char*) { return 0; }
std::size_t Base64LineBytesPrefix(const char*, std::size_t) { return 0; }
#endif

}  // namespace qf::mime
