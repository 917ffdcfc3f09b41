#pragma once
// The program's main sequence: greeting, instructions, directory listing,
// the question for the source file, then the listing and the closing words.

#include <string>
#include <string_view>

#include "source/failure.h"
#include "source/prepare.h"
#include "text/codec.h"

namespace irga5::console {

// Runs the whole dialogue on the process's standard streams, in the current
// directory. Returns the exit status.
int run();

// The name of the listing for a typed source name: the part before the
// first "." followed by ".diz" ("dir/prog.txt" → "dir/prog.diz").
std::string listing_name(std::string_view inputfile);

// Today's local date as DD.MM.YYYY.
std::string header_date();

// Writes the listing of the digits that `digits` reads to the file
// `listing`: header, instruction lines and checksum lines. The listing
// appears under its name only when it is complete.
IoFailure write_listing(source::Reader& digits, const std::string& listing, std::string_view inputfile,
                        std::string_view date, const text::Codec& codec);

}  // namespace irga5::console
