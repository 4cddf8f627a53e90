/*
 * Maps height sources to and from their names and finds which channel a file lacks for one.
 * SOURCES drives the name lookups and the list of names; channelMissingFor compares the bits a
 * source reads there with the bits HELD grants the file. The tables are constant, so the functions
 * share no changing state.
 */
#include "image/HeightSource.h"

#include <cstring>
#include <iterator>

namespace {

// Channel bits of what a source reads and a file holds.
constexpr unsigned RED = 1, GREEN = 2, BLUE = 4, ALPHA = 8;
constexpr unsigned COLOUR = RED | GREEN | BLUE;

// A new HeightSource needs a row here: without one its name is empty and channelMissingFor takes
// it to read nothing. Row order is also the order in which the names are listed.
const struct {
    HeightSource source;
    const char* name;
    unsigned reads;  // LUMA reads none apart: every file has a grey
} SOURCES[] = {
    // clang-format off
    {HeightSource::LUMA,    "luma",    0},
    {HeightSource::RED,     "red",     RED},
    {HeightSource::GREEN,   "green",   GREEN},
    {HeightSource::BLUE,    "blue",    BLUE},
    {HeightSource::ALPHA,   "alpha",   ALPHA},
    {HeightSource::AVERAGE, "average", COLOUR},
    // clang-format on
};

const struct {
    ChannelsHeld held;
    unsigned channels;
} HELD[] = {
    // clang-format off
    {ChannelsHeld::GREY,       COLOUR},
    {ChannelsHeld::GREY_ALPHA, COLOUR | ALPHA},
    {ChannelsHeld::RED_GREEN,  RED | GREEN},
    {ChannelsHeld::RGB,        COLOUR},
    {ChannelsHeld::RGBA,       COLOUR | ALPHA},
    // clang-format on
};

const struct {
    unsigned bit;
    const char* name;
} CHANNEL_NAMES[] = {{RED, "red"}, {GREEN, "green"}, {BLUE, "blue"}, {ALPHA, "alpha"}};

}  // namespace

const char* heightSourceName(HeightSource source)
{
    for (const auto& row : SOURCES)
        if (row.source == source) return row.name;
    return "";
}

bool heightSourceNamed(const char* name, HeightSource& source)
{
    for (const auto& row : SOURCES) {
        // The match is exact, case included, and `source` stays as it was when no row fits.
        if (std::strcmp(row.name, name) != 0) continue;
        source = row.source;
        return true;
    }
    return false;
}

std::string heightSourceNames()
{
    std::string names;
    // Each name brings the separator before it: nothing for the first, " or " for the last, a
    // comma for those between.
    for (auto row = std::begin(SOURCES); row != std::end(SOURCES); ++row)
        names += (row == std::begin(SOURCES)     ? ""
                  : row + 1 == std::end(SOURCES) ? " or "
                                                 : ", ") +
                 std::string(row->name);
    return names;
}

const char* channelMissingFor(HeightSource source, ChannelsHeld held)
{
    unsigned reads = 0, has = 0;
    for (const auto& row : SOURCES)
        if (row.source == source) reads = row.reads;
    for (const auto& row : HELD)
        if (row.held == held) has = row.channels;
    // Goes red, green, blue, alpha, which decides the channel reported first. AVERAGE reads bits 7
    // and RED_GREEN holds 3, so the answer is "blue".
    for (const auto& channel : CHANNEL_NAMES)
        if ((reads & channel.bit) && !(has & channel.bit)) return channel.name;
    return nullptr;
}
