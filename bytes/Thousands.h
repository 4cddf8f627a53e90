// Counts in messages, grouped by thousands so a size is read at a glance.
#pragma once

#include <cstdint>
#include <string>

// 536870911 as "536,870,911".
inline std::string withThousands(int64_t n)
{
    std::string digits = std::to_string(n);
    for (int at = int(digits.size()) - 3; at > 0 && digits[size_t(at - 1)] != '-'; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}
