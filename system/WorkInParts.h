// Work shared out among threads where the system will start them. A part
// whose thread cannot be had (no memory for its stack, a limit on threads)
// is done on the calling thread instead, so the work always gets done and
// its result never depends on how many threads ran it.
#pragma once

#include <new>
#include <system_error>
#include <thread>
#include <vector>

// Calls part(i) once for each i in [0, parts) and returns when all are
// done: part 0 on the calling thread, each other on a thread of its own,
// or after part 0 on the calling thread when its thread did not start.
template <typename Part>
void runInParts(int parts, const Part& part)
{
    std::vector<std::thread> helpers;
    int started = 1;  // parts [1, started) run on helpers
    try {
        if (parts > 1) helpers.reserve(size_t(parts - 1));
        for (; started < parts; ++started) helpers.emplace_back([&part, started] { part(started); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {}
    part(0);
    for (int i = started; i < parts; ++i) part(i);
    for (std::thread& helper : helpers) helper.join();
}
