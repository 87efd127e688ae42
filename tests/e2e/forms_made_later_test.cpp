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
  void SetUp() override { makeForms(); }
  void makeForms() {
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
  // The wizard's pages after Welcome, then the five forms.
  EXPECT_EQ(made, kWizardPageCount - 1 + 5);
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

// The wizard's page dialogs made so far.
int pagesMade(HWND wizard) {
  int n = 0;
  for (HWND c = GetWindow(wizard, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[16] = "";
    GetClassNameA(c, name, sizeof name);
    if (std::string(name) == "#32770") ++n;
  }
  return n;
}

TEST_F(FormsMadeLaterTest, AWizardPageMadeLaterTakesWhatTheStartGaveIt) {
  // Made while the setup waits (every page in turn) or on first use (one control asked for).
  for (bool idle : {true, false}) {
    SCOPED_TRACE(idle ? "made while waiting" : "made on first use");
    makeForms();
    EXPECT_EQ(pagesMade(forms->wizard.handle()), 1);
    const LanguageTable table = taggedTable(idle ? "idle" : "use");
    forms->main.setLanguage(table);
    forms->main.FillLanguage();
    forms->wizard.setControlText(IDC_TYPE_RADTYPICAL, "From the script");
    ComponentList components;
    components.items = {{"Program", "111", ComponentState::Required}, {"Samples", "110", ComponentState::Unchecked}};
    forms->wizard.fillComponents(components);
    EXPECT_EQ(pagesMade(forms->wizard.handle()), 1);
    if (idle) {
      while (forms->wizard.makeNextPage()) {
      }
      EXPECT_EQ(pagesMade(forms->wizard.handle()), kWizardPageCount);
    }
    HWND typical = forms->wizard.control(IDC_TYPE_RADTYPICAL);
    ASSERT_TRUE(typical);
    EXPECT_EQ(readWindowText(typical), "From the script");
    EXPECT_EQ(SendMessageA(typical, BM_GETCHECK, 0, 0), BST_CHECKED);
    HWND list = forms->wizard.control(IDC_CUSTOM_LBCPS);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(forms->wizard.control(IDC_COMPLETE_RBNORESTART), BM_GETCHECK, 0, 0), BST_CHECKED);
    // On first use: Welcome and the three pages asked for, Setuptype, Customsetup and Complete.
    if (!idle) {
      EXPECT_EQ(pagesMade(forms->wizard.handle()), 4);
    }
    expectTexts(forms->wizard, table, "wizard");
    // A text set once the page is made goes straight to it.
    forms->wizard.setControlText(IDC_TYPE_RADTYPICAL, "Again");
    EXPECT_EQ(readWindowText(typical), "Again");
  }
}

TEST_F(FormsMadeLaterTest, TheVersionSetBeforeTheAboutBoxIsMadeIsShownInIt) {
  forms->about.setVersionText("2.41.639.0");
  EXPECT_EQ(readWindowText(forms->made(forms->about).item(IDC_ABOUT_LVER)), "2.41.639.0");
  forms->about.setVersionText("Version 2.41.639.0");
  EXPECT_EQ(readWindowText(forms->about.item(IDC_ABOUT_LVER)), "Version 2.41.639.0");
}

}  // namespace
}  // namespace tw::test
