#include "build_options.h"

#include "build_solid_archive.h"
#include "util/text.h"

namespace tw::twpack {

namespace {

bool readCount(const std::string& text, int low, int high, int& out) {
  std::optional<uint64_t> v = parseUInt64(text);
  if (!v || *v < static_cast<uint64_t>(low) || *v > static_cast<uint64_t>(high)) return false;
  out = static_cast<int>(*v);
  return true;
}

}  // namespace

std::optional<BuildOptions> parseBuildOptions(const std::vector<std::string>& args, std::string& error) {
  BuildOptions o;
  const std::string* level = nullptr;  // read once the codec is known
  auto valueOf = [&](size_t& i, const char* flag) -> const std::string* {
    if (i + 1 >= args.size()) {
      error = std::string(flag) + " needs a value";
      return nullptr;
    }
    return &args[++i];
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const std::string* v = nullptr;
    if (a == "-o" || a == "--output") {
      if (!(v = valueOf(i, "-o"))) return std::nullopt;
      o.output = *v;
    } else if (a == "--stub") {
      if (!(v = valueOf(i, "--stub"))) return std::nullopt;
      o.stub = *v;
    } else if (a == "--uninstaller") {
      if (!(v = valueOf(i, "--uninstaller"))) return std::nullopt;
      o.uninstaller = *v;
    } else if (a == "--level") {
      if (!(v = valueOf(i, "--level"))) return std::nullopt;
      level = v;
    } else if (a == "--codec") {
      if (!(v = valueOf(i, "--codec"))) return std::nullopt;
      if (*v == "lzma2") {
        o.codec = Codec::Lzma2;
      } else if (*v == "deflate") {
        o.codec = Codec::Deflate;
      } else {
        error = "--codec takes lzma2 or deflate, not '" + *v + "'";
        return std::nullopt;
      }
    } else if (a == "--jobs" || a == "-j") {
      if (!(v = valueOf(i, "--jobs"))) return std::nullopt;
      int jobs = 0;
      if (!readCount(*v, 1, 1024, jobs)) {
        error = "--jobs takes 1 to 1024, not '" + *v + "'";
        return std::nullopt;
      }
      o.jobs = static_cast<unsigned>(jobs);
    } else if (a == "--sign-cert" || a == "--sign-key" || a == "--sign-pkcs12" || a == "--sign-pass-env" ||
               a == "--timestamp") {
      if (!(v = valueOf(i, a.c_str()))) return std::nullopt;
      std::string& field = a == "--sign-cert"     ? o.signing.cert
                           : a == "--sign-key"    ? o.signing.key
                           : a == "--sign-pkcs12" ? o.signing.pkcs12
                           : a == "--timestamp"   ? o.signing.timestamp
                                                  : o.signing.passEnv;
      field = *v;
    } else if (a == "--sign-pass" || a == "--password" || a == "--sign-password") {
      error = a + ": a password is never taken on the command line; put it in an environment variable and "
              "name that with --sign-pass-env";
      return std::nullopt;
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option '" + a + "'";
      return std::nullopt;
    } else if (o.script.empty()) {
      o.script = a;
    } else {
      error = "more than one script given ('" + o.script + "', '" + a + "')";
      return std::nullopt;
    }
  }
  if (level) {
    const bool solid = o.codec == Codec::Lzma2;
    const int low = solid ? kMinSolidLevel : kMinLevel, high = solid ? kMaxSolidLevel : kMaxLevel;
    if (!readCount(*level, low, high, o.level)) {
      error = "--level takes " + std::to_string(low) + " to " + std::to_string(high) +
              (solid ? " with --codec lzma2" : "") + ", not '" + *level + "'";
      return std::nullopt;
    }
  }
  if (o.script.empty()) {
    error = "no setup script given";
    return std::nullopt;
  }
  error = checkSigningOptions(o.signing);
  if (!error.empty()) return std::nullopt;
  return o;
}

int dataLevel(const BuildOptions& o) {
  if (o.level >= 0) return o.level;
  return o.codec == Codec::Lzma2 ? kDefaultSolidLevel : kDefaultLevel;
}

std::optional<uint64_t> parseDiskSize(std::string_view text) {
  if (equalsIgnoreCase(text, "1.44M")) return 1457664;
  uint64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) {
    unit = 1024;
    text.remove_suffix(1);
  } else if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) {
    unit = 1048576;
    text.remove_suffix(1);
  }
  std::string_view whole = text, fraction;
  size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (unit == 1) return std::nullopt;  // a fraction of a byte means nothing
    whole = text.substr(0, dot);
    fraction = text.substr(dot + 1);
    if (fraction.empty() || fraction.size() > 6) return std::nullopt;
  }
  std::optional<uint64_t> w = parseUInt64(whole);
  if (!w || *w > (uint64_t(1) << 40)) return std::nullopt;
  uint64_t bytes = *w * unit;
  if (!fraction.empty()) {
    std::optional<uint64_t> f = parseUInt64(fraction);
    if (!f) return std::nullopt;
    uint64_t scale = 1;
    for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
    bytes += *f * unit / scale;
  }
  if (bytes == 0) return std::nullopt;
  return bytes;
}

}  // namespace tw::twpack
