// Where a height map's heights come from, and how a reader hands over the
// samples they are taken from.
#pragma once

#include <string>

// LUMA reduces colour to grey with the luma weights (image/Luma.h); the
// others take one channel, or the mean of red, green and blue rounded to
// nearest, at the depth the file stores it.
enum class HeightSource { LUMA, RED, GREEN, BLUE, ALPHA, AVERAGE };

// The channels a file holds. Grey stands for red, green and blue alike.
enum class ChannelsHeld { GREY, GREY_ALPHA, RED_GREEN, RGB, RGBA };

// Whether a reader applies the steps a file asks for to show it (gamma
// correction, alpha composited over a background colour), or hands over
// the samples as stored: heights are data, not colours.
enum class SampleValues { AS_DISPLAYED, AS_STORED };
inline constexpr SampleValues SAMPLES_AS_DISPLAYED = SampleValues::AS_DISPLAYED;
inline constexpr SampleValues SAMPLES_AS_STORED = SampleValues::AS_STORED;

// What a sink wants of a reader's channels: colour to be reduced to grey
// (8-bit channels, a background composited as asked), or each channel
// apart, alpha never blended into the others and 16-bit channels kept
// 16-bit.
enum class ChannelReading { AS_COLOUR, EACH_CHANNEL };

// The name a height source goes by ("alpha"); also what --height takes.
const char* heightSourceName(HeightSource source);
// The source named `name`; false for a name that is none.
bool heightSourceNamed(const char* name, HeightSource& source);
// The names --height takes, as "luma, red, ... or average".
std::string heightSourceNames();

// Null when `held` has every channel `source` reads, else the first it
// lacks ("alpha").
const char* channelMissingFor(HeightSource source, ChannelsHeld held);
