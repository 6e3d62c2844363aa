#pragma once
// A small JSON writer. Strings are written from UTF-16 with every unit outside printable ASCII escaped,
// so that a lone surrogate (a byte of a data file that does not decode) reaches the page as it is.

#include "text/Text.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace qelvane::web {

class Json {
  public:
    std::string out;

    void string(std::u16string_view text) {
        comma();
        out.push_back('"');
        for (const char16_t u : text) {
            if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
                out.push_back(static_cast<char>(u));
                continue;
            }
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(u));
            out += escaped;
        }
        out.push_back('"');
    }
    void utf8(std::string_view text) { string(decodeUtf8(text).value_or(u"\uFFFD")); }
    void text(const Text& text) { string(toUtf16(text)); }
    // Bytes as a string of hexadecimal digits, two per byte.
    void hex(std::string_view bytes) {
        comma();
        static constexpr char kDigits[] = "0123456789abcdef";
        out.push_back('"');
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            out.push_back(kDigits[b >> 4]);
            out.push_back(kDigits[b & 15]);
        }
        out.push_back('"');
    }
    void number(double value) {
        comma();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", value);
        out += buffer;
    }
    void integer(long long value) {
        comma();
        out += std::to_string(value);
    }
    void boolean(bool value) {
        comma();
        out += value ? "true" : "false";
    }
    void key(std::string_view name) {
        comma();
        out.push_back('"');
        out += name;
        out += "\":";
        first_ = true;  // the value follows without a comma
    }
    void open(char bracket) {
        comma();
        out.push_back(bracket);
        first_ = true;
    }
    void close(char bracket) {
        out.push_back(bracket);
        first_ = false;
    }
    // Before each value of an array or object but the first.
    void comma() {
        if (!first_) {
            out.push_back(',');
        }
        first_ = false;
    }

  private:
    bool first_ = true;
};

}  // namespace qelvane::web
