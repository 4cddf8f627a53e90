// Ownership of the buffers a mip chain is built in, for the writers that
// make one level after another.
#pragma once

#include <cstdlib>
#include <functional>

// A buffer from malloc or allocateLarge, freed when it goes out of scope.
struct FreeOnExit {
    unsigned char* buffer = nullptr;
    ~FreeOnExit() { std::free(buffer); }
};

// Calls a level's release when it goes out of scope, once: level 0 is the
// caller's, given back as soon as the level below it is made.
struct ReleaseOnExit {
    std::function<void()> release;
    void operator()()
    {
        if (release) release();
        release = nullptr;
    }
    ~ReleaseOnExit() { (*this)(); }
};
