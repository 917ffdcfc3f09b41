#pragma once
// One source made into its listing: the name of the listing, the check
// that it is not the source itself, and the two steps from the source to
// the listing. The dialogue and the command line both come here.

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "io/failure.h"
#include "io/reader.h"
#include "source/prepare.h"
#include "text/codec.h"

namespace irga5::console {

// The name of the listing for a typed source name, in the source's
// directory: the file name up to its first "." followed by ".diz"
// ("dir.v2/prog.old.txt" → "dir.v2/prog.diz", ".prog" → ".diz").
std::string listing_name(std::string_view inputfile);

// True when a file exists under the name `listing` and is the file whose
// status is `source`: writing the listing would destroy its own source.
bool is_own_source(const std::string& listing, const struct stat& source);

// Reads the source that `source` reads (typed as `inputfile`) through the
// intermediate file `where` and writes its listing to `listing` (standard
// output when empty) with `date` in the header.
io::IoFailure make_listing(io::Reader& source, const std::string& inputfile, source::Intermediate where,
                           const std::string& listing, std::string_view date, const text::Codec& codec);

}  // namespace irga5::console
