// Every form with its controls at the sizes and places its templates give, read from the
// running setup's real windows (hidden forms included).
#include <gtest/gtest.h>

#include <map>

#include "forms/control_ids.h"
#include "forms/language_targets.h"
#include "script/language_lines.h"
#include "script/language_table.h"
#include "util/text.h"
#include "setup_fixture.h"

namespace tw::test {
namespace {

// The rect can't go to a Win32 call as it stands, because right and bottom hold extents and not
// edges: the wizard image's {8, 8, 125, 250} ends at x 133 and y 258.
struct Place {
  int id;
  RECT rect;  // left, top, width, height in the form's client area
};

// Forms are told apart by markerId and not by title or window class, so a marker must be a control
// id that no other form has. The name only labels failures.
struct FormLayout {
  const char* name;
  int markerId;  // a control only this form has
  SIZE client;
  std::vector<Place> places;
};

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. A control left out of places is not checked at all; TfAbout, for one, lists only its
// OK button.
const std::vector<FormLayout>& layouts() {
  static const std::vector<FormLayout> all = {
      {"TfWizard", IDC_WIZARD_BTNNEXT, {460, 323},
       {{IDC_WIZARD_IMAGE, {8, 8, 125, 250}},
        {IDC_WIZARD_BTNBACK, {210, 292, 75, 23}},
        {IDC_WIZARD_BTNNEXT, {285, 292, 75, 23}},
        {IDC_WIZARD_BTNCANCEL, {375, 292, 75, 23}}}},
      {"TfClose", IDC_CLOSE_BTNYES, {367, 139},
       {{IDC_CLOSE_IMAGE1, {8, 8, 32, 32}},
        {IDC_CLOSE_LABEL1, {48, 8, 312, 95}},
        {IDC_CLOSE_BTNYES, {104, 108, 75, 23}},
        {IDC_CLOSE_BTNNO, {188, 108, 75, 23}}}},
      {"TfExists", IDC_EXISTS_BTNSKIPALL, {488, 127},
       {{IDC_EXISTS_BTNOVERWRITE, {8, 94, 90, 23}},
        {IDC_EXISTS_BTNSKIP, {104, 94, 90, 23}},
        {IDC_EXISTS_BTNOVERWRITEALL, {200, 94, 90, 23}},
        {IDC_EXISTS_BTNSKIPALL, {296, 94, 90, 23}},
        {IDC_EXISTS_BTNCANCEL, {392, 94, 90, 23}}}},
      {"TfAbout", IDC_ABOUT_LVER, {264, 156}, {{IDC_ABOUT_BTNOK, {94, 120, 75, 23}}}},
      {"TfSelectFolder", IDC_SELDIR_LBDIR, {282, 297},
       {{IDC_SELDIR_LABEL1, {7, 9, 260, 13}},
        {IDC_SELDIR_EDIR, {15, 24, 250, 21}},
        {IDC_SELDIR_LABEL2, {7, 54, 260, 13}},
        {IDC_SELDIR_LBDIR, {15, 71, 250, 181}},
        {IDC_SELDIR_BTNOK, {62, 261, 75, 23}},
        {IDC_SELDIR_BTNCANCEL, {144, 261, 75, 23}}}},
      {"TfProgress", IDC_PROGRESS_BTNCNC, {392, 118},
       {{IDC_PROGRESS_LBLSTAT, {15, 8, 360, 14}},
        {IDC_PROGRESS_LBLDET, {15, 26, 360, 14}},
        {IDC_PROGRESS_PRG, {15, 46, 360, 26}},
        {IDC_PROGRESS_BTNCNC, {150, 82, 80, 23}},
        {IDC_PROGRESS_PANEL1, {376, 0, 16, 118}}}},
  };
  return all;
}

// The client rectangle of a control relative to its top-level form.
RECT placeInForm(HWND form, HWND control) {
  // windowRect gives screen coordinates. With a null source window and a count of 2,
  // MapWindowPoints takes the RECT as two corner points and moves both from the screen to the
  // form's client area, so the result doesn't depend on where the form stands.
  RECT r = windowRect(control);
  MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class LayoutTest : public SetupFixture {};

TEST_F(LayoutTest, EveryFormAndControlHasItsSizeAndPlace) {
  PackageSpec spec;
  spec.script = script({"[General]", "Appname=X"});
  auto p = start(buildAppendedPackage(pkg, spec));
  ASSERT_TRUE(waitWizard(*p));
  // Each form is looked up once below, without a retry, so all of them have to exist before the
  // loop starts.
  ASSERT_TRUE(waitForms(*p));
  for (const FormLayout& f : layouts()) {
    HWND form = nullptr;
    // The search doesn't stop at a match, so the last window with the marker wins; as one form
    // alone has it, the order of the windows doesn't matter.
    for (HWND w : topLevelWindows(p->pid(), false)) {
      if (findControl(w, f.markerId)) form = w;
    }
    ASSERT_TRUE(form) << f.name;
    RECT client;
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height to
    // compare.
    GetClientRect(form, &client);
    EXPECT_EQ(client.right, f.client.cx) << f.name;
    EXPECT_EQ(client.bottom, f.client.cy) << f.name;
    for (const Place& place : f.places) {
      HWND c = findControl(form, place.id);
      ASSERT_TRUE(c) << f.name << " " << place.id;
      RECT r = placeInForm(form, c);
      // Here r has real edges while place.rect has extents. The wizard's Next button comes back as
      // 285, 292, 360, 315, and 360 - 285 gives the 75 of the table.
      EXPECT_EQ(r.left, place.rect.left) << f.name << " " << place.id;
      EXPECT_EQ(r.top, place.rect.top) << f.name << " " << place.id;
      EXPECT_EQ(r.right - r.left, place.rect.right) << f.name << " " << place.id;
      EXPECT_EQ(r.bottom - r.top, place.rect.bottom) << f.name << " " << place.id;
    }
  }
  p->kill();
}

// Pages have no ids in this test: each is reached as the parent of a control known to lie on it,
// which holds only while these controls are direct children of their page.
TEST_F(LayoutTest, TheWizardHasTenPagesOfTheNotebooksSizeAndShowsWelcomeFirst) {
  PackageSpec spec;
  spec.script = script({"[General]", "Appname=X"});
  auto p = start(buildAppendedPackage(pkg, spec));
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(waitForms(*p));
  // One control of each page, in page order.
  const int pageControls[] = {IDC_WELCOME_LABEL2, IDC_LICENSE_MLIC,    IDC_README_MREADME, IDC_USERINFO_EDTN,
                              IDC_DEST_EDTDEST,   IDC_TYPE_RADCUSTOM,  IDC_CUSTOM_LBCPS,   IDC_SM_CMBSMG,
                              IDC_SUMMARY_MSUM,   IDC_COMPLETE_CHPROGRAM};
  int shown = 0;
  for (int id : pageControls) {
    // A control that isn't found leads to a null parent as well, so the assertion below reports a
    // missing control and a missing page alike.
    HWND page = GetParent(findControl(wizard, id));
    ASSERT_TRUE(page) << id;
    EXPECT_EQ(GetParent(page), wizard);
    // The page fills the wizard to its right edge, 139 + 321 = 460, and ends at 275, above the
    // buttons at 292. If the wizard's client size changes in layouts(), these numbers have to
    // follow.
    RECT r = placeInForm(wizard, page);
    EXPECT_EQ(r.left, 139);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right - r.left, 321);
    EXPECT_EQ(r.bottom - r.top, 275);
    if (isVisible(page)) ++shown;
  }
  // The count and the next check belong together: one page is visible, and it is the welcome page.
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(isVisible(GetParent(findControl(wizard, IDC_WELCOME_LABEL2))));
  // The check list of the components page: 157 x 97.
  RECT list = rectInParent(findControl(wizard, IDC_CUSTOM_LBCPS));
  EXPECT_EQ(list.right - list.left, 157);
  EXPECT_EQ(list.bottom - list.top, 97);
  // The Complete page's panels start hidden.
  for (int id : {IDC_COMPLETE_PANRESTART, IDC_COMPLETE_PANPROGRAM, IDC_COMPLETE_PANREADME})
    EXPECT_FALSE(GetWindowLongA(findControl(wizard, id), GWL_STYLE) & WS_VISIBLE) << id;
  p->kill();
}

// Walks kLanguageLinesUsed, finds the window each entry names and compares its text with the same
// line of the English table. Only entries marked filledAtStart are compared.
TEST_F(LayoutTest, EveryLineFillLanguageWritesIsInItsControl) {
  PackageSpec spec;
  spec.script = script({"[General]", "Appname=Acme Tool"});
  auto p = start(buildAppendedPackage(pkg, spec));
  ASSERT_TRUE(waitWizard(*p));
  ASSERT_TRUE(waitForms(*p));
  // The keys have to be spelled like the form field of kLanguageLinesUsed, since use.form is
  // looked up among them.
  const std::map<std::string, int> markers = {{"TfAbout", IDC_ABOUT_LVER},          {"TfClose", IDC_CLOSE_BTNYES},
                                              {"TfExists", IDC_EXISTS_BTNSKIPALL},  {"TfProgress", IDC_PROGRESS_BTNCNC},
                                              {"TfSelectFolder", IDC_SELDIR_LBDIR}, {"TfWizard", IDC_WIZARD_BTNNEXT}};
  std::map<std::string, HWND> forms;
  for (const auto& [name, marker] : markers) {
    for (HWND w : topLevelWindows(p->pid(), false)) {
      if (findControl(w, marker)) forms[name] = w;
    }
    // Indexing adds a null entry for a form that wasn't found, so the assertion fails with its
    // name.
    ASSERT_TRUE(forms[name]) << name;
  }
  // The texts as the setup loaded them from the package's language table.
  writeFile(work / "setup.lng", englishLanguage());
  LanguageTable table;
  ASSERT_EQ(LoadLanguageTable(work / "setup.lng", table), 0);
  for (size_t i = 0; i < kLanguageLinesUsedCount; ++i) {
    const LanguageLineUse& use = kLanguageLinesUsed[i];
    if (!use.filledAtStart) continue;
    // Checked with count before any indexing, which would quietly add a null window for a form
    // name that markers lacks.
    ASSERT_TRUE(forms.count(use.form)) << use.line;
    HWND target = forms[use.form];
    // An empty control name means the form itself: target stays the form's window and its title is
    // compared. Otherwise target is cleared first, so that a name without an entry in
    // kNamedControls ends in the assertion below and not in a comparison with the title.
    if (*use.control) {
      target = nullptr;
      for (size_t k = 0; k < kNamedControlCount; ++k) {
        const NamedControl& c = kNamedControls[k];
        // Form, page and control must all agree, because control names repeat: both the about box
        // and the folder form have a LABEL1. The strings are built so that contents are compared
        // and not pointers.
        if (std::string(c.form) == use.form && std::string(c.page) == use.page && std::string(c.control) == use.control)
          target = findControl(forms[use.form], c.id);
      }
    }
    ASSERT_TRUE(target) << "line " << use.line << " " << use.form << " " << use.page << " " << use.control;
    // The wizard's first showing put the application name into six of them.
    EXPECT_EQ(windowText(target), replaceAll(table.text(use.line), "%APPNAME%", "Acme Tool")) << "line " << use.line;
  }
  p->kill();
}

// Covers the three starting states: Base has Required=1 and is greyed although its Groups are 000,
// Docs with Groups=110 starts unchecked, and Extras, which has no section of its own, starts
// checked.
TEST_F(LayoutTest, TheComponentListIsFilledWithEachComponentsStartingState) {
  PackageSpec spec;
  spec.script = script({"[Files]", "Components=3", "C1=Base", "C2=Docs", "C3=Extras", "[Base]", "Required=1",
                        "Groups=000", "[Docs]", "Groups=110"});
  auto p = start(buildAppendedPackage(pkg, spec));
  HWND wizard = waitWizard(*p);
  ASSERT_TRUE(wizard);
  ASSERT_TRUE(waitForms(*p));
  HWND list = findControl(wizard, IDC_CUSTOM_LBCPS);
  DWORD_PTR count = 0;
  // The timeout keeps a hung setup from blocking the test run; the call then returns 0 and the
  // assertion fails.
  ASSERT_TRUE(SendMessageTimeoutA(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count));
  ASSERT_EQ(count, 3u);
  const struct {
    const char* name;
    LRESULT state;  // 0 unchecked, 1 checked, 2 greyed (required)
  } expected[] = {{"Base", 2}, {"Docs", 0}, {"Extras", 1}};
  for (int i = 0; i < 3; ++i) {
    // Item texts cross the process boundary as wide characters.
    wchar_t wide[64] = {};
    char text[64] = {};
    DWORD_PTR state = 0;
    // LB_GETTEXT takes no buffer length, so wide must be large enough for the longest name used
    // here. Both buffers start zeroed, and a failed call therefore shows up as an empty text in
    // the comparison.
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 5000, nullptr);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    // The list keeps each item's check state as its item data, so it can be read without looking
    // at pixels.
    SendMessageTimeoutA(list, LB_GETITEMDATA, i, 0, SMTO_ABORTIFHUNG, 5000, &state);
    EXPECT_STREQ(text, expected[i].name);
    EXPECT_EQ(static_cast<LRESULT>(state), expected[i].state) << expected[i].name;
  }
  p->kill();
}

}  // namespace
}  // namespace tw::test
