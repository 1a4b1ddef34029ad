#pragma once

#include <functional>
#include <ostream>
#include <string>

namespace dbshell {
inline namespace v2 {
namespace internal {

// Replaces the file `path` with what `write` puts into the stream it is
// given, whole or not at all. A regular file, or a name that does not exist
// yet, is written as a new file beside it (created readable by its owner
// only, then given its final mode), flushed to the disk, renamed over the
// name and the folder synced; the new file takes the owner and the
// permission bits of the file it replaces, less the set-user-ID and
// set-group-ID bits when the owner cannot be kept. A symbolic link stays a
// link: the file it leads to is the one replaced, in that file's folder;
// but a link in a sticky folder writable by all (/tmp) is followed only when
// it is the user's (effective user ID) or the folder owner's, as the kernel
// does with fs.protected_symlinks, and another's fails the replacement.
// What is neither (a device, a FIFO) is written in place, never replaced,
// and its file status flags are left as found. `write` returns whether it
// wrote all.
//
// Returns false when anything fails: a regular file is then as it was, and
// no file is left behind. The signals a write raises itself (SIGPIPE,
// SIGXFSZ) are held back, so a failed write is a failure and not the end of
// the process. Without the signal owner (SignalOwner), SIGINT, SIGTERM and
// SIGHUP are held until a regular file is replaced or the new file removed,
// and never across a write in place, which may block for good. With the
// owner, Ctrl-C gives the write up (spending the Ctrl-C) and returns false;
// SIGTERM, SIGHUP and SIGQUIT give it up too, the new file is removed and
// then the process ends. In the shell every other signal that ends the
// process removes the new file first (ending::catchEndingSignals). Signals
// are held for the calling thread only: one another thread takes is not
// held. Only a kill that cannot be held or caught (SIGKILL) may leave the
// new file, named `path` followed by ".tmp-" and six letters and digits,
// beside the intact old one.
bool replaceFile(const std::string& path, const std::function<bool(std::ostream&)>& write);

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
