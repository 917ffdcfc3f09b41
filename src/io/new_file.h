#pragma once
// A new file that no other program can reach: unnamed (O_TMPFILE) where the
// file system has unnamed files, so that the kernel frees it with its last
// descriptor whatever ends the run; elsewhere a hidden named file, removed
// on failure and on the fatal signals (fatal_signals.h). The one place that
// chooses between the two.

#include <string>

namespace irga5::io {

class NewFile {
 public:
  NewFile() = default;
  ~NewFile() { drop(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file in `dir` ("" for the current directory, else ending in
  // "/"), open for reading and writing. Returns 0 or an errno.
  int create(const std::string& dir);
  // Gives the file a hidden name in its directory, if it has none yet.
  // Returns 0 or an errno.
  int name_hidden();
  // Closes the descriptor the file was written through, where some file
  // systems report a failed write, and goes on with a copy of it. Returns 0
  // or an errno.
  int close_written();
  // Takes the file's name away at once (a scratch file). Returns 0 or an errno.
  int unname();
  // The hidden name (empty while the file has none); renaming it is the
  // caller's, which then calls forget_name().
  const std::string& hidden() const { return hidden_; }
  void forget_name();
  int fd() const { return fd_; }
  // Takes the descriptor away; the caller closes it.
  int release();
  // Closes the file and removes its hidden name.
  void drop();

 private:
  std::string dir_;
  std::string hidden_;
  int fd_ = -1;
  int slot_ = -1;  // index in the list of names to remove on a fatal signal
};

}  // namespace irga5::io
