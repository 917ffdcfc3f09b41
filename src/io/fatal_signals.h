#pragma once
// The fatal signals of a run: hidden files that exist only while an output
// file is written are removed before the process dies of one.

namespace irga5::io {

// Removes the registered hidden names when the process is ended by SIGINT,
// SIGTERM, SIGHUP, SIGQUIT or SIGPIPE, then ends it by that signal. A
// signal that is ignored when the program starts stays ignored.
void install_cleanup_handlers();

// Registers a hidden name for removal; the string must stay unchanged until
// it is unregistered. Returns the slot, or -1 when all slots are taken.
int register_name(const char* path);
// Forgets the name of `slot` and sets it to -1.
void unregister_name(int& slot);

}  // namespace irga5::io
