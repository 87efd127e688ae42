// The package's languages: which table the runtime picks, the entries twpack writes them to,
// and the tables twpack ships, each complete and keyed as the English one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "script/language_lines.h"
#include "script/language_table.h"
#include "script/setup_languages.h"
#include "util/file_io.h"

namespace tw {
namespace {

const std::vector<std::string> kEnDeFr = {"en", "de", "fr"};

// A language identifier holds the primary language in its low ten bits and the regional variant
// above them, so 0x0407 and 0x0807 both reduce to 0x07, German, and 0x0416 and 0x0816 both to
// 0x16, Portuguese. A match needs the table's code page to equal the system's as well, otherwise
// accented letters would come out as other characters.
TEST(SetupLanguages, TheUsersUiLanguageWinsWhenItsCodePageIsTheSystems) {
  struct Case {
    std::vector<std::string> codes;
    uint16_t ui;
    uint16_t acp;
    // An index into codes. 0 stands both for a match on the first table and for the fallback, and
    // it is also the answer to an empty list, where it is not a valid index into codes.
    size_t expected;
    const char* why;
  };
  const Case cases[] = {
      {kEnDeFr, 0x0407, 1252, 1, "German (Germany)"},
      {kEnDeFr, 0x0807, 1252, 1, "German (Switzerland): the primary language is enough"},
      {kEnDeFr, 0x040c, 1252, 2, "French"},
      {kEnDeFr, 0x0409, 1252, 0, "English"},
      {kEnDeFr, 0x0410, 1252, 0, "Italian, which the package lacks: the first"},
      {{"de", "en"}, 0x0411, 932, 0, "Japanese: the first, German"},
      {kEnDeFr, 0x0407, 1250, 0, "German on a system whose texts are in 1250: would show wrong"},
      {{"en", "pl"}, 0x0415, 1252, 0, "a 1250 table on a 1252 system is not chosen"},
      {{"en", "pl"}, 0x0415, 1250, 1, "on a Polish system it is"},
      {{"en", "pt-br"}, 0x0416, 1252, 1, "Brazilian Portuguese"},
      {{"en", "pt-br"}, 0x0816, 1252, 1, "Portuguese (Portugal): the same primary language"},
      {{"en", "xx", "de"}, 0x0407, 1252, 2, "an unknown code is passed over"},
      {{}, 0x0407, 1252, 0, "no list: the one table"},
  };
  for (const Case& c : cases) EXPECT_EQ(chooseLanguage(c.codes, c.ui, c.acp), c.expected) << c.why;
}

// Unlike chooseLanguage, the lookup has no fallback: a code the package lacks gives nullopt, not
// table 0, so a caller can tell the two apart. Case is ignored.
TEST(SetupLanguages, ASwitchFindsOnlyATableThePackageCarries) {
  EXPECT_EQ(findPackageLanguage(kEnDeFr, "de"), std::optional<size_t>(1));
  EXPECT_EQ(findPackageLanguage(kEnDeFr, "FR"), std::optional<size_t>(2));
  EXPECT_EQ(findPackageLanguage(kEnDeFr, "es"), std::nullopt);
  EXPECT_EQ(findPackageLanguage({}, "en"), std::nullopt);
}

// The position decides before the code does: at index 0 the code is left out of the name, here
// even "de". From index 1 on it goes in as lower case, so "PT-BR" and "pt-br" name the same entry.
TEST(SetupLanguages, TheFirstTableIsSetupLngTheOthersCarryTheirCode) {
  EXPECT_EQ(languageEntryName(0, "de"), "setup.lng");
  EXPECT_EQ(languageEntryName(1, "de"), "setup.de.lng");
  EXPECT_EQ(languageEntryName(2, "PT-BR"), "setup.pt-br.lng");
}

TEST(SetupLanguages, ThePackagesCodesComeFromTheScript) {
  struct Case {
    const char* script;
    std::vector<std::string> codes;
  };
  // SetupLanguages takes precedence over SetupLanguage, and the file after an item's "=" plays no
  // part in its code. The single key accepts a code or a shipped table's name, with or without
  // ".lng". A file that is no shipped table gives an empty list, while a script with neither key
  // gives "en".
  const Case cases[] = {
      {"[General]\r\nSetupLanguages=en, DE ,fr\r\n", {"en", "de", "fr"}},
      {"[General]\r\nSetupLanguages=de=mine.lng,en\r\nSetupLanguage=fr\r\n", {"de", "en"}},
      {"[General]\r\nSetupLanguage=de\r\n", {"de"}},
      {"[General]\r\nSetupLanguage=German\r\n", {"de"}},
      {"[General]\r\nSetupLanguage=brazilianportuguese.lng\r\n", {"pt-br"}},
      {"[General]\r\nSetupLanguage=lang\\Other.lng\r\n", {}},
      {"[General]\r\nAppname=x\r\n", {"en"}},
  };
  for (const Case& c : cases) EXPECT_EQ(packageLanguageCodes(SetupScript::parse(c.script)), c.codes) << c.script;
}

TEST(SetupLanguages, ItemsAreCodesWithAnOptionalFile) {
  // Blanks around codes and file names are trimmed, but those inside a file name stay. The empty
  // item between the two commas keeps its place with an empty code, which makes four items and
  // puts "fr" at index 3.
  std::vector<LanguageItem> items = parseLanguageItems(" en ,de = my german.lng,,fr");
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].code, "en");
  EXPECT_EQ(items[0].file, "");
  EXPECT_EQ(items[1].code, "de");
  EXPECT_EQ(items[1].file, "my german.lng");
  EXPECT_EQ(items[2].code, "");
  EXPECT_EQ(items[3].code, "fr");
}

