#include "io/replacing_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace irga5::io {
namespace {

// The permission bits of the new file: those of the regular file it
// replaces (or that a link in its place leads to), less setuid, setgid and
// sticky; for a new name 0666 & ~umask, as any program that creates a text
// file gives.
mode_t creation_mode(const std::string& final_path) {
  struct stat st;
  if (stat(final_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 0777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// How far ahead room on the disk is taken for a file expected to be large.
constexpr std::uint64_t kReserveStep = 4 << 20;
// Where no room can be taken ahead: how much is written before the disk
// is set to work on it.
constexpr std::uint64_t kToDisk = 1 << 20;

}  // namespace

int ReplacingFile::open(const std::string& final_path) {
  final_ = final_path;
  const std::size_t slash = final_path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : final_path.substr(0, slash + 1);
  const mode_t mode = creation_mode(final_path);
  if (int err = file_.create(dir)) return err;
  if (fchmod(file_.fd(), mode) != 0) {
    const int err = errno;
    file_.drop();
    return err;
  }
  out_.attach(file_.fd());
  return 0;
}

int ReplacingFile::write(std::string_view bytes) {
  // A file expected to be large takes its room on the disk ahead of the
  // writing, a few megabytes at a time: renaming it over an earlier file
  // then finds nothing of it that the file system still has to place, and
  // the disk gets long runs of blocks. Any other file that grows large has
  // the disk started on what is written every megabyte instead: renaming
  // it would otherwise write out all that is still only in memory, and all
  // of that would wait until the end.
  const std::uint64_t end = out_.size() + bytes.size();
  if (reserving_ && end > reserved_) {
    const std::uint64_t want = end + kReserveStep;
    if (fallocate(file_.fd(), 0, static_cast<off_t>(reserved_), static_cast<off_t>(want - reserved_)) == 0)
      reserved_ = want;
    else
      reserving_ = false;
  }
  if (int err = out_.write(bytes)) return err;
  const std::uint64_t written = out_.flushed();
  if (!reserving_ && written - to_disk_ >= kToDisk) {
    sync_file_range(file_.fd(), static_cast<off_t>(to_disk_), static_cast<off_t>(written - to_disk_),
                    SYNC_FILE_RANGE_WRITE);
    to_disk_ = written;
  }
  return 0;
}

int ReplacingFile::commit() { return commit_keeping(false, nullptr); }

int ReplacingFile::commit(int& reread, struct stat& written) {
  reread = -1;
  if (int err = commit_keeping(true, &written)) return err;
  reread = file_.release();
  return 0;
}

int ReplacingFile::commit_keeping(bool keep, struct stat* written) {
  struct stat before {};
  int err = out_.flush();
  // The room taken ahead and not written is given back.
  if (err == 0 && reserved_ != 0 && ftruncate(file_.fd(), static_cast<off_t>(out_.size())) != 0) err = errno;
  if (err == 0 && keep && fstat(file_.fd(), &before) != 0) err = errno;
  if (err == 0) err = file_.close_written();
  if (err == 0) err = file_.name_hidden();
  if (err == 0 && rename(file_.hidden().c_str(), final_.c_str()) != 0) err = errno;
  if (err != 0) {
    file_.drop();
    return err;
  }
  file_.forget_name();
  if (!keep) {
    file_.drop();
    return 0;
  }
  // Its status once named: naming it changes its ctime. Size and mtime are
  // those it had before it had a name, so that bytes written through the
  // new name in between still show as a change to whoever compares.
  if (fstat(file_.fd(), written) != 0) err = errno;
  written->st_size = before.st_size;
  written->st_mtim = before.st_mtim;
  if (err == 0 && lseek(file_.fd(), 0, SEEK_SET) < 0) err = errno;
  if (err != 0) file_.drop();
  return err;
}

}  // namespace irga5::io
