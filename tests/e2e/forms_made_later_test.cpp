// The forms the first page does not need, made later in this process on the real API: each
// takes the loaded texts when it is made, and a table loaded later still reaches it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/application.h"
#include "controls/form.h"
#include "forms/control_ids.h"
#include "forms/forms.h"
#include "forms/language_targets.h"
#include "script/language_lines.h"

namespace tw::test {
namespace {

// Every line tagged with the table's name, so a text shows which table it came from.
LanguageTable taggedTable(const std::string& tag) {
  LanguageTable t;
  for (int line = 1; line <= kLanguageLineCount; ++line) t.setText(line, tag + " " + std::to_string(line));
  return t;
}

class FormsMadeLaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool initialized = false;
    if (initialized) return;
    initialized = true;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    Application::instance().initialize(instance, "Setup");
    registerControlClasses(instance);
  }
  void SetUp() override {
    forms = std::make_unique<Forms>();
    forms->main.create();
    forms->wizard.create(Application::instance().handle());
  }

  // What each FillLanguage line of the form reads, against the table's text.
  void expectTexts(const Form& form, const LanguageTable& table, const char* what) {
    int seen = 0;
    for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
      const LanguageLineUse& use = kLanguageLinesUsed[i];
      if (!use.filledAtStart) continue;
      HWND target = languageTarget(*forms, use);
      if (!target || (target != form.handle() && GetAncestor(target, GA_ROOT) != form.handle())) continue;
      EXPECT_EQ(readWindowText(target), table.text(use.line)) << what << ": line " << use.line;
      ++seen;
    }
    EXPECT_GT(seen, 0) << what;
  }

  std::unique_ptr<Forms> forms;
};

TEST_F(FormsMadeLaterTest, AFormMadeAfterTheTableIsLoadedTakesItsTexts) {
  const LanguageTable table = taggedTable("first");
  forms->main.setLanguage(table);
  forms->main.FillLanguage();
  expectTexts(forms->wizard, table, "wizard");
  EXPECT_FALSE(forms->close.handle());
  TfClose& close = forms->made(forms->close);
  ASSERT_TRUE(close.handle());
  expectTexts(close, table, "close");
  // Made once: a second use keeps the same window.
  HWND window = close.handle();
  EXPECT_EQ(forms->made(forms->close).handle(), window);
}

TEST_F(FormsMadeLaterTest, EveryFormIsMadeInTurnWithItsTexts) {
  const LanguageTable table = taggedTable("idle");
  forms->main.setLanguage(table);
  forms->main.FillLanguage();
  int made = 0;
  while (forms->makeNextForm()) ++made;
  EXPECT_EQ(made, 5);
  EXPECT_FALSE(forms->makeNextForm());
  const struct {
    const Form* form;
    const char* name;
  } all[] = {{&forms->about, "about"},     {&forms->progress, "progress"}, {&forms->selectFolder, "select folder"},
             {&forms->close, "close"},     {&forms->exists, "exists"}};
  for (const auto& f : all) {
    ASSERT_TRUE(f.form->handle()) << f.name;
    expectTexts(*f.form, table, f.name);
  }
}

TEST_F(FormsMadeLaterTest, ATableLoadedLaterReachesTheFormsAlreadyMade) {
  // A form made before any table keeps its template's texts until the table comes.
  TfExists& exists = forms->made(forms->exists);
  const std::string before = readWindowText(exists.item(IDC_EXISTS_BTNSKIP));
  const LanguageTable table = taggedTable("second");
  EXPECT_NE(before, table.text(10));
  forms->main.setLanguage(table);
  forms->main.FillLanguage();
  expectTexts(exists, table, "exists");
  expectTexts(forms->wizard, table, "wizard");
  // Another table (the language chosen anew) reaches it too, and the forms made after it.
  const LanguageTable other = taggedTable("third");
  forms->main.setLanguage(other);
  forms->main.FillLanguage();
  expectTexts(exists, other, "exists");
  expectTexts(forms->made(forms->about), other, "about");
}

TEST_F(FormsMadeLaterTest, TheVersionSetBeforeTheAboutBoxIsMadeIsShownInIt) {
  forms->about.setVersionText("2.41.639.0");
  EXPECT_EQ(readWindowText(forms->made(forms->about).item(IDC_ABOUT_LVER)), "2.41.639.0");
  forms->about.setVersionText("Version 2.41.639.0");
  EXPECT_EQ(readWindowText(forms->about.item(IDC_ABOUT_LVER)), "Version 2.41.639.0");
}

}  // namespace
}  // namespace tw::test
