// The signature reader on any file: whatever the PE headers and the certificate table say, it
// reads only inside the file and never reports a match without a subject.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/authenticode.h"
#include "util/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-signature-" + std::to_string(getpid()) + ".exe";
  {
    tw::File f = tw::File::open(path, tw::OpenMode::Create);
    f.write(data, size);
    f.close();
  }
  tw::File f = tw::File::open(path, tw::OpenMode::Read);
  tw::SignatureCheck c = tw::checkSignature(f);
  if (c.matches && (!c.readable || c.subject.empty())) std::abort();
  if (c.readable && !c.present) std::abort();
  return 0;
}
