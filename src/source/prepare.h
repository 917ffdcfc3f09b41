#pragma once
// Source preparation: reads the simulator's text file through the
// normaliser into the digit string, the one way every route reads a
// source. The dialogue passes it through
// "tmpfile" in the current directory and reads it back from the very file
// this run wrote, through its own descriptor, never through a name that
// another run in the same directory may have taken over meanwhile.

#include <string>

#include "io/failure.h"
#include "io/reader.h"
#include "io/scratch_file.h"
#include "source/normalise.h"
#include "text/codec.h"

namespace irga5::source {

inline constexpr const char* kTmpfile = "tmpfile";

// Reads the whole source that `in` reads (named `inputfile` in a message)
// through the normaliser into `digits`, which is told after each piece
// that leaves no long line open, and at the end, that what it has is
// settled. A sink that fails is told as a failed write of `sink_object`
// named `sink_name`. A regular source that another program changed while
// it was read is refused.
io::IoFailure read_source(io::Reader& in, const std::string& inputfile, const text::Codec& codec,
                               DigitSink& digits, io::IoFailure::Object sink_object, const std::string& sink_name);

// Normalises the source into "tmpfile", which is replaced only once the
// whole source has been read and all its digits written. A source that is
// "tmpfile" itself (under that name, through a link, or as a hard link of
// it) would lose its text that way: its digits go to `scratch` instead, an
// unnamed file, and "tmpfile" stays as it was. On success `digits` reads
// the digits from their start; `into_tmpfile` says where they went.
io::IoFailure prepare_tmpfile(io::Reader& in, const std::string& inputfile, const text::Codec& codec,
                              io::ScratchFile& scratch, io::Reader& digits, bool& into_tmpfile);

}  // namespace irga5::source
