#include "util/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

struct DigestCase {
  std::string message;
  const char* digest;
};

TEST(Sha256Test, KnownDigests) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Exactly one block before the padding.
      {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
  };
  // Both sets of rounds: the portable one and, where the processor has them, the SHA instructions.
  for (bool portable : {false, true}) {
    Sha256::usePortableRounds(portable);
    for (const DigestCase& c : cases) {
      EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes, portable " << portable;
    }
  }
  Sha256::usePortableRounds(false);
}

TEST(Sha256Test, BothRoundsAgreeOnEveryLength) {
  std::string message;
  for (int i = 0; i < 1100; ++i) message += static_cast<char>((i * 131) ^ (i >> 3));
  for (size_t n = 0; n <= message.size(); n += 7) {
    Sha256::usePortableRounds(true);
    const std::string portable = sha256Hex(message.substr(0, n));
    Sha256::usePortableRounds(false);
    EXPECT_EQ(sha256Hex(message.substr(0, n)), portable) << n;
  }
}

TEST(Sha256Test, PiecesGiveTheDigestOfTheWhole) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7);
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 200u, 300u}) {
    Sha256 h;
    h.update(message.substr(0, cut));
    std::string early = h.hexDigest();  // a look in between changes nothing
    h.update(message.substr(cut));
    EXPECT_EQ(h.hexDigest(), sha256Hex(message)) << cut;
    EXPECT_EQ(early, sha256Hex(message.substr(0, cut))) << cut;
  }
}

}  // namespace
}  // namespace tw
