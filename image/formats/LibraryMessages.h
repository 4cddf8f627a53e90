// What the picture libraries say as they work (libpng's warnings and
// errors, libjpeg's "Premature end of JPEG file"), a line at a time: on
// standard error, as their own handlers print them, unless a caller on
// this thread takes them for as long as a LibraryMessagesTo lives. A
// library that prints nothing of its own takes them.
#pragma once

#include <functional>
#include <string>

#include "image/LoadResult.h"

class LibraryMessagesTo {
public:
    using Sink = std::function<void(const std::string& line)>;
    explicit LibraryMessagesTo(Sink sink);
    ~LibraryMessagesTo();
    LibraryMessagesTo(const LibraryMessagesTo&) = delete;
    LibraryMessagesTo& operator=(const LibraryMessagesTo&) = delete;

private:
    friend void sayLibraryMessage(const char* prefix, const char* message);
    Sink sink_;
    LibraryMessagesTo* outer_;
};

// Says "<prefix><message>\n" to the taker on this thread, or on standard error.
void sayLibraryMessage(const char* prefix, const char* message);

// Runs a header check, holding what the libraries say meanwhile: said once
// the check refuses the file, as its decode would have said it; dropped
// when the check lets the decode go on, which says it again.
LoadResult holdingLibraryMessages(const std::function<LoadResult()>& check);
