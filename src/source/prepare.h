#pragma once
// Source preparation: reads the simulator's text file and writes its digits
// to an intermediate file, "tmpfile" in the current directory or a scratch
// file without a name; the digit string is then read back from the very
// file this run wrote, through its own descriptor, never through a name that
// another run in the same directory may have taken over meanwhile.

#include <string>

#include "io/failure.h"
#include "io/reader.h"
#include "text/codec.h"

namespace irga5::source {

inline constexpr const char* kTmpfile = "tmpfile";

// Where the digit string goes on its way to the listing.
enum class Intermediate {
  tmpfile,  // "tmpfile" in the current directory, left there
  scratch,  // a file without a name, gone with the run
};

// Normalises the source that `in` reads (named `inputfile` in a message)
// into the intermediate file. "tmpfile" is replaced only once the whole
// source has been read and all its digits written, so a source that is
// "tmpfile" itself is read whole first. On success `digits` reads the
// intermediate file from its start.
io::IoFailure prepare_source(io::Reader& in, const std::string& inputfile, Intermediate where,
                             const text::Codec& codec, io::Reader& digits);

}  // namespace irga5::source
