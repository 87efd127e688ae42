/*
 * Checks the signing options, then signs one executable by running an outside tool as a child
 * process. checkSigningOptions reports a problem as text, while signExecutable throws; the latter
 * does not repeat the checks on how options combine, so they belong before it. Signing finds the
 * tool, builds its arguments, hands over the password by pipe or file, and accepts the result only
 * when the output carries a certificate table.
 */
#include "build_signing.h"

#include <cstdlib>
#include <vector>

#include "build_error.h"
#include "child_process.h"
#include "package/pe_certificate.h"
#include "util/file_io.h"

namespace tw::twpack {

namespace {

constexpr char kTool[] = "osslsigncode";
constexpr char kToolVariable[] = "OSSLSIGNCODE";

// The tool's last lines are its reason; the rest is its progress.
std::string lastLines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string joined;
  // With 5 lines and a count of 3 this starts at index 2; with 3 or fewer it starts at 0, since
  // the unsigned subtraction would wrap.
  for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    joined += (joined.empty() ? "" : "; ") + lines[i];
  return joined;
}

// Looks for the presence of a certificate table and does not verify the signature. A file that
// cannot be opened counts as unsigned.
bool isSigned(const std::string& path) {
  File f;
  return f.tryOpen(path, OpenMode::Read) && findCertificateTable(f).has_value();
}

}  // namespace

std::string checkSigningOptions(const SigningOptions& o) {
  if (!o.pkcs12.empty() && (!o.cert.empty() || !o.key.empty()))
    return "--sign-pkcs12 holds the certificate and the key: give it alone, without --sign-cert or --sign-key";
  if (o.cert.empty() != o.key.empty()) return "--sign-cert and --sign-key go together";
  // The pair check above has passed, so a certificate here implies a key and enabled() can test
  // the certificate alone.
  if (!o.enabled() && (!o.passEnv.empty() || !o.timestamp.empty()))
    return "--sign-pass-env and --timestamp need --sign-cert with --sign-key, or --sign-pkcs12";
  for (const std::string* f : {&o.cert, &o.key, &o.pkcs12})
    if (!f->empty() && !fileExists(*f)) return *f + ": no such file";
  if (!o.passEnv.empty() && !std::getenv(o.passEnv.c_str()))
    return "--sign-pass-env names " + o.passEnv + ", which is not set";
  return {};
}

void signExecutable(const SigningOptions& o, const std::string& in, const std::string& out,
                    const std::string& named) {
  const std::string tool = findTool(kTool, kToolVariable);
  if (tool.empty())
    throw BuildError(std::string("signing needs ") + kTool + ", which is not on PATH (or set " + kToolVariable +
                     " to where it is)");
  std::vector<std::string> args = {"sign"};
  if (!o.pkcs12.empty()) {
    args.insert(args.end(), {"-pkcs12", pathForTool(tool, o.pkcs12)});
  } else {
    args.insert(args.end(), {"-certs", pathForTool(tool, o.cert), "-key", pathForTool(tool, o.key)});
  }
  // Always read from the pipe, so a key that needs a password never makes the tool wait at
  // the terminal: without a variable the password is empty.
  std::string password;
  if (!o.passEnv.empty()) {
    const char* value = std::getenv(o.passEnv.c_str());
    password = value ? value : "";
  }
  // Where the tool's input cannot be reached, the password goes through a file beside the
  // output (twpack's own staging folder), gone before this returns.
  struct PasswordFile {
    std::string path;
    // Being a destructor, this also runs when runChild or the failure check below throws.
    ~PasswordFile() {
      if (!path.empty()) deleteFile(path);
    }
  } passwordFile;
  std::string readFrom = standardInputName();
  if (!toolTakesInput(tool)) {
    passwordFile.path = out + ".pass";
    File f = File::open(passwordFile.path, OpenMode::CreateNew);
    f.write(password + "\n");
    // Closed before the child starts, so the tool finds the whole password line in the file.
    f.close();
    readFrom = pathForTool(tool, passwordFile.path);
  }
  args.insert(args.end(), {"-readpass", readFrom, "-h", "sha256"});
  if (!o.timestamp.empty()) args.insert(args.end(), {"-ts", o.timestamp});
  args.insert(args.end(), {"-in", pathForTool(tool, in), "-out", pathForTool(tool, out)});
  ChildResult r = runChild(tool, args, password + "\n");
  // An exit code of 0 is not enough: the output must also exist and hold a certificate table.
  if (r.exitCode != 0 || !isSigned(out)) {
    // Removed before throwing, so no rejected output stays behind for a later step to pick up.
    deleteFile(out);
    throw BuildError((named.empty() ? in : named) + ": signing failed (" + kTool + " exit " + std::to_string(r.exitCode) +
                     "): " + lastLines(r.output, 3));
  }
}

}  // namespace tw::twpack
