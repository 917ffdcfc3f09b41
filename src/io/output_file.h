#pragma once
// A file that appears under its name only when it is complete. It is written
// as an unnamed file (O_TMPFILE) in the directory of the final name, linked in
// under a hidden name once complete and renamed over the final name at
// commit(). Until then an earlier file of that name stays untouched, and a
// run that fails or is killed at any moment leaves nothing behind: the
// kernel frees an unnamed file with its last descriptor. Where the file
// system has no unnamed files, a hidden named file takes its place and is
// removed on failure and on the fatal signals (fatal_signals.h).

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::io {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // drops the file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file in the directory of `final_path`; where that names a
  // device, a FIFO or a socket, opens it to be written in place instead. A new file gets
  // 0666 & ~umask; a file that replaces an earlier one gets the earlier
  // one's permission bits, without setuid, setgid and sticky. Returns 0 or
  // an errno.
  int open(const std::string& final_path);
  // Creates a scratch file instead: unnamed, in the directory for temporary
  // files ($TMPDIR, else /tmp), never given a name. commit() then only hands
  // back the descriptor for reading it from its start. Returns 0 or an errno.
  int open_scratch();
  // Appends bytes; they are written in large blocks. Returns 0 or an errno.
  int write(std::string_view bytes);
  // Takes back the last `count` bytes written. Returns 0 or an errno.
  int retract(std::uint64_t count);
  // Writes what is left and puts the file under its final name; a symbolic
  // link of that name is replaced, not followed. With `reread`, stores a
  // descriptor open for reading on the committed file at offset 0 there (the
  // caller closes it): the file as written, whatever happens to the name
  // afterwards. Returns 0 or an errno; on failure nothing is left behind.
  // `written`, when given, receives the file's status as this run left it,
  // taken before the file has a name that others could write through.
  int commit(int* reread = nullptr, struct stat* written = nullptr);
  // Drops the file.
  void discard();

 private:
  int flush();
  // Creates the file in dir_: unnamed where the file system has unnamed
  // files, else under a hidden name that a fatal signal removes.
  int create_in_dir();
  int link_in(int fd);

  std::string final_;
  std::string dir_;     // directory of the final name, with its "/" ("" for the current one)
  std::string named_;   // the hidden name, while one exists
  bool unnamed_ = false;
  bool scratch_ = false;
  bool direct_ = false;  // a device or a FIFO, written in place
  std::string buf_;
  std::uint64_t flushed_ = 0;  // bytes handed to the file so far
  int fd_ = -1;
  int slot_ = -1;  // index in the list of names to remove on a fatal signal
};

}  // namespace irga5::io
