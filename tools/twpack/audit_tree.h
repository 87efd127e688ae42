// What twpack audit reports, as one ordered tree, and its two renderings: JSON, and indented
// "key: value" lines for people.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tw::twpack {

class AuditNode {
 public:
  enum class Kind { Object, Array, Text, Number, Flag, None };

  static AuditNode object() { return AuditNode(Kind::Object); }
  static AuditNode array() { return AuditNode(Kind::Array); }
  static AuditNode none() { return AuditNode(Kind::None); }
  AuditNode(const std::string& text) : kind_(Kind::Text), text_(text) {}
  AuditNode(const char* text) : kind_(Kind::Text), text_(text) {}
  AuditNode(int64_t number) : kind_(Kind::Number), number_(number) {}
  AuditNode(bool flag) : kind_(Kind::Flag), flag_(flag) {}

  // Members keep the order they are added in.
  AuditNode& set(const std::string& key, AuditNode value);
  AuditNode& add(AuditNode item);

  // One JSON document: two-space indentation, strings with every byte below 0x20, the quote
  // and the backslash escaped; bytes from 0x80 as \u00XX (the script's ANSI bytes as Latin-1).
  std::string json() const;
  // For people: texts as they are, "-" for nothing, numbers and flags as in JSON.
  std::string text() const;

 private:
  explicit AuditNode(Kind kind) : kind_(kind) {}
  void writeJson(std::string& out, int depth) const;
  void writeText(std::string& out, int depth) const;
  std::string plain() const;

  Kind kind_;
  std::string text_;
  int64_t number_ = 0;
  bool flag_ = false;
  std::vector<std::pair<std::string, AuditNode>> members_;
  std::vector<AuditNode> items_;
};

}  // namespace tw::twpack
