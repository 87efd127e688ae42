/*
 * Checks how script text becomes registry data: numbers, bytes, root keys and the way a type is
 * stored. Malformed number text quietly turns into 0, while binary text reports a result, the
 * bytes converted so far and the position of the bad pair. The binary converter asks a callback as
 * it goes, which lets the caller cancel.
 */
#include "script/registry_value_text.h"

#include <gtest/gtest.h>

#include "script/script_value.h"

namespace tw {
namespace {

TEST(RegistryValueTextTest, Dword) {
  // Leading blanks and tabs are skipped, but a trailing blank spoils the number. Hex after $ may
  // fill all 32 bits, so $FFFFFFFF is -1, while decimal text has to fit the signed range.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"1234", 1234},       {"$10", 16},          {"-1", -1},           {"$FFFFFFFF", -1},
      {"+7", 7},            {"  42", 42},         {"\t5", 5},           {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      // Everything else is 0.
      {"0x10", 0},          {"12ab", 0},          {"", 0},              {"42 ", 0},
      {"2147483648", 0},    {"$100000000", 0},    {"$", 0},             {"-", 0},
      {"+$10", 0},          {"1 2", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(registryDwordFromText(c.text), c.expected) << '"' << c.text << '"';
}

TEST(RegistryValueTextTest, Binary) {
  // Pairs start at every third character, whatever stands between them. 0102 reads 01, skips the
  // next 0 and is left with a single 2, so one byte comes out. With two blanks after 01, the
  // second pair starts at offset 3 and consists of a blank and a 0, hence BadPair at 3.
  const struct {
    const char* text;
    std::string bytes;
    BinaryTextResult result;
    size_t badAt;
  } cases[] = {
      {"01 02 03", std::string("\x01\x02\x03", 3), BinaryTextResult::Converted, 0},
      {"0102", std::string("\x01", 1), BinaryTextResult::Converted, 0},
      {"0A,0b", std::string("\x0A\x0B", 2), BinaryTextResult::Converted, 0},
      {"ff-80-00", std::string("\xFF\x80\x00", 3), BinaryTextResult::Converted, 0},
      {"", "", BinaryTextResult::Converted, 0},
      {"1", "", BinaryTextResult::Converted, 0},
      {"01 0", std::string("\x01", 1), BinaryTextResult::Converted, 0},  // one digit left over
      {"01 02 0", std::string("\x01\x02", 2), BinaryTextResult::Converted, 0},
      {"zz", "", BinaryTextResult::BadPair, 0},
      {"01 0g 03", std::string("\x01", 1), BinaryTextResult::BadPair, 3},
      {"01 +1", std::string("\x01", 1), BinaryTextResult::BadPair, 3},
      {"01  02", std::string("\x01", 1), BinaryTextResult::BadPair, 3},  // two separators shift the pairs
  };
  for (const auto& c : cases) {
    BinaryText b = registryBinaryFromText(c.text, [] { return true; });
    EXPECT_EQ(b.result, c.result) << '"' << c.text << '"';
    EXPECT_EQ(b.bytes, c.bytes) << '"' << c.text << '"';
    // The 0 for badAt in the Converted rows is never compared.
    if (c.result == BinaryTextResult::BadPair) {
      EXPECT_EQ(b.badPairAt, c.badAt) << '"' << c.text << '"';
    }
  }
}

TEST(RegistryValueTextTest, BinaryAsksBeforeEveryPairAndStopsOnCancel) {
  int asked = 0;
  // Three full pairs make three questions; the single 0 at the end is no pair and is not asked
  // about.
  BinaryText all = registryBinaryFromText("01 02 03 0", [&] { return ++asked > 0; });
  EXPECT_EQ(all.result, BinaryTextResult::Converted);
  EXPECT_EQ(asked, 3);
  asked = 0;
  // The callback allows the first pair and refuses the second. The byte converted before the stop
  // stays in the result.
  BinaryText stopped = registryBinaryFromText("01 02 03", [&] { return ++asked < 2; });
  EXPECT_EQ(stopped.result, BinaryTextResult::Cancelled);
  EXPECT_EQ(stopped.bytes, std::string("\x01", 1));
  asked = 0;
  BinaryText none = registryBinaryFromText("1", [&] { return ++asked > 0; });
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(none.bytes.empty());
}

TEST(RegistryValueTextTest, RootsAndTypes) {
  EXPECT_EQ(registryRootByName("HKEY_CLASSES_ROOT"), kRootClassesRoot);
  EXPECT_EQ(registryRootByName("HKEY_CURRENT_USER"), kRootCurrentUser);
  EXPECT_EQ(registryRootByName("HKEY_LOCAL_MACHINE"), kRootLocalMachine);
  // Root names are compared with exact case, and a name that is not known gives 0.
  for (const char* other : {"HKEY_USERS", "HKEY_CURRENT_CONFIG", "hkey_local_machine", "", "HKLM"})
    EXPECT_EQ(registryRootByName(other), 0) << other;
  EXPECT_EQ(registryStoreFor("reg_sz"), RegistryStore::String);
  EXPECT_EQ(registryStoreFor("reg_expand_sz"), RegistryStore::String);
  EXPECT_EQ(registryStoreFor("reg_multi_sz"), RegistryStore::String);
  EXPECT_EQ(registryStoreFor("reg_binary"), RegistryStore::Binary);
  EXPECT_EQ(registryStoreFor("reg_dword"), RegistryStore::Dword);
  // REG_SZ fails on its capitals alone: type names, too, are compared with exact case.
  for (const char* other : {"", "REG_SZ", "reg_qword", "reg_none", "sz"})
    EXPECT_EQ(registryStoreFor(other), RegistryStore::Nothing) << other;
}

}  // namespace
}  // namespace tw
