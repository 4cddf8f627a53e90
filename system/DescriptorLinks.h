// Names that lead to an open file descriptor rather than to a file:
// /dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N, /proc/<process>/fd/N and
// any link to one of them. The system resolves such a name to whatever the
// descriptor has open, such as the log standard output is appended to, so
// a file reached through one must never be replaced.
#pragma once

#include <string>

// True when a link met while resolving `name`, in any of its parts, is a
// descriptor link (a link in a process's fd folder of /proc). Always false
// where the system has no such links.
bool leadsThroughDescriptorLink(const std::string& name);
