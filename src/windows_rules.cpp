// The Windows host's rules for bytes and names, in portable code (see windows_rules.h).
#include "windows_rules.h"

#include <cstring>

#include "utf8.h"

namespace mml2voz {
namespace windows {

std::size_t TextInput::translate(char* p, std::size_t n) {
  // Nothing behind the first Ctrl-Z counts.
  if (const void* z = std::memchr(p, kEndOfText, n)) {
    n = static_cast<std::size_t>(static_cast<const char*>(z) - p);
    ended_ = true;
  }
  // The bytes between CRs move down over the line feeds dropped so far.
  std::size_t out = 0, at = 0;
  while (at < n) {
    const void* cr = std::memchr(p + at, '\r', n - at);
    const std::size_t stretch =
        (cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - p) : n) - at;
    if (out != at) std::memmove(p + out, p + at, stretch);
    out += stretch;
    at += stretch;
    if (!cr) break;
    if (at + 1 < n) {  // what follows the CR is at hand
      const bool pair = p[at + 1] == '\n';
      p[out++] = pair ? '\n' : '\r';
      at += pair ? 2 : 1;
    } else if (ended_) {  // the CR right before the Ctrl-Z stays
      p[out++] = '\r';
      ++at;
    } else {  // the next read tells
      cr_held_ = true;
      ++at;
    }
  }
  return out;
}

namespace {

bool is_high(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

void put_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The code point of the character at s[i] and its length; 0 for a byte that starts none. The
// three bytes that to_utf8 writes for a lone surrogate (ED A0..BF, which UTF-8 refuses) are that
// code unit again, so that a name that Windows allows but UTF-16 does not (a lone surrogate)
// comes back as it was.
std::size_t get_utf8(const std::string& s, std::size_t i, char32_t& c) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t size = s.size() - i;
  if (const std::size_t n = utf8::decode(p, size, c)) return n;
  if (size >= 3 && p[0] == 0xED && p[1] >= 0xA0 && p[1] <= 0xBF && p[2] >= 0x80 && p[2] <= 0xBF) {
    c = 0xD000 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return 3;
  }
  return 0;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "C:" and the like at the start.
bool has_drive(const std::string& name) {
  const char d = name.size() >= 2 ? name[0] : 0;
  return name.size() >= 2 && name[1] == ':' && ((d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z'));
}

}  // namespace

unsigned long place_beside(PlacingCalls& calls, bool existed) {
  if (!existed) return calls.move();
  const unsigned long error = calls.replace();
  if (error == 0) return 0;
  // Removed during the run: the output is a new file.
  if (error == kErrorFileNotFound && !calls.target_exists()) return calls.move();
  // The old file is gone and the new one still aside: it goes in place as a new file.
  if (error == kErrorUnableToMoveReplacement && calls.move() == 0) return 0;
  return error;
}

unsigned long check_target(TargetCalls& calls, bool at_open, bool& copied) {
  const unsigned long error = calls.open(!copied);
  if (error != kErrorAccessDenied || copied || !at_open) return error;
  copied = true;
  return calls.open(false);
}

std::string ConsoleText::whole(const char* text, std::size_t n) {
  std::string bytes = held_;
  bytes.append(text, n);
  // The start of a character cut off by the end: its first byte is at most 3 from the end.
  std::size_t cut = 0;
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // Only 0xC2 to 0xF4 begin a character of more than one byte.
    const std::size_t length = c > 0xF4 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 1;
    cut = length > back ? back : 0;
    break;
  }
  held_.assign(bytes, bytes.size() - cut, cut);
  bytes.resize(bytes.size() - cut);
  return bytes;
}

std::string to_utf8(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (is_high(c) && i + 1 < s.size() && is_low(s[i + 1]))
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    put_utf8(out, c);  // a lone surrogate takes three bytes, as any code unit of its range
  }
  return out;
}

std::u16string to_utf16(const std::string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    const std::size_t len = get_utf8(s, i, c);
    if (!len) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    i += len;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::size_t last_part(const std::string& name) {
  const std::size_t sep = name.find_last_of("\\/");
  const std::size_t part = sep == std::string::npos ? 0 : sep + 1;
  return part < 2 && has_drive(name) ? 2 : part;
}

std::string in_folder(const std::string& directory, const std::string& name) {
  if ((!name.empty() && is_separator(name[0])) || has_drive(name)) return name;
  const bool ended = directory.empty() || is_separator(directory.back()) ||
                     (directory.size() == 2 && has_drive(directory));
  return directory + (ended ? "" : "\\") + name;
}

std::vector<std::string> windows_arguments(std::vector<std::string> args) {
  if (!args.empty()) {
    std::string& name = args[0];
    name.erase(0, last_part(name));
    const std::size_t stem = name.size() - (name.size() > 4 ? 4 : 0);
    std::string extension = name.substr(stem);
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (extension == ".exe") name.erase(stem);
  }
  if (args.size() > 1 && args[1] == "/?") args[1] = "--help";
  return args;
}

}  // namespace windows
}  // namespace mml2voz
