#pragma once
// Output written in place to a descriptor that no file can replace:
// standard output, or a character device or FIFO the user named (/dev/null,
// a pipe made on purpose).

#include <string>
#include <string_view>

#include "io/block_writer.h"
#include "io/output.h"

namespace irga5::io {

class DescriptorOutput final : public Output {
 public:
  DescriptorOutput() = default;
  ~DescriptorOutput() override;
  DescriptorOutput(const DescriptorOutput&) = delete;
  DescriptorOutput& operator=(const DescriptorOutput&) = delete;

  // Writes to standard output, which stays open.
  void use_standard_output();
  // Opens `path` for writing in place. It must be, once open, a character
  // device or a FIFO: anything else (another file put under the name
  // meanwhile) is closed unwritten, with EINVAL. Returns 0 or an errno.
  int open_in_place(const std::string& path);
  int write(std::string_view bytes) override { return out_.write(bytes); }
  // Writes what is pending and closes what it opened. Returns 0 or an errno.
  int commit() override;

 private:
  BlockWriter out_;
  int owned_ = -1;
};

}  // namespace irga5::io
