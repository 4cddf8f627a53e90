// The programs a normal map is made for, and what each reads: the channel
// order, the direction of +Y, the container and the header marks. `--for
// NAME` applies one row; options after it change a part of it.
#pragma once

#include <string>

#include "tool/Conversion.h"

struct Destination {
    const char* name;
    BlockOrder order;
    GreenDirection green;
    Container container;
    DdsOrderTag orderTag;
    DdsNormalFlag normalFlag;
    BlockPadding padding;
    const char* why;  // for --help: what the destination reads
};

// Null for a name no row has.
const Destination* findDestination(const std::string& name);

// "directx, unreal, ..." in the table's order.
std::string destinationNames();

// One line a destination for --help: its name, what it sets, and why.
std::string destinationHelp();
