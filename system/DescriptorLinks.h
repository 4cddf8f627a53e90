// Links of a process in /proc, which the system resolves to whatever the
// process has open rather than by their text: its descriptors
// (/proc/<process>/fd/N, and so /dev/stdout, /dev/stderr, /dev/stdin,
// /dev/fd/N), its program file (exe), its current and root folders (cwd,
// root) and its mapped files (map_files/*), for every process and thread
// (/proc/self, /proc/thread-self, /proc/<process>/task/<thread>). A name that
// leads through one may reach the log standard output is appended to, or the
// running program's own file, which must never be replaced.
#pragma once

#include <string>

enum class ProcessLink {
    NONE,
    DESCRIPTOR,  // a link in a process's fd folder
    OTHER,       // any other link of a process: exe, cwd, root, map_files/*
};

// The first process link met while resolving `name`, in any of its parts
// (the links at the top of /proc, such as /proc/self, only lead to a
// process's folder and are followed). Always NONE where the system has no
// such links.
ProcessLink processLinkOn(const std::string& name);
