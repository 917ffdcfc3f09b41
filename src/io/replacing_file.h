#pragma once
// A file that replaces whatever had its name only once it is complete: it is
// written as a new file that no one can reach (new_file.h) in the directory
// of the final name, then given a hidden name and renamed over the final
// one. Until then an earlier file of that name stays untouched, and a run
// that fails or is killed leaves nothing behind. The final name is replaced,
// never followed: a symbolic link there is replaced by the file, and its
// target is left alone.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "io/block_writer.h"
#include "io/new_file.h"
#include "io/output.h"

namespace irga5::io {

class ReplacingFile final : public Output {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() override = default;  // a file not committed is dropped
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the file in the directory of `final_path`. It gets the
  // permission bits of the regular file it replaces, without setuid, setgid
  // and sticky, so that no privilege passes to it; else 0666 & ~umask.
  // Returns 0 or an errno.
  int open(const std::string& final_path);
  // Says, before the first write, that the file will be large (a few
  // megabytes or more): room on the disk is then taken ahead of the
  // writing, and what is left over is given back by commit().
  void expect_large() { reserving_ = true; }
  // Appends bytes. Returns 0 or an errno.
  int write(std::string_view bytes) override;
  // Takes back the last `count` bytes written. Returns 0 or an errno.
  int retract(std::uint64_t count) { return out_.retract(count); }
  // Writes what is left and puts the file under its final name. Returns 0
  // or an errno; on failure nothing is left behind.
  int commit() override;
  // The same, and hands back in `reread` a descriptor that reads the file
  // as written from its start, whatever happens to the name afterwards (the
  // caller closes it), and in `written` the file's status once named.
  int commit(int& reread, struct stat& written);

 private:
  int commit_keeping(bool keep, struct stat* written);

  std::string final_;
  NewFile file_;
  BlockWriter out_;
  bool reserving_ = false;      // room is taken ahead (and the file system can)
  std::uint64_t reserved_ = 0;  // bytes of room taken, from the start
  std::uint64_t to_disk_ = 0;   // bytes whose writing to the disk has been started
};

}  // namespace irga5::io