TEST(SetupLanguages, EveryCodeIsLowerCaseAndUnique) {
  std::set<std::string> seen;
  for (size_t i = 0; i < kLanguageCount; ++i) {
    const std::string code = kLanguages[i].code;
    EXPECT_TRUE(seen.insert(code).second) << code;
    for (char c : code) EXPECT_FALSE(c >= 'A' && c <= 'Z') << code;
    // Compares addresses, not contents: the lookup has to return this very row of kLanguages.
    EXPECT_EQ(findLanguageCode(code), &kLanguages[i]);
  }
  EXPECT_EQ(findLanguageCode("DE")->primaryLanguage, 0x07);
  EXPECT_EQ(findLanguageCode("xx"), nullptr);
}

// The tables twpack ships: every line the programs use, the placeholders of the English line,
// the same line count and line ends, and per dialog no access key twice.
class ShippedTable : public ::testing::TestWithParam<const char*> {};

std::string tableBytes(const std::string& name) {
  return readWholeFile(std::string(TW_SOURCE_DIR) + "/data/languages/" + name + ".lng");
}

// Counts occurrences that do not overlap, since the search resumes behind each hit: "aa" is found
// twice in "aaaa". The token must not be empty, or the search would find the same place forever.
size_t count(const std::string& text, const std::string& token) {
  size_t n = 0;
  for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + token.size())) ++n;
  return n;
}

// The letter after the one "&" of a caption, as one case (code page 1252); 0 when none.
int accessKey(const std::string& caption) {
  size_t at = caption.find('&');
  if (at == std::string::npos || at + 1 >= caption.size()) return 0;
  // Where plain char is signed, bytes from 0x80 up are negative and would miss the accented range
  // below.
  unsigned char c = static_cast<unsigned char>(caption[at + 1]);
  if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
  // Accented capitals lie 32 below their small letters, so 0xC9 becomes 0xE9. 0xD7 is the
  // multiplication sign, which has no small form; adding 32 would turn it into the division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) c = static_cast<unsigned char>(c + 32);
  return c;
}

TEST_P(ShippedTable, IsCompleteAndKeyedAsTheEnglishOne) {
  const std::string name = GetParam();
  const std::string bytes = tableBytes(name);
  EXPECT_NE(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << name << " starts with a UTF-8 byte-order mark";
  LanguageTable table, english;
  LanguageTextReader reader(table);
  reader.feed(bytes);
  reader.finish();
  LanguageTextReader englishReader(english);
  englishReader.feed(tableBytes("English"));
  englishReader.finish();
  EXPECT_EQ(table.fileLineCount(), kLanguageLineCount) << name;
  EXPECT_EQ(count(bytes, "\r\n"), static_cast<size_t>(kLanguageLineCount)) << name << ": one CR LF per line";
  // Each CR LF contains one line feed, so equal counts leave none standing alone.
  EXPECT_EQ(count(bytes, "\n"), count(bytes, "\r\n")) << name << ": a line feed without carriage return";
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
    const int line = kLanguageLinesUsed[i].line;
    const std::string& text = table.text(line);
    EXPECT_FALSE(text.empty()) << name << " line " << line;
    for (const char* token : {"%err%", "%APPNAME%", "\r\n"}) {
      // Line 26's English text lost its placeholder; a translation may carry it.
      if (line == 26 && std::string(token) == "%err%") continue;
      EXPECT_EQ(count(text, token), count(english.text(line), token)) << name << " line " << line << ": " << token;
    }
    EXPECT_EQ(count(text, "&"), count(english.text(line), "&")) << name << " line " << line << ": access keys";
    // UTF-8 would show as two characters each: the tables are in code page 1252.
    for (size_t k = 0; k + 1 < text.size(); ++k)
      EXPECT_FALSE(text[k] == '\xC3' && (static_cast<unsigned char>(text[k + 1]) & 0xC0) == 0x80)
          << name << " line " << line << " looks like UTF-8";
  }
  // The buttons that share a window, each set with distinct keys.
  const std::vector<std::vector<int>> together = {
      {9, 10, 11, 12, 13}, {51, 52}, {53, 54, 55, 85}, {53, 54, 55, 87}, {53, 133, 134}, {53, 139}, {159, 160}};
  for (const std::vector<int>& lines : together) {
    // English keeps its texts as they stand, "< &Back" beside "&Browse..." included.
    if (name == "English" && lines == std::vector<int>{53, 54, 55, 85}) continue;
    std::set<int> keys;
    for (int line : lines) {
      int key = accessKey(table.text(line));
      // A caption without an access key gives 0. Inserting it would make two such captions look
      // like a clash.
      if (key) {
        EXPECT_TRUE(keys.insert(key).second) << name << " line " << line << " repeats an access key";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ShippedTable,
                         ::testing::Values("English", "German", "French", "Spanish", "Italian", "Dutch",
                                           "BrazilianPortuguese"));

// The names repeat the list given to ShippedTable above; a table added to one list needs adding to
// the other. The code page has to be 1252 because accessKey and the UTF-8 check both read the
// texts that way.
TEST(SetupLanguages, EveryShippedTableHasItsCode) {
  for (const char* name : {"English", "German", "French", "Spanish", "Italian", "Dutch", "BrazilianPortuguese"}) {
    const LanguageInfo* l = findShippedLanguageName(name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->codePage, 1252) << name;
    EXPECT_TRUE(fileExists(std::string(TW_SOURCE_DIR) + "/data/languages/" + l->shippedName + ".lng")) << name;
  }
}

}  // namespace
}  // namespace tw
