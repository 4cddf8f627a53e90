// Which channel's half comes first in each 16-byte two-channel (3Dc, BC5)
// block: the writers' setting and the readers' fact, one enum for both.
#pragma once

enum class BlockOrder {
    Y_FIRST,  // this tool's default, and legacy "ATI2" files without a tag
    X_FIRST,  // BC5's order: "BC5U", DX10 BC5, and "A2XY"-tagged "ATI2" files
};
