#include "package/authenticode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "package/archive_format.h"
#include "package/pe_certificate.h"
#include "util/sha256.h"

namespace tw {

namespace {

constexpr uint64_t kMaxTable = 16u << 20;  // far beyond any real signature
constexpr size_t kWinCertificateHeader = 8;
constexpr uint16_t kPkcsSignedData = 2;
constexpr size_t kHashBlock = 1 << 20;

// SEQUENCE { SEQUENCE { OID sha-256, NULL }, OCTET STRING (32) }: the digest's DigestInfo.
const unsigned char kSha256DigestInfo[] = {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                           0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};

// One DER element: tag, content, and the whole element with its header.
struct Element {
  unsigned char tag = 0;
  std::string_view content;
  std::string_view whole;
};

// Takes the next element off in. Single-byte tags, definite lengths up to four bytes.
std::optional<Element> next(std::string_view& in) {
  if (in.size() < 2) return std::nullopt;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t header = 2, length = p[1];
  if (length & 0x80) {
    size_t bytes = length & 0x7F;
    if (bytes == 0 || bytes > 4 || in.size() < 2 + bytes) return std::nullopt;
    length = 0;
    for (size_t i = 0; i < bytes; ++i) length = (length << 8) | p[2 + i];
    header += bytes;
  }
  if (in.size() - header < length) return std::nullopt;
  Element e{p[0], in.substr(header, length), in.substr(0, header + length)};
  in.remove_prefix(header + length);
  return e;
}

std::optional<Element> expect(std::string_view& in, unsigned char tag) {
  std::optional<Element> e = next(in);
  if (!e || e->tag != tag) return std::nullopt;
  return e;
}

std::string oidText(std::string_view oid) {
  static const struct {
    const char* der;
    size_t size;
    const char* name;
  } kNames[] = {{"\x55\x04\x03", 3, "CN"}, {"\x55\x04\x06", 3, "C"},  {"\x55\x04\x07", 3, "L"},
                {"\x55\x04\x08", 3, "ST"}, {"\x55\x04\x0A", 3, "O"},  {"\x55\x04\x0B", 3, "OU"},
                {"\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 9, "emailAddress"}};
  for (const auto& n : kNames)
    if (oid == std::string_view(n.der, n.size)) return n.name;
  std::string text;
  uint64_t value = 0;
  for (size_t i = 0; i < oid.size(); ++i) {
    value = (value << 7) | (static_cast<unsigned char>(oid[i]) & 0x7F);
    if (static_cast<unsigned char>(oid[i]) & 0x80) continue;
    if (text.empty())
      text = std::to_string(value < 80 ? value / 40 : 2) + "." + std::to_string(value < 80 ? value % 40 : value - 80);
    else
      text += "." + std::to_string(value);
    value = 0;
  }
  return text;
}

// "/CN=Hello/O=Example": each attribute of the Name in order, bytes outside printable ASCII
// written \xHH.
std::optional<std::string> nameText(std::string_view name) {
  std::string text;
  while (!name.empty()) {
    std::optional<Element> set = expect(name, 0x31);
    if (!set) return std::nullopt;
    std::string_view attributes = set->content;
    while (!attributes.empty()) {
      std::optional<Element> pair = expect(attributes, 0x30);
      if (!pair) return std::nullopt;
      std::string_view fields = pair->content;
      std::optional<Element> oid = expect(fields, 0x06);
      std::optional<Element> value = next(fields);
      if (!oid || !value) return std::nullopt;
      text += "/" + oidText(oid->content) + "=";
      for (char c : value->content) {
        unsigned char u = static_cast<unsigned char>(c);
        if (value->tag == 0x1E && u == 0) continue;  // BMPString: the high bytes of ASCII
        if (u >= 0x20 && u < 0x7F) {
          text += c;
        } else {
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", u);
          text += hex;
        }
      }
    }
  }
  return text;
}

struct Certificate {
  std::string_view serial, issuer, subject;
};

std::optional<Certificate> readCertificate(std::string_view whole) {
  std::optional<Element> cert = expect(whole, 0x30);
  if (!cert) return std::nullopt;
  std::string_view body = cert->content;
  std::optional<Element> tbs = expect(body, 0x30);
  if (!tbs) return std::nullopt;
  std::string_view f = tbs->content;
  std::optional<Element> first = next(f);
  if (first && first->tag == 0xA0) first = next(f);  // the version
  std::optional<Element> algorithm = expect(f, 0x30), issuer = expect(f, 0x30), validity = expect(f, 0x30),
                         subject = expect(f, 0x30);
  if (!first || first->tag != 0x02 || !algorithm || !issuer || !validity || !subject) return std::nullopt;
  return Certificate{first->content, issuer->content, subject->content};
}

// The subject of the certificate the (first) signer names by issuer and serial number.
std::optional<std::string> signerSubject(std::string_view pkcs7) {
  std::optional<Element> info = expect(pkcs7, 0x30);
  if (!info) return std::nullopt;
  std::string_view c = info->content;
  std::optional<Element> type = expect(c, 0x06), wrapped = expect(c, 0xA0);
  if (!type || !wrapped) return std::nullopt;
  std::string_view w = wrapped->content;
  std::optional<Element> signedData = expect(w, 0x30);
  if (!signedData) return std::nullopt;
  std::string_view s = signedData->content;
  std::optional<Element> version = expect(s, 0x02), algorithms = expect(s, 0x31), content = expect(s, 0x30);
  if (!version || !algorithms || !content) return std::nullopt;
  std::vector<Certificate> certificates;
  std::optional<Element> e = next(s);
  if (e && e->tag == 0xA0) {
    std::string_view list = e->content;
    while (!list.empty()) {
      std::optional<Element> one = next(list);
      if (!one) return std::nullopt;
      if (std::optional<Certificate> cert = readCertificate(one->whole)) certificates.push_back(*cert);
    }
    e = next(s);
  }
  if (e && e->tag == 0xA1) e = next(s);  // revocation lists
  if (!e || e->tag != 0x31) return std::nullopt;
  std::string_view signers = e->content;
  std::optional<Element> signer = expect(signers, 0x30);
  if (!signer) return std::nullopt;
  std::string_view si = signer->content;
  std::optional<Element> signerVersion = expect(si, 0x02), id = expect(si, 0x30);
  if (!signerVersion || !id) return std::nullopt;
  std::string_view ids = id->content;
  std::optional<Element> issuer = expect(ids, 0x30), serial = expect(ids, 0x02);
  if (!issuer || !serial) return std::nullopt;
  for (const Certificate& cert : certificates)
    if (cert.serial == serial->content && cert.issuer == issuer->content) return nameText(cert.subject);
  return std::nullopt;
}

void hashRange(File& file, uint64_t from, uint64_t to, Sha256& sha, std::vector<char>& buffer) {
  file.seek(from);
  while (from < to) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(to - from, buffer.size()));
    file.readExact(buffer.data(), n);
    sha.update(buffer.data(), n);
    from += n;
  }
}

}  // namespace

SignatureCheck checkSignature(File& file) {
  SignatureCheck check;
  std::optional<CertificateTable> table = findCertificateTable(file);
  if (!table) return check;
  check.present = true;
  if (table->size < kWinCertificateHeader || table->size > kMaxTable) {
    check.problem = "the certificate table's size " + std::to_string(table->size) + " cannot be right";
    return check;
  }
  std::string bytes(static_cast<size_t>(table->size), '\0');
  file.seek(table->offset);
  file.readExact(bytes.data(), bytes.size());
  const auto* header = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint32_t length = readLe32(header);
  const uint16_t type = static_cast<uint16_t>(header[6] | (header[7] << 8));
  if (length < kWinCertificateHeader || length > bytes.size() || type != kPkcsSignedData) {
    check.problem = "the certificate table holds no Authenticode signature";
    return check;
  }
  std::string_view pkcs7(bytes.data() + kWinCertificateHeader, length - kWinCertificateHeader);
  size_t at = pkcs7.find(std::string_view(reinterpret_cast<const char*>(kSha256DigestInfo), sizeof kSha256DigestInfo));
  if (at == std::string_view::npos || pkcs7.size() - at - sizeof kSha256DigestInfo < 32) {
    check.problem = "the signature carries no SHA-256 digest";
    return check;
  }
  const std::string_view signedDigest = pkcs7.substr(at + sizeof kSha256DigestInfo, 32);
  std::optional<std::string> subject = signerSubject(pkcs7);
  if (!subject) {
    check.problem = "the signer's certificate cannot be read";
    return check;
  }
  check.subject = *subject;
  check.readable = true;

  // The fields a signer rewrites are left out of the digest.
  unsigned char field[4];
  file.seek(0x3C);
  file.readExact(field, 4);
  const uint64_t pe = readLe32(field);
  file.seek(pe + 24);
  file.readExact(field, 2);
  const uint64_t directory = pe + 24 + ((field[0] | (field[1] << 8)) == 0x20B ? 144 : 128);
  const uint64_t checksum = pe + 24 + 64;
  const uint64_t end = file.size();
  Sha256 sha;
  std::vector<char> buffer(kHashBlock);
  hashRange(file, 0, checksum, sha, buffer);
  hashRange(file, checksum + 4, directory, sha, buffer);
  hashRange(file, directory + 8, table->offset, sha, buffer);
  hashRange(file, table->offset + table->size, end, sha, buffer);
  std::string hex;
  for (unsigned char b : signedDigest) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  check.matches = sha.hexDigest() == hex;
  return check;
}

}  // namespace tw
