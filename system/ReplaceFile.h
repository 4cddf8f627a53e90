// Replacing a file so that its name holds either what it held before or
// the whole new file, never part of one: the bytes go to a partial file
// beside it, which is renamed over the name once complete. An interruption
// while the partial file is being written removes it.
#pragma once

#include <functional>
#include <string>

#include "system/Status.h"

// The partial file's name.
enum class PartialName {
    // name + ".partial" (partialFileBeside): for a file that one writer at a
    // time replaces. A stale partial file, or a link planted there, is
    // removed first; a directory there stops the replacement.
    BESIDE,
    // name + "." + process number (+ "-n") + ".partial": writers side by
    // side never share one; a name left by an earlier process of the same
    // number is passed over, and those of processes that have ended are
    // removed first (AbandonedPartials.h).
    OF_THIS_PROCESS,
    // Either way, a name too long for its folder with the ending is cut
    // short before the ending, so whatever name fits can be replaced.
};

// What is replaced when something already has the name.
enum class ExistingName {
    // The name itself, as it stands.
    REPLACED_AS_IS,
    // A link is followed to the regular file it names, which is replaced
    // (the link stays) and keeps its permission bits, and its owner and
    // group where the process may give them (root; any other user keeps its
    // group where it belongs to it). A directory, a device, a dangling
    // link, a name through a process's link such as /dev/stdout or
    // /proc/self/exe (see DescriptorLinks.h), a file without write
    // permission (even for root) or one this process may not write is
    // refused. A hard link is broken: the name gets a new file, the other
    // names keep the old one.
    FOLLOWED_TO_A_WRITABLE_FILE,
};

enum class ReplaceOutcome {
    REPLACED,
    NOT_WRITTEN,  // refused, or the partial file could not be made or written
    NOT_RENAMED,  // written whole, but it could not take the name
};

struct ReplaceResult {
    ReplaceOutcome outcome;
    Status status;  // why it was not replaced, for "<name>: <reason>"

    explicit operator bool() const { return outcome == ReplaceOutcome::REPLACED; }
};

std::string partialFileBeside(const std::string& name);

// `writeNew` makes the partial file under the name it is given, new (see
// createNewFile: never through a link), and writes all of it; it says why
// when it could not. Whatever goes wrong, the partial file is gone
// afterwards and the name holds what it held before.
ReplaceResult replaceFile(const std::string& name, const std::function<Status(const std::string& partial)>& writeNew,
                          PartialName partialName, ExistingName existing);
