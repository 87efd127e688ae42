// Authenticode signatures through osslsigncode: the uninstaller a package carries, before it
// is packed, and the finished package. The password comes from an environment variable the
// author names and reaches the tool on its standard input, never on a command line.
#pragma once

#include <string>

namespace tw::twpack {

struct SigningOptions {
  std::string cert;       // PEM certificate (chain), with key
  std::string key;        // PEM private key
  std::string pkcs12;     // or a PKCS#12 file holding both
  std::string passEnv;    // the variable that holds the password; empty: none
  std::string timestamp;  // an RFC 3161 time-stamp server's URL; empty: none
  bool enabled() const { return !pkcs12.empty() || !cert.empty(); }
};

// Empty when the options make sense together (and the files and the variable are there),
// else what is wrong.
std::string checkSigningOptions(const SigningOptions& options);

// Signs the executable at in into out (a new file). Throws BuildError naming the file (as
// named, when in is a staged copy) and giving the tool's own words when it fails.
void signExecutable(const SigningOptions& options, const std::string& in, const std::string& out,
                    const std::string& named = {});

}  // namespace tw::twpack
