#include "install/install_record.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(InstallRecordTest, ReadsBackWhatItWritesAndPassesOverTheRest) {
  const std::string bytes = installRecordHeader() + "\r\n" + formatInstallRecordLine("C:\\App\\A.dll", {12, 133000000000000000}) +
                            "\r\n" + "C:\\App\\bad\t1\r\n" + "C:\\App\\neg\t-1\t2\r\n" + "\t1\t2\r\n" +
                            formatInstallRecordLine("C:\\App\\b.txt", {0, 0}) + "\n";
  const InstallRecord r = parseInstallRecord(bytes);
  EXPECT_EQ(r, (InstallRecord{{"c:\\app\\a.dll", {12, 133000000000000000}}, {"c:\\app\\b.txt", {0, 0}}}));
  EXPECT_EQ(formatInstallRecordLine("C:\\x", {1, 2}), "C:\\x\t1\t2");
  EXPECT_TRUE(parseInstallRecord("twrec 2\r\n" + formatInstallRecordLine("C:\\x", {1, 2})).empty());
  EXPECT_TRUE(parseInstallRecord("").empty());
}

}  // namespace
}  // namespace tw
