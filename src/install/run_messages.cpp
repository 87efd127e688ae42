// The run's message boxes: one table of lines, buttons, icons and default answers, and the
// one function that shows them.
#include "install/install_context.h"

#include <cstdint>

#include "install/deployment_log.h"
#include "util/text.h"

namespace tw {

namespace {

// One row of kRows. A line number other than 0 takes the text from the language table and the
// fixed pointer stays null; with 0 the fixed string must not be null, because describeRunMessage
// builds a string from it without a check.
struct MessageRow {
  RunMessageId id;
  int textLine;           // 0: fixedText
  const char* fixedText;  // %err% is replaced in it as in a language line
  int captionLine;        // 0: fixedCaption
  const char* fixedCaption;
  MessageButtons buttons;
  MessageIcon icon;
  MessageAnswer defaultAnswer;
  bool owned;
};

using B = MessageButtons;
using I = MessageIcon;
using A = MessageAnswer;

constexpr MessageRow kRows[] = {
    {RunMessageId::UninstallerMissing, 16, nullptr, 0, "", B::Ok, I::None, A::Ok, false},
    {RunMessageId::DiskFull, 19, nullptr, 0, "Error", B::Ok, I::Error, A::Ok, true},
    {RunMessageId::CorruptData, 20, nullptr, 22, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::ExtractionFailed, 21, nullptr, 23, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::IndexMissing, 24, nullptr, 25, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::ArchiveMissing, 26, nullptr, 27, nullptr, B::OkCancel, I::Error, A::Ok, true},
    {RunMessageId::NextDisk, 28, nullptr, 29, nullptr, B::OkCancel, I::Warning, A::Ok, true},
    {RunMessageId::RegistryRootUnknown, 32, nullptr, 33, nullptr, B::YesNo, I::Error, A::No, true},
    {RunMessageId::RegistryWriteError, 34, nullptr, 35, nullptr, B::YesNo, I::Error, A::No, true},
    {RunMessageId::EnvironmentModeUnknown, 38, nullptr, 39, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::RegistrationFailed, 41, nullptr, 42, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::UninstallRegistrationFailed, 44, nullptr, 45, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::AbortQuestion, 46, nullptr, 47, nullptr, B::YesNo, I::Error, A::No, true},
    {RunMessageId::KeysDoNotPair, 0,
     "The setup script's section %err% has different file entries once its folder names are filled in. "
     "Setup aborts; please obtain a corrected installation package.",
     23, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::RestartNameTaken, 0,
     "A file in use cannot be replaced at the next restart: the file %err% is in the way of its new copy. "
     "Setup aborts; remove that file or restart the computer, then restart the installation.",
     23, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::TargetNotFullPath, 0,
     "The setup script's file entry %err% does not name a full path. Setup aborts; please obtain a "
     "corrected installation package.",
     23, nullptr, B::Ok, I::Error, A::Ok, true},
    {RunMessageId::FileNotWritten, 0, "The file %err% could not be created or written. Setup aborts.", 23, nullptr,
     B::Ok, I::Error, A::Ok, true},
    {RunMessageId::UninstallLogNotCreated, 0,
     "The uninstall log %err% could not be created, so the uninstaller will not be able to remove this "
     "installation.\r\n\r\nSetup goes on installing the files.",
     45, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::IniFileNotWritten, 0,
     "The INI file %err% could not be written; it is left as it was.\r\n\r\nSetup goes on with the installation.",
     39, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::EnvironmentNotStored, 0,
     "The environment variable %err% could not be stored in the registry.\r\n\r\nSetup goes on with the "
     "installation.",
     39, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::PreviousLogNotTrusted, 0,
     "The uninstall log %err% of the installed version does not match its entry in the list of installed "
     "programs, so its lines are not carried into the new log: the uninstaller will not remove what only the "
     "earlier installation installed.\r\n\r\nSetup goes on with the installation.",
     45, nullptr, B::Ok, I::Warning, A::Ok, true},
    {RunMessageId::DowngradeQuestion, 0,
     "A later version of this program is installed (%err%).\r\n\r\nDo you want to install the earlier "
     "version over it?",
     0, "Setup", B::YesNo, I::Warning, A::No, true},
    {RunMessageId::RollbackIncomplete, 0,
     "Setup could not undo every change of the installation it stopped. These are left as they are now:\r\n%err%",
     23, nullptr, B::Ok, I::Warning, A::Ok, true},
};

const MessageRow& rowOf(RunMessageId id) {
  for (const MessageRow& row : kRows) {
    if (row.id == id) return row;
  }
  // Reached only by an id that has no row: the box then shows the first row's text and button,
  // while RunMessage::id keeps the id that was asked for.
  return kRows[0];
}

}  // namespace

// Builds the box without showing it or changing the run's state. err goes into the text and also,
// by itself, into RunMessage::err, so a view can read the value without picking it out of a
// translated sentence.
RunMessage describeRunMessage(const LanguageTable& language, RunMessageId id, std::string_view err) {
  const MessageRow& row = rowOf(id);
  RunMessage m;
  m.id = id;
  m.textLine = row.textLine;
  m.captionLine = row.captionLine;
  m.text = row.textLine ? language.message(row.textLine, err) : replaceAll(row.fixedText, "%err%", err);
  m.caption = row.captionLine ? language.text(row.captionLine) : std::string(row.fixedCaption);
  m.err = std::string(err);
  m.buttons = row.buttons;
  m.icon = row.icon;
  m.defaultAnswer = row.defaultAnswer;
  m.owned = row.owned;
  return m;
}

// Shows the box through the view, then records its text, answer and caption. What the answer means
// is left to the caller: Yes aborts in cancelCheck, but ends only the phase after a refused
// registry value.
MessageAnswer ask(InstallContext& ctx, RunMessageId id, std::string_view err) {
  RunMessage m = describeRunMessage(ctx.language, id, err);
  // AbortQuestion has the error icon too, and cancelCheck asks it only while CancelRequested is
  // set, so without the exception every cancel would count as an error. The test comes before the
  // box is shown, so a cancel made while it is open does not count.
  if (m.icon == MessageIcon::Error && id != RunMessageId::AbortQuestion && ctx.state.CancelRequested)
    ctx.errorWhileCancelling = true;
  MessageAnswer answer = ctx.view.showMessage(m);
  record(ctx, "message", m.text, answerName(answer), m.caption);
  return answer;
}

// Does nothing when the run has no deployment log. The entry is filed under ctx.phase as it stands
// at the call, so a phase has to set its name before it records.
void record(InstallContext& ctx, std::string_view action, std::string_view target, std::string_view result,
            std::string_view detail) {
  if (ctx.deployment) ctx.deployment->note(ctx.phase, action, target, result, detail);
}

const char* answerName(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Ok: return "OK";
    case MessageAnswer::Cancel: return "Cancel";
    case MessageAnswer::Yes: return "Yes";
    case MessageAnswer::No: return "No";
  }
  return "";
}

// Returns Abort only for a cancel the user confirms. Stopping is the caller's work, and
// CancelRequested then stays set, so a later check asks again.
CancelAnswer cancelCheck(InstallContext& ctx) {
  // Waiting clicks have to be handled before the flag is read, or a cancel would be noticed one
  // check late.
  ctx.view.processMessagesNow();
  ctx.view.update();
  if (!ctx.state.CancelRequested) return CancelAnswer::GoOn;
  if (ask(ctx, RunMessageId::AbortQuestion) == MessageAnswer::Yes) return CancelAnswer::Abort;
  // A No withdraws the request. Left set, it would bring the question back at the next check and
  // make later error boxes count as shown while cancelling.
  ctx.state.CancelRequested = false;
  return CancelAnswer::GoOn;
}

void advanceGauge(InstallContext& ctx, int32_t delta) {
  // The sum is formed in 64 bits because it can pass the 32-bit range: 2147483000 + 1000 is
  // 2147484000 and is cut to 2147483647. The gauge's own maximum is left to the view's clamping.
  int64_t p = int64_t{ctx.view.gaugePosition()} + delta;
  ctx.view.setGaugePosition(p > INT32_MAX ? INT32_MAX : static_cast<int32_t>(p));
}

}  // namespace tw
