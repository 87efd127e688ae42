// TfMain: the application's main form and the setup's background. Its first showing starts
// the setup (temporary folder, control files, texts, settings, background, wizard); CloseDown
// ends it. It owns the setup settings, the folders and the language table for the whole run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "controls/form.h"
#include "controls/gradient.h"
#include "install/exit_codes.h"
#include "script/language_table.h"
#include "script/setup_script.h"
#include "script/setup_settings.h"

namespace tw {

struct Forms;

class TfMain : public Form {
 public:
  explicit TfMain(Forms& forms) : forms_(forms) {}
  ~TfMain() override;
  void create();
  // The first showing: shown where FormCreate put it; the setup start follows from the loop.
  void showMain();

  void FormShow();
  void FormResize();
  void FormClick();
  bool FormCloseQuery();
  void FillLanguage();
  void CloseDown();
  // The billboard for the installation run: the title labels hidden, BillboardFile in the
  // picture at the top-left corner, painted at once.
  void showBillboard();

  const LanguageTable& language() const { return language_; }
  void setLanguage(LanguageTable language) {
    language_ = std::move(language);
    languageLoaded_ = true;
  }
  // FillLanguage's texts exist: a form made from now on takes them.
  bool languageLoaded() const { return languageLoaded_; }
  const SetupScript& script() const { return script_; }
  const SetupSettings& settings() const { return settings_; }
  // The wizard writes what the user chose into settings().Wizard.
  SetupSettings& settings() { return settings_; }

  bool DebugMode = false;
  bool PackageExtracted = false;
  bool Closing = false;
  std::string SourceFolder;
  std::string TempFolder;
  std::string BillboardFile;
  // The extraction folder this run made; CloseDown removes exactly this one.
  std::string ExtractionFolder;
  std::string Appname;
  // What the program's exit code says; a setup that ends before its run completes was cancelled.
  ExitCode Exit = ExitCode::Cancelled;
  // The background's close box and the run's Cancel ask first; an unattended run that answers
  // its questions cancels at once.
  bool ConfirmClose = true;

 protected:
  void formCreate() override;
  bool formCloseQuery() override { return FormCloseQuery(); }
  bool handleMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;
  void dpiChanged() override;

 private:
  bool setupStart();
  void applyScript();
  // The three labels' fonts at the form's DPI: the script's once it is read, else the defaults.
  void makeLabelFonts();
  void placeLabels();
  void setShowCaption(bool visible);
  void showAbout();
  void paintBackground(HDC dc, const RECT& area, POINT origin);
  // ExtractArchiveEntry on the setup archive with the scratch file of the temporary folder.
  void extractSetupEntry(const std::string& indexName, const std::string& entry, const std::string& target);

  Forms& forms_;
  LanguageTable language_;
  SetupScript script_;
  SetupSettings settings_;
  GradientColors colors_;
  bool started_ = false;
  bool scriptApplied_ = false;
  bool languageLoaded_ = false;
};

// A plain message box: empty title, OK, no icon, no owner.
void ShowMessageBox(const std::string& text);

}  // namespace tw
