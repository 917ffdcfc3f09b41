/*
 * Finds documentation by probing the disk, first from the running binary's own path, then at paths
 * fixed at build time. The page directory found is percent-encoded into an address; the manual
 * page has its own probes, which choose a shell command. Nothing is cached, so each call looks
 * again.
 */
#include "console/doc_pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "config.h"

namespace irga5::console {
namespace {

constexpr const char* kPages[] = {"simulator.md", "formats.md", "disassembler.md"};

// One absent page rejects the whole directory. stat follows links, so a link to a regular file
// counts.
bool holds_pages(const std::string& dir) {
  for (const char* page : kPages) {
    struct stat st {};
    if (stat((dir + "/" + page).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  }
  return true;
}

std::string running_binary() {
  std::string buf(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    // readlink adds no terminator and cuts silently, so only a count below the buffer size proves
    // the path whole: one of exactly 256 bytes is read again into 512.
    if (static_cast<std::size_t>(n) < buf.size()) {
      buf.resize(static_cast<std::size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);  // the name may have been cut: try again
  }
}

}  // namespace

std::string doc_pages_dir_for(std::string_view exe) {
  namespace fs = std::filesystem;
  // /proc/self/exe is absolute with every link resolved, so the directory
  // above the binary's is found by taking names off, not by following "..".
  if (!exe.empty() && exe.front() == '/') {
    // For /opt/x/bin/irga5dis and ../share/doc/irga5dis this gives /opt/x/share/doc/irga5dis.
    const fs::path beside = (fs::path(exe).parent_path() / IRGA5_BINDIR_TO_DOCDIR).lexically_normal();
    std::string dir = beside.string();
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (holds_pages(dir)) return dir;
  }
  if (holds_pages(IRGA5_DOCDIR)) return IRGA5_DOCDIR;
  if (holds_pages(IRGA5_SOURCE_DOCDIR)) return IRGA5_SOURCE_DOCDIR;
  return IRGA5_DOCDIR;
}

std::string doc_pages_dir() { return doc_pages_dir_for(running_binary()); }

std::string man_page_command() {
  namespace fs = std::filesystem;
  const std::string exe = running_binary();
  if (!exe.empty() && exe.front() == '/') {
    const fs::path page = fs::path(exe).parent_path() / IRGA5_BINDIR_TO_MANDIR / "ru/man1/irga5dis.1.gz";
    struct stat st {};
    if (stat(page.lexically_normal().c_str(), &st) == 0) return "man irga5dis";
  }
  const std::string source_page = std::string(IRGA5_SOURCE_DOCDIR) + "/irga5dis.ru.1";
  struct stat st {};
  if (stat(source_page.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // Quoted for the shell when the path holds anything but the usual characters.
    if (source_page.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
        std::string::npos)
      return "man -l " + source_page;
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote in the path closes them, adds \' and
    // reopens them: it's becomes 'it'\''s'.
    for (const char c : source_page) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return "man -l " + quoted + "'";
  }
  return "man irga5dis";
}

std::string file_url(std::string_view dir) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const char ch : dir) {
    // Unsigned, so that a byte above 0x7F gives table indexes from 0 to 15, never negative ones:
    // 0xD0 becomes %D0.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  if (url.back() != '/') url += '/';
  return url;
}

std::string doc_pages_url() { return file_url(doc_pages_dir()); }

}  // namespace irga5::console
