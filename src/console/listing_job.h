#pragma once
// One source made into its listing, the same for the dialogue and the
// command line: the source is opened once; what the listing is written to
// is decided by what its name is (after lstat, never by the text of its
// path); the listing is checked on the open descriptors not to be its own
// source; then the source goes through the normaliser into the listing.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/console.h"
#include "assemble/asm_writer.h"
#include "disasm/view_options.h"
#include "io/failure.h"
#include "io/reader.h"
#include "text/codec.h"

namespace irga5::console {

// The name of the listing for a typed source name, in the source's
// directory: the file name up to its first "." followed by ".diz"
// ("dir.v2/prog.old.txt" → "dir.v2/prog.diz", ".prog" → ".diz"), or by
// `extension` (".asm" for the assembler source).
std::string listing_name(std::string_view inputfile, std::string_view extension = ".diz");

// A source, opened once.
struct Source {
  std::string name;  // as typed; "-" for standard input
  io::Reader reader;
};

// Opens the source `name`, or standard input when `standard_input`.
// Returns 0 or an errno.
int open_source(const std::string& name, bool standard_input, Source& source);

// What a listing is written to.
struct Target {
  enum class Kind {
    standard_output,  // descriptor 1, as it is open
    replace,          // a new file that replaces whatever has the name, whole
    in_place,         // a character device or a FIFO the user named
  };
  Kind kind = Kind::replace;
  std::string path;  // the name, for all but standard output
};

// Why a listing was not made.
struct Problem {
  enum class Kind {
    none,
    io,             // a read or write failed, or a file changed meanwhile: `io` tells
    scratch,        // the scratch file in the directory for temporary files failed: `io` tells
    own_source,     // the listing would be written over its own source
    not_a_file,     // the listing's name is a device, a FIFO, a socket or a directory
    no_code_group,  // the source holds no code line
    too_many_branches,  // more branches than the reading views keep
  };
  Kind kind = Kind::none;
  io::IoFailure io;
  std::string file;     // the source's name (own_source, no_code_group) or the listing's (not_a_file)
  mode_t type = 0;      // not_a_file: what the name is
  std::string listing;  // own_source: the listing's name as given, "-" for standard output

  explicit operator bool() const { return kind != Kind::none; }
};

// Decides what the listing of `source` is written to. `name`: the
// listing's name, "-" for standard output; `named_by_user`: given with -o,
// so that a character device or a FIFO under it, or the file standard
// output is open on, is written to as it is. A name the program made
// itself is written only as a new regular file.
Problem choose_target(const std::string& name, bool named_by_user, const Source& source, Target& target);

// How the digit string reaches the listing.
enum class Route {
  tmpfile,   // through "tmpfile" in the current directory, read back (the dialogue)
  one_pass,  // straight from the normaliser into the listing, in one pass
  views,     // through a scratch file: the branches on the way in, then the lines with the reading views
  assembler, // as views, the lines written as an assembler source
};

// Makes the listing of `source` with `date` in its header; `views` for the
// route of the same name. On the one-pass and views routes a source
// without a code group is refused and nothing is written.
Problem make_listing(Source& source, const Target& target, Route route, std::string_view date,
                     const text::Codec& codec, const disasm::ViewOptions* views = nullptr,
                     const assemble::AsmOptions* asm_options = nullptr);

// Text made a piece at a time, to be written.
class TextPieces {
 public:
  virtual ~TextPieces() = default;
  // Appends the next piece (UTF-8) to `out`, up to about `room` bytes in
  // all; false once there is none left.
  virtual bool put_next(std::string& out, std::size_t room) = 0;
};

// Writes the text of `pieces` to `target` whole, as a listing is written:
// a file named there appears only complete, or not at all.
Problem write_whole(const Target& target, TextPieces& pieces, const text::Codec& codec);

// The error line of a listing not made.
void report(Console& con, const Problem& problem);

}  // namespace irga5::console
