#pragma once
// A file that appears under its name only when it is complete: it is written
// under a temporary name in the same directory and renamed over the final
// name at commit(). Until then an earlier file of that name stays untouched,
// and a run that fails or is interrupted leaves no partial file behind.

#include <cstdint>
#include <string>
#include <string_view>

namespace irga5::source {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the temporary file beside `final_path`. Returns 0 or an errno.
  int open(const std::string& final_path);
  // Appends bytes; they are written in large blocks. Returns 0 or an errno.
  int write(std::string_view bytes);
  // Takes back the last `count` bytes written. Returns 0 or an errno.
  int retract(std::uint64_t count);
  // Writes what is left, closes and renames over the final name. Returns 0 or
  // an errno; on failure the temporary file is removed.
  int commit();
  // Removes the temporary file.
  void discard();

 private:
  int flush();

  std::string final_;
  std::string temp_;
  std::string buf_;
  std::uint64_t flushed_ = 0;  // bytes handed to the file so far
  int fd_ = -1;
  int slot_ = -1;  // index in the list of files to remove on a fatal signal
};

// Removes the temporary files of every open OutputFile when the process is
// ended by SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE, then ends it by that
// signal.
void install_cleanup_handlers();

}  // namespace irga5::source
