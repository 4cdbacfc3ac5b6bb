// Reading a compiled terminfo entry: the header, then the boolean, number and string sections,
// of which the device needs `bce`, `colors` and `smcup`.
#include "terminal/terminfo.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/open_flags.h"
#include "base/owned_fd.h"

namespace quill {
namespace {

// The magic numbers of the two formats: 16-bit numbers (legacy) and 32-bit numbers (ncurses 6).
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
// The capabilities' places in the standard order of term(5).
constexpr int kBceIndex = 28;     // Booleans[28]: back_color_erase
constexpr int kColorsIndex = 13;  // Numbers[13]: max_colors
constexpr int kSmcupIndex = 28;   // Strings[28]: enter_ca_mode
// An entry is a few kilobytes; the library refuses one past this size too.
constexpr std::size_t kMaxEntry = 32768;

int little16(std::string_view bytes, std::size_t at) {
  const auto lo = static_cast<unsigned char>(bytes[at]);
  const auto hi = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

std::int32_t little32(std::string_view bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return static_cast<std::int32_t>(v);
}

// A terminal type that can only name a file in the database's folder.
bool plainName(std::string_view term) {
  return !term.empty() && term[0] != '.' && term.find('/') == std::string_view::npos &&
         term.find('\0') == std::string_view::npos;
}

// The whole file, or nothing when it cannot be opened, is no regular file, is empty, or is too
// large. The open does not block (a FIFO or a terminal in the database would hold it, or the
// read after it, for ever), and only a regular file is read, whose reads never block.
std::optional<std::string> readEntryFile(const std::string& path) {
  const OwnedFd file(openRetrying(path.c_str(), kOpenBaseFlags | O_RDONLY | O_NOCTTY | O_NONBLOCK));
  const int fd = file.get();
  if (fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Most entries take one read of 8 KB; the buffer grows for a larger one.
  std::string bytes;
  std::size_t got = 0;
  for (std::size_t size = 8192; got <= kMaxEntry; size *= 2) {
    bytes.resize(size);
    ssize_t n;
    do {
      n = ::read(fd, bytes.data() + got, size - got);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got < size) break;  // a regular file gives all it has: this was its end
  }
  if (got == 0 || got > kMaxEntry) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::vector<std::string> terminfoFolders() {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (::getauxval(AT_SECURE) == 0) {
    if (const char* dir = std::getenv("TERMINFO"); dir != nullptr && *dir != '\0') {
      folders.emplace_back(dir);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
      folders.push_back(std::string(home) + "/.terminfo");
    }
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr && *dirs != '\0') {
      std::string_view rest(dirs);
      for (;;) {
        const auto colon = rest.find(':');
        const std::string_view element = rest.substr(0, colon);
        if (element.empty()) {
          folders.insert(folders.end(), system.begin(), system.end());
        } else {
          folders.emplace_back(element);
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
      }
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

std::optional<TermInfo> readTermInfo(std::string_view term,
                                     const std::vector<std::string>& folders) {
  if (!plainName(term)) return std::nullopt;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  // Folders named by the first letter, as Linux's database has them; then by its hexadecimal
  // code, as on file systems that ignore case.
  for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
    for (const std::string& folder : folders) {
      const std::string path = folder + "/" + sub + "/" + std::string(term);
      // A damaged entry (or one that is no file) hides nothing: the search goes on, as the
      // terminfo library's does.
      if (std::optional<std::string> entry = readEntryFile(path)) {
        if (std::optional<TermInfo> info = parseTermInfo(*entry)) return info;
      }
    }
  }
  return std::nullopt;
}

std::optional<TermInfo> parseTermInfo(std::string_view entry) {
  constexpr std::size_t kHeader = 12;
  if (entry.size() < kHeader) return std::nullopt;
  const int magic = little16(entry, 0);
  if (magic != kMagic16 && magic != kMagic32) return std::nullopt;
  const std::size_t numberSize = magic == kMagic32 ? 4 : 2;
  const int namesSize = little16(entry, 2);
  const int boolCount = little16(entry, 4);
  const int numCount = little16(entry, 6);
  const int strCount = little16(entry, 8);
  const int tableSize = little16(entry, 10);
  if (namesSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || tableSize < 0) {
    return std::nullopt;
  }
  const std::size_t bools = kHeader + static_cast<std::size_t>(namesSize);
  std::size_t numbers = bools + static_cast<std::size_t>(boolCount);
  if (numbers % 2 != 0) ++numbers;  // the numbers start on an even byte
  const std::size_t strings = numbers + static_cast<std::size_t>(numCount) * numberSize;
  const std::size_t table = strings + static_cast<std::size_t>(strCount) * 2;
  if (table + static_cast<std::size_t>(tableSize) > entry.size()) return std::nullopt;

  TermInfo info;
  if (kBceIndex < boolCount) {
    info.bce = static_cast<signed char>(entry[bools + kBceIndex]) == 1;
  }
  if (kColorsIndex < numCount) {
    const std::size_t at = numbers + kColorsIndex * numberSize;
    const std::int32_t colours = numberSize == 4 ? little32(entry, at) : little16(entry, at);
    if (colours > 0) info.colours = colours;
  }
  info.altScreen = false;
  if (kSmcupIndex < strCount) {
    const int offset = little16(entry, strings + kSmcupIndex * 2);
    info.altScreen = offset >= 0 && offset < tableSize;
  }
  return info;
}

}  // namespace quill
