#include "audit_tree.h"

#include <cstdio>

namespace tw::twpack {

namespace {

void quote(std::string& out, const std::string& s) {
  out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x80) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

std::string indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

}  // namespace

AuditNode& AuditNode::set(const std::string& key, AuditNode value) {
  members_.emplace_back(key, std::move(value));
  return members_.back().second;
}

AuditNode& AuditNode::add(AuditNode item) {
  items_.push_back(std::move(item));
  return items_.back();
}

std::string AuditNode::json() const {
  std::string out;
  writeJson(out, 0);
  return out + "\n";
}

std::string AuditNode::text() const {
  std::string out;
  writeText(out, 0);
  return out;
}

std::string AuditNode::plain() const {
  switch (kind_) {
    case Kind::Text: return text_;
    case Kind::None: return "-";
    default: {
      std::string out;
      writeJson(out, 0);
      return out;
    }
  }
}

void AuditNode::writeJson(std::string& out, int depth) const {
  switch (kind_) {
    case Kind::Text: quote(out, text_); return;
    case Kind::Number: out += std::to_string(number_); return;
    case Kind::Flag: out += flag_ ? "true" : "false"; return;
    case Kind::None: out += "null"; return;
    case Kind::Object:
      if (members_.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      for (size_t i = 0; i < members_.size(); ++i) {
        out += indent(depth + 1);
        quote(out, members_[i].first);
        out += ": ";
        members_[i].second.writeJson(out, depth + 1);
        out += i + 1 < members_.size() ? ",\n" : "\n";
      }
      out += indent(depth) + "}";
      return;
    case Kind::Array:
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      for (size_t i = 0; i < items_.size(); ++i) {
        out += indent(depth + 1);
        items_[i].writeJson(out, depth + 1);
        out += i + 1 < items_.size() ? ",\n" : "\n";
      }
      out += indent(depth) + "]";
      return;
  }
}

void AuditNode::writeText(std::string& out, int depth) const {
  for (const auto& [key, value] : members_) {
    out += indent(depth) + key + ":";
    if (value.kind_ == Kind::Object || value.kind_ == Kind::Array) {
      if (value.members_.empty() && value.items_.empty()) {
        out += " none\n";
        continue;
      }
      out += "\n";
      value.writeText(out, depth + 1);
    } else {
      out += " " + value.plain() + "\n";
    }
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    const AuditNode& item = items_[i];
    if (item.kind_ == Kind::Object) {
      out += indent(depth) + "- " + std::to_string(i + 1) + "\n";
      item.writeText(out, depth + 1);
    } else {
      out += indent(depth) + "- " + item.plain() + "\n";
    }
  }
}

}  // namespace tw::twpack
