// What careful writers need of the file system beyond stdio: telling what a
// name is without following links, making a name free for a new file,
// creating a file only where none exists, renaming over a file, and telling
// whether two names are one file.
#pragma once

#include <cstdio>

enum class EntryKind { MISSING, REGULAR_FILE, DIRECTORY, OTHER };

// What the name itself is: a symbolic link is OTHER, whatever it points at.
EntryKind entryKindOf(const char* name);

// True when the name leads, through links if need be, to a regular file:
// not a directory, FIFO or device, whose reading could block or never end.
bool isRegularFile(const char* name);

// True when the name leads, through links if need be, to anything at all.
bool existsThroughLinks(const char* name);

// Removes what stands at `name` unless it is a directory: a file, or a link
// (never its target), FIFO or device node. True when the name is free.
bool clearForNewFile(const char* name);

// Creates `name` for writing; fails if anything at all stands there, a link
// included, so nothing is ever written through a planted link.
FILE* createNewFile(const char* name);

// Renames `from` to `to`, replacing a file at `to`. Where an open file
// cannot be replaced or removed (Windows), this and clearForNewFile wait a
// moment for a file another program holds open.
bool renameOver(const char* from, const char* to);

// True when both names exist and are the same file (links and hard links included).
bool sameFile(const char* a, const char* b);
