/*
 * Holds the SHA-256 code to known digests and its two implementations of the rounds to each other.
 * Messages are hashed at once through sha256Hex and in pieces through update, and both ways must
 * give the same hex text. Which rounds run is a static setting of Sha256, shared by all tests in
 * the process, so it has to be set before hashing and put back afterwards. The fixture does this
 * around each parameterised test, while the last test switches by itself for every length.
 */
#include "util/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tw {
namespace {

enum class Rounds { Portable, Instructions };

// Every case through each set of rounds: the portable one, and the processor's SHA
// instructions where it has them.
class Sha256RoundsTest : public ::testing::TestWithParam<Rounds> {
 protected:
  void SetUp() override {
    if (GetParam() == Rounds::Instructions && !Sha256::hasShaInstructions())
      GTEST_SKIP() << "this processor has no SHA instructions: only the portable rounds are tested here";
    Sha256::usePortableRounds(GetParam() == Rounds::Portable);
  }
  void TearDown() override { Sha256::usePortableRounds(false); }
};

struct DigestCase {
  std::string message;
  const char* digest;
};

// Padding adds one byte and an eight-byte length. 55 + 9 = 64 just fills a block, while 56 bytes
// need a second one; likewise 119 + 9 = 128 fills two and 120 needs a third.
const DigestCase kCases[] = {
    // FIPS 180-4's examples: one block, two blocks (the length no longer fits the first), and
    // a million 'a'.
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    // Around the end of a block: the padding's one byte and length fit, or spill into another.
    {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
    {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
    {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
    {std::string(128, 'a'), "6836cf13bac400e9105071cd6af47084dfacad4e5e302c94bfed24e013afb73e"},
};

TEST_P(Sha256RoundsTest, KnownDigestsWholeAndInOddPieces) {
  for (const DigestCase& c : kCases) {
    EXPECT_EQ(sha256Hex(c.message), c.digest) << c.message.size() << " bytes at once";
    // Pieces that start and end anywhere in a block, several blocks at once among them.
    const size_t pieces[] = {1, 3, 7, 13, 64, 65, 127, 200};
    Sha256 h;
    size_t at = 0;
    // One pass over the eight sizes takes 480 bytes, seven blocks and a half, so the next pass
    // meets the block borders at other places. The empty message skips the loop and is digested
    // without any update.
    for (size_t i = 0; at < c.message.size(); ++i) {
      // The last piece is cut to what is left: of 55 bytes, 1 + 3 + 7 + 13 = 24 go first, then 31
      // instead of 64.
      const size_t n = std::min(pieces[i % 8], c.message.size() - at);
      h.update(c.message.data() + at, n);
      at += n;
    }
    EXPECT_EQ(h.hexDigest(), c.digest) << c.message.size() << " bytes in pieces";
  }
}

TEST_P(Sha256RoundsTest, ALookInBetweenChangesNothing) {
  std::string message;
  for (int i = 0; i < 300; ++i) message += static_cast<char>(i * 7);
  for (size_t cut : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 200u, 300u}) {
    Sha256 h;
    h.update(message.substr(0, cut));
    // hexDigest must pad a copy of the state, or leave the state as it was, because the same
    // object goes on hashing. The cuts at 0 and 300 leave one side empty.
    std::string early = h.hexDigest();
    h.update(message.substr(cut));
    EXPECT_EQ(h.hexDigest(), sha256Hex(message)) << cut;
    EXPECT_EQ(early, sha256Hex(message.substr(0, cut))) << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(BothRounds, Sha256RoundsTest, ::testing::Values(Rounds::Portable, Rounds::Instructions),
                         [](const ::testing::TestParamInfo<Rounds>& p) {
                           return std::string(p.param == Rounds::Portable ? "Portable" : "Instructions");
                         });

TEST(Sha256Test, BothRoundsAgreeOnEveryLength) {
  if (!Sha256::hasShaInstructions()) GTEST_SKIP() << "this processor has no SHA instructions to compare with";
  std::string message;
  // The shifted term keeps the bytes from repeating every 256, so a block mixed up with a later
  // one would show.
  for (int i = 0; i < 1100; ++i) message += static_cast<char>((i * 131) ^ (i >> 3));
  // Lengths run 0, 7, 14 up to 1099. As 7 and 64 share no factor, every possible fill of the last
  // block occurs.
  for (size_t n = 0; n <= message.size(); n += 7) {
    Sha256::usePortableRounds(true);
    const std::string portable = sha256Hex(message.substr(0, n));
    Sha256::usePortableRounds(false);
    EXPECT_EQ(sha256Hex(message.substr(0, n)), portable) << n;
  }
}

}  // namespace
}  // namespace tw
