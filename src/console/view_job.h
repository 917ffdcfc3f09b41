#pragma once
// The listing with the reading views (disasm/view_listing.h): the source
// made into its digit string on a scratch file, which is read twice, first
// for the branches, then for the lines.

#include <string>
#include <string_view>

#include "disasm/view_listing.h"
#include "io/failure.h"
#include "io/reader.h"
#include "text/codec.h"

namespace irga5::console {

struct ViewJob {
  disasm::ViewOptions views;
  bool too_many_branches = false;  // set when the program had more than Branches::kMaxBranches
};

// Reads the source that `source` reads (typed as `inputfile`) and writes
// its listing with the views of `job` to `listing` (standard output when
// empty) with `date` in the header. Nothing is written when the program
// has too many branches.
io::IoFailure make_view_listing(io::Reader& source, const std::string& inputfile, const std::string& listing,
                                std::string_view date, const text::Codec& codec, ViewJob& job);

}  // namespace irga5::console
