/*
 * Builds a JSON object by appending text as members are added, so nothing is kept as a tree. Each
 * Add writes the key and then an encoded value, by way of Raw except for strings, which are quoted
 * straight into the body. The braces are added only on output, which lets an object be read and
 * then extended. Repeated keys are written again, not replaced.
 */
#pragma once
// A small writer of one-line JSON objects, keys in insertion order.
#include <cstdio>
#include <string>
#include <string_view>

namespace platform {

class JsonObject {
 public:
  JsonObject& Add(std::string_view key, std::string_view value) {
    Key(key);
    AppendQuoted(body_, value);
    return *this;
  }
  // Without this overload a string literal would convert to bool rather than to string_view.
  JsonObject& Add(std::string_view key, const char* value) { return Add(key, std::string_view(value)); }
  JsonObject& Add(std::string_view key, long long value) { return Raw(key, std::to_string(value)); }
  JsonObject& Add(std::string_view key, int value) { return Add(key, static_cast<long long>(value)); }
  JsonObject& Add(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
  JsonObject& Add(std::string_view key, double value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", value);
    return Raw(key, buf);
  }
  // Copies the nested text as it is now; later changes to `nested` don't show.
  JsonObject& Add(std::string_view key, const JsonObject& nested) { return Raw(key, nested.str()); }
  /// Adds an already-encoded JSON value.
  JsonObject& Raw(std::string_view key, std::string_view json) {
    Key(key);
    body_ += json;
    return *this;
  }
  std::string str() const {
    std::string out;
    WriteTo(out);
    return out;
  }
  /// The object's text into `out`, whose storage is reused.
  void WriteTo(std::string& out) const {
    out.assign(1, '{');
    out += body_;
    out += '}';
  }
  /// Empties the object, keeping its storage.
  void Clear() { body_.clear(); }

  static std::string Quote(std::string_view s) {
    std::string out;
    AppendQuoted(out, s);
    return out;
  }
  static void AppendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
          // The cast keeps bytes from 0x80 up from counting as negative where char is signed, so
          // UTF-8 passes through unescaped.
          if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
          } else {
            out += c;
          }
      }
    }
    out += '"';
  }

 private:
  void Key(std::string_view key) {
    if (!body_.empty()) body_ += ", ";
    AppendQuoted(body_, key);
    body_ += ": ";
  }

  std::string body_;
};

}  // namespace platform
