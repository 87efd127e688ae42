/*
 * Hashes a message in 64-byte blocks: update passes whole blocks to blocks and keeps a remainder
 * of under 64 bytes in buffer_, while hexDigest pads a copy and prints its state. For each call
 * blocks picks the x86 SHA instructions or the portable rounds in block. Both read kRound and
 * leave state_ in the same word order, so one message may be hashed partly by each.
 */
#include "util/sha256.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#define TW_SHA_INSTRUCTIONS 1
#endif

namespace tw {

namespace {

// One constant per round, in round order. The instruction path loads them four at a time, so the
// order matters to both implementations.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, as a shift by 32 is undefined; the calls here use 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Shared by every Sha256 in the process and read without a lock, so set it while no other thread
// is hashing.
bool portableOnly = false;

// The runtime is built for size, and at -Os GCC keeps the portable rounds rolled up: they run
// at about 60% of their speed at -O2, which a processor without the SHA instructions pays for
// every byte installed. Clang has no such attribute (and those builds are not for size).
#if defined(__GNUC__) && !defined(__clang__)
#define TW_ROUNDS_FOR_SPEED __attribute__((optimize("O2")))
#else
#define TW_ROUNDS_FOR_SPEED
#endif

#ifdef TW_SHA_INSTRUCTIONS
bool processorHasSha() {
  // A static local: the processor is queried on the first call and the answer kept for the
  // process.
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Read out before the second query, which overwrites c. The byte shuffles need SSSE3 and the
    // blends SSE4.1, so the SHA bit alone is not enough.
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29));
  }();
  return has;
}

#define TW_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// Four rounds: the message words m (with their constants added) into the state halves.
TW_SHA_TARGET inline __attribute__((always_inline)) void fourRounds(__m128i& abef, __m128i& cdgh, __m128i m) {
  // Each instruction does two rounds with the low two words of m and returns the new ABEF, while
  // the old ABEF becomes CDGH. The variables therefore swap roles after the first call, and the
  // second, with 0x0E bringing the upper two words down, swaps them back.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, m);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(m, 0x0E));
}

// The next four message words from the sixteen before them: a, b, c, d oldest first.
TW_SHA_TARGET inline __attribute__((always_inline)) __m128i schedule(__m128i a, __m128i b, __m128i c, __m128i d) {
  // Vector form of the w[i] sum in block: msg1 gives w[i-16] + s0, the alignr picks w[i-7] (words
  // 9 to 12 when computing 16 to 19), and msg2 adds s1.
  return _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(a, b), _mm_alignr_epi8(d, c, 4)), d);
}

// Group g covers rounds 4g to 4g + 3. The load is unaligned because kRound promises no 16-byte
// alignment.
TW_SHA_TARGET inline __attribute__((always_inline)) __m128i withRound(__m128i m, int group) {
  return _mm_add_epi32(m, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
}

// The rounds on the SHA instructions. The state goes in as ABEF and CDGH; the message words
// stay in four registers, each group of four scheduled from the four groups before it.
TW_SHA_TARGET void shaInstructionBlocks(uint32_t* state, const uint8_t* p, size_t count) {
  // Reverses the bytes within each 32-bit word, since the message words are big-endian.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // Regroups a to h from memory order into the ABEF and CDGH halves that the instructions expect.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i cdgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i abef = _mm_alignr_epi8(tmp, cdgh, 8);
  cdgh = _mm_blend_epi16(cdgh, tmp, 0xF0);
  for (; count > 0; --count, p += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    auto load = [&](int k) TW_SHA_TARGET {
      return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), byteSwap);
    };
    __m128i m0 = load(0), m1 = load(1), m2 = load(2), m3 = load(3);
    fourRounds(abef, cdgh, withRound(m0, 0));
    fourRounds(abef, cdgh, withRound(m1, 1));
    fourRounds(abef, cdgh, withRound(m2, 2));
    fourRounds(abef, cdgh, withRound(m3, 3));
    // Rounds 16 to 63. Each new group replaces the oldest one, so the arguments rotate by one
    // register per step and the steps cannot be reordered.
    for (int g = 4; g < 16; g += 4) {
      m0 = schedule(m0, m1, m2, m3);
      fourRounds(abef, cdgh, withRound(m0, g));
      m1 = schedule(m1, m2, m3, m0);
      fourRounds(abef, cdgh, withRound(m1, g + 1));
      m2 = schedule(m2, m3, m0, m1);
      fourRounds(abef, cdgh, withRound(m2, g + 2));
      m3 = schedule(m3, m0, m1, m2);
      fourRounds(abef, cdgh, withRound(m3, g + 3));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping from before the loop, so that state_ is again in the a to h order that
  // block and hexDigest read.
  tmp = _mm_shuffle_epi32(abef, 0x1B);
  cdgh = _mm_shuffle_epi32(cdgh, 0xB1);
  abef = _mm_blend_epi16(tmp, cdgh, 0xF0);
  cdgh = _mm_alignr_epi8(cdgh, tmp, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), abef);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), cdgh);
}
#endif

}  // namespace

void Sha256::usePortableRounds(bool on) { portableOnly = on; }

bool Sha256::hasShaInstructions() {
#ifdef TW_SHA_INSTRUCTIONS
  return processorHasSha();
#else
  return false;
#endif
}

void Sha256::blocks(const uint8_t* p, size_t count) {
#ifdef TW_SHA_INSTRUCTIONS
  if (!portableOnly && processorHasSha()) {
    shaInstructionBlocks(state_, p, count);
    return;
  }
#endif
  for (; count > 0; --count, p += 64) block(p);
}

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

TW_ROUNDS_FOR_SPEED void Sha256::block(const uint8_t* p) {
  uint32_t w[64];
  // Big-endian load. The casts come before the shifts because a byte promoted to int could
  // overflow when shifted by 24.
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the state it started from, which chains the blocks together.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::update(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Counts every byte given, buffered or not; the padding needs the total.
  length_ += size;
  // Tops up a partial block first. With 60 bytes buffered and 100 given, 4 complete the block, 64
  // are hashed directly and 32 stay in buffer_.
  if (buffered_ > 0) {
    size_t take = sizeof buffer_ - buffered_;
    if (take > size) take = size;
    std::memcpy(buffer_ + buffered_, p, take);
    buffered_ += take;
    p += take;
    size -= take;
    if (buffered_ < sizeof buffer_) return;
    blocks(buffer_, 1);
    buffered_ = 0;
  }
  // Whole blocks straight from the caller's bytes.
  blocks(p, size / 64);
  p += size / 64 * 64;
  size %= 64;
  std::memcpy(buffer_, p, size);
  buffered_ = size;
}

std::string Sha256::hexDigest() const {
  // Padding goes into a copy, which leaves this object ready for more updates.
  Sha256 done = *this;
  const uint64_t bits = length_ * 8;
  const uint8_t one = 0x80;
  done.update(&one, 1);
  // Zeros follow until 56 bytes are buffered, leaving 8 for the length. A 3-byte message gets 52
  // of them; one of 56 bytes gets 7 to end its block and 56 more in the next.
  const uint8_t zero = 0;
  while (done.buffered_ != 56) done.update(&zero, 1);
  uint8_t tail[8];
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
  // These 8 bytes fill the buffer to 64, so update hashes the last block and state_ is final.
  done.update(tail, 8);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint32_t word : done.state_) {
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(word >> shift) & 15];
  }
  return out;
}

std::string sha256Hex(std::string_view data) {
  Sha256 h;
  h.update(data);
  return h.hexDigest();
}

}  // namespace tw
