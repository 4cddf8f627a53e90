// The programs a normal map is made for, and what each reads: the channel
// order, the direction of +Y, the container and the header marks. `--for
// NAME` applies one row; options after it change a part of it. The header
// says the row's order in whichever container the file ends in (an "A2XY"
// tag in a legacy header of X-first blocks), so no row names the tag.
#pragma once

#include <string>
#include <vector>

#include "tool/Conversion.h"

struct Destination {
    const char* name;
    BlockOrder order;
    GreenDirection green;
    Container container;
    DdsNormalFlag normalFlag;
    BlockPadding padding;
    const char* why;  // for --help: what the destination reads
};

// Null for a name no row has.
const Destination* findDestination(const std::string& name);
// Every row, in the table's order.
std::vector<Destination> everyDestination();

// "directx, unreal, ..." in the table's order.
std::string destinationNames();

// One line a destination for --help: its name, what it sets, and why.
std::string destinationHelp();
