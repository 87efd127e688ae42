/*
 * Checks which components a setup script yields for a setup type, and the disk-space arithmetic
 * and texts built on that choice. The first half runs chooseComponents on small scripts parsed
 * from text and compares two parallel lists, component numbers and sizes, both as strings. The
 * second half feeds such size strings to neededSpace and chosenSpace, then tests the displayed
 * figures, the comparison with free space and the drive letter taken from a folder. Each test
 * builds its own inputs, so they can run in any order.
 */
#include "script/component_choice.h"

#include <gtest/gtest.h>

#include <limits>

#include "script/setup_settings.h"

namespace tw {
namespace {

using Strings = std::vector<std::string>;

// Four components covering the Groups and Required combinations; C5 is counted but missing.
const char kScript[] =
    "[Files]\r\nComponents=5\r\nC1=Program\r\nC2=Docs\r\nC3=Extras\r\nC4=Core\r\n"
    "[Program]\r\nSize=300000\r\nGroups=110\r\n"
    "[Docs]\r\nSize=400000\r\nGroups=101\r\n"
    "[Extras]\r\nSize=3000000\r\n"                     // no Groups: in no type, checked in Custom
    "[Core]\r\nSize=big\r\nRequired=1\r\nGroups=000\r\n";  // required but in no type

struct ChoiceCase {
  // Becomes part of the test's name, so it must be unique and hold only letters and digits.
  const char* name;
  bool customSupported;
  SetupType type;
  // Index 0 stands for C1, while components holds 1-based numbers: {false, true, true, true,
  // false} gives "2", "3", "4".
  std::vector<bool> listChosen;
  Strings components;
  Strings sizes;
};

class ChooseComponentsTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChooseComponentsTest, ChoosesFromAFreshScript) {
  const ChoiceCase& c = GetParam();
  ComponentChoice choice = chooseComponents(SetupScript::parse(kScript), 5, c.customSupported, c.type, c.listChosen);
  EXPECT_EQ(choice.SelComponents, c.components);
  EXPECT_EQ(choice.SelSizes, c.sizes);
}

// The prefix makes the suite Cases/ChooseComponentsTest, which keeps it apart from the plain TESTs
// below that share the name but not the fixture.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseComponentsTest,
    ::testing::Values(
        ChoiceCase{"Typical", true, SetupType::Typical, {}, {"1", "2"}, {"300000", "400000"}},
        ChoiceCase{"Minimal", true, SetupType::Minimal, {}, {"1"}, {"300000"}},
        // The list's states decide, not Groups; a required item counts as chosen when greyed.
        ChoiceCase{"Custom", true, SetupType::Custom, {false, true, true, true, false}, {"2", "3", "4"},
                   {"400000", "3000000", "0"}},
        ChoiceCase{"CustomNothing", true, SetupType::Custom, {false, false, false, false, false}, {}, {}},
        // A list shorter than the count: the missing items are not chosen.
        ChoiceCase{"CustomShortList", true, SetupType::Custom, {true}, {"1"}, {"300000"}},
        // Everything, whatever Groups and Required say; the missing C5 has size 0.
        ChoiceCase{"NotSupported", false, SetupType::Typical, {}, {"1", "2", "3", "4", "5"},
                   {"300000", "400000", "3000000", "0", "0"}},
        ChoiceCase{"NotSupportedIgnoresCustom", false, SetupType::Custom, {false, false, false, false, false},
                   {"1", "2", "3", "4", "5"}, {"300000", "400000", "3000000", "0", "0"}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& row) { return std::string(row.param.name); });

TEST(ChooseComponentsTest, TypicalWithNoMemberChoosesNothing) {
  // The first Groups digit is for Typical and the second for Minimal, so 011 leaves A out of
  // Typical and puts it in Minimal. The one-digit value 0 puts B in neither.
  SetupScript s = SetupScript::parse("[Files]\r\nComponents=2\r\nC1=A\r\nC2=B\r\n[A]\r\nGroups=011\r\n[B]\r\nGroups=0\r\n");
  EXPECT_TRUE(chooseComponents(s, 2, true, SetupType::Typical, {}).SelComponents.empty());
  EXPECT_EQ(chooseComponents(s, 2, true, SetupType::Minimal, {}).SelComponents, Strings{"1"});
}

TEST(ChooseComponentsTest, MissingKeysNameNoSection) {
  // A section really named like the missing key's default would be found: the defaults are
  // the names the lookups use.
  SetupScript s = SetupScript::parse(
      "[Files]\r\nComponents=1\r\n[ERROR D3]\r\nGroups=111\r\n[ERROR D4a]\r\nSize=7\r\n[ERROR D4b]\r\nSize=8\r\n"
      "[ERROR D4c]\r\nSize=9\r\n");
  // The size comes from a differently named section on each path: 7 through D4a for Typical, 8
  // through D4b for Custom, 9 through D4c when Custom is not supported.
  ComponentChoice typical = chooseComponents(s, 1, true, SetupType::Typical, {});
  EXPECT_EQ(typical.SelComponents, Strings{"1"});
  EXPECT_EQ(typical.SelSizes, Strings{"7"});
  EXPECT_EQ(chooseComponents(s, 1, true, SetupType::Custom, {true}).SelSizes, Strings{"8"});
  EXPECT_EQ(chooseComponents(s, 1, false, SetupType::Typical, {}).SelSizes, Strings{"9"});
}

TEST(ChooseComponentsTest, CountsOfZeroOrLessAndHugeCounts) {
  SetupScript s = SetupScript::parse(kScript);
  EXPECT_TRUE(chooseComponents(s, 0, false, SetupType::Typical, {}).SelComponents.empty());
  EXPECT_TRUE(chooseComponents(s, -4, false, SetupType::Typical, {}).SelComponents.empty());
  // The count is an argument independent of the script, so a huge one must stop at the cap instead
  // of building two billion entries.
  EXPECT_EQ(chooseComponents(s, 2000000000, false, SetupType::Typical, {}).SelComponents.size(),
            static_cast<size_t>(kMaxUnbackedComponents));
}

TEST(ComponentSpaceTest, NeededSpaceSumsAndHoldsToThirtyTwoBits) {
  EXPECT_EQ(neededSpace({}), 0);
  EXPECT_EQ(neededSpace({"300000", "400000"}), 700000);
  // Text that is no number adds 0 and a negative size subtracts: 12 + 0 + 0 - 2 = 10.
  EXPECT_EQ(neededSpace({"12", "x", "", "-2"}), 10);
  EXPECT_EQ(neededSpace({"2147483647", "1"}), std::numeric_limits<int32_t>::max());
  // The true sum is 10000000000. Wrapped to 32 bits it would be 1410065408, a believable positive
  // figure, so a test for a negative sum would not catch the overflow.
  EXPECT_EQ(neededSpace(Strings(5, "2000000000")), std::numeric_limits<int32_t>::max());
}

TEST(ComponentSpaceTest, ChosenSpaceCountsCheckedAndGreyedItems) {
  ChosenSpace s = chosenSpace({"300000", "400000", "3000000"}, {true, true, false});
  EXPECT_EQ(s.bytes, 700000);
  EXPECT_TRUE(s.any);
  s = chosenSpace({"300000", "400000"}, {false, false});
  EXPECT_EQ(s.bytes, 0);
  EXPECT_FALSE(s.any);
  // A chosen component of size 0 still counts as chosen.
  EXPECT_TRUE(chosenSpace({"nothing"}, {true}).any);
}

struct FigureCase {
  int64_t bytes;
  bool any;
  const char* figure;
};

// Megabytes are 1048576 bytes, rounded down: 3000000 gives 2. Below one megabyte the any flag
// decides, so a chosen component of size 0 shows "< 1 MB" and no choice shows "0 MB".
TEST(ComponentSpaceTest, NeededFigures) {
  const FigureCase cases[] = {
      {700000, true, "< 1 MB"},  {0, false, "0 MB"},        {0, true, "< 1 MB"},
      {3000000, true, "2 MB"},   {1048576, true, "1 MB"},   {1048575, true, "< 1 MB"},
      {5000000000, true, "4768 MB"},
  };
  for (const FigureCase& c : cases)
    EXPECT_EQ(neededSpaceFigure(ChosenSpace{c.bytes, c.any}), c.figure) << c.bytes << " " << c.any;
}

// The text switches at exactly 2147483648 bytes; one byte less still rounds down to 2047 MB.
// Unknown free space reads like none.
TEST(ComponentSpaceTest, FreeFigures) {
  EXPECT_EQ(freeSpaceFigure(std::nullopt), "0 MB");
  EXPECT_EQ(freeSpaceFigure(0), "0 MB");
  EXPECT_EQ(freeSpaceFigure(8388608), "8 MB");
  EXPECT_EQ(freeSpaceFigure(2147483647), "2047 MB");
  EXPECT_EQ(freeSpaceFigure(2147483648u), "> 2 GB");
  EXPECT_EQ(freeSpaceFigure(5368709120u), "> 2 GB");
}

TEST(ComponentSpaceTest, FreeSpaceCheck) {
  // Unknown free space passes the check, although its figure is "0 MB".
  EXPECT_TRUE(freeSpaceSuffices(std::nullopt, std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(freeSpaceSuffices(5368709120u, std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(freeSpaceSuffices(2147483648u, std::numeric_limits<int32_t>::max()));
  // One byte short of the largest possible need fails, while an exact fit, as in the next line, is
  // enough.
  EXPECT_FALSE(freeSpaceSuffices(2147483646u, std::numeric_limits<int32_t>::max()));
  EXPECT_TRUE(freeSpaceSuffices(3000000, 3000000));
  EXPECT_FALSE(freeSpaceSuffices(2999999, 3000000));
  EXPECT_TRUE(freeSpaceSuffices(0, 0));
}

// A lower-case letter comes back in upper case. An empty path, a network share and a digit before
// the colon have no drive.
TEST(ComponentSpaceTest, DestinationDrive) {
  EXPECT_EQ(destinationDrive("c:\\Apps"), 'C');
  EXPECT_EQ(destinationDrive("X:\\"), 'X');
  EXPECT_EQ(destinationDrive(""), std::nullopt);
  EXPECT_EQ(destinationDrive("\\\\server\\share"), std::nullopt);
  EXPECT_EQ(destinationDrive("1:\\"), std::nullopt);
}

}  // namespace
}  // namespace tw
