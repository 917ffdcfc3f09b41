#pragma once
// Where the documentation pages the instructions screen points at
// (simulator.md, formats.md, disassembler.md) are on this machine.

#include <string>
#include <string_view>

namespace irga5::console {

// The absolute directory that holds the three pages, found at run time:
// beside the running binary as installed (<bindir>/../share/doc/irga5dis,
// whatever prefix it was installed under), else the directory configured at
// build time, else the source tree's docs/ (the binary in its build tree).
// When none holds them, the configured directory.
std::string doc_pages_dir();

// The same directory as a file:// address ending in "/", ready to have a
// page name appended. Bytes other than ASCII letters, digits, "-._~" and "/"
// are percent-encoded, so the address is plain ASCII in any locale and has
// no spaces.
std::string doc_pages_url();

// The command that opens the Russian manual page: "man irga5dis" for a
// binary installed with its pages, else "man -l <page>" for the page of the
// source tree the binary was built from (a binary in its build tree).
std::string man_page_command();

// Exposed for tests: the directory chosen for a binary at `exe` (as
// /proc/self/exe names it; empty when unknown), trying the candidates in the
// order above.
std::string doc_pages_dir_for(std::string_view exe);

// Exposed for tests: "file://" + `dir` percent-encoded + "/".
std::string file_url(std::string_view dir);

}  // namespace irga5::console
