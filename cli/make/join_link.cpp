#include "cli/make/join_link.h"

#include <algorithm>
#include <cctype>

namespace tallumo {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() &&
         std::equal(start.begin(), start.end(), text.begin(), [](char lower, char c) {
           return std::tolower(static_cast<unsigned char>(c)) == lower;
         });
}

// The part after "http://" or "https://", or nothing for another scheme.
std::optional<std::string_view> AfterScheme(std::string_view url) {
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (StartsWithNoCase(url, scheme)) return url.substr(scheme.size());
  }
  return std::nullopt;
}

bool Unreserved(unsigned char byte) {
  return std::isalnum(byte) != 0 || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
}

}  // namespace

bool PrintableWithoutBlanks(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

std::optional<std::string> JoinUrlProblem(std::string_view url) {
  if (!PrintableWithoutBlanks(url)) {
    return "printable ASCII only, no blanks (percent-encode the rest)";
  }
  if (url.size() > kMostJoinUrlBytes) {
    return "at most " + std::to_string(kMostJoinUrlBytes) +
           " bytes, for a code that a phone reads on the card";
  }
  const std::optional<std::string_view> rest = AfterScheme(url);
  if (!rest || rest->empty() || rest->find_first_of("/?#") == 0) {
    return "an http:// or https:// address with its host";
  }
  if (url.find('#') != std::string_view::npos) {
    return "no #fragment: the serial goes in the query";
  }
  return std::nullopt;
}

std::string JoinLink(std::string_view url, std::string_view serial, std::string_view code) {
  std::string link(url);
  if (!link.ends_with('?') && !link.ends_with('&')) {
    link += link.find('?') == std::string::npos ? '?' : '&';
  }
  link += "serial=";
  AppendPercentEncoded(link, serial);
  if (!code.empty()) {
    link += "&code=";
    AppendPercentEncoded(link, code);
  }
  return link;
}

}  // namespace tallumo
