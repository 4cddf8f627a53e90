// The chain's geometry asked of sides and a format alone, with no record.
#include <gtest/gtest.h>

#include <climits>

#include "image/Geometry.h"

namespace {

TEST(Geometry, LevelSidesStopAtOne)
{
    const struct {
        int side, level, expected;
    } rows[] = {
        {256, 0, 256},    {256, 3, 32},     {5, 1, 2},        {5, 2, 1},
        {5, 9, 1},        {1, 0, 1},        {0, 0, 1},        {300, -2, 300},         // a negative level is level 0
        {INT_MAX, 30, 1}, {INT_MAX, 31, 1}, {INT_MAX, 40, 1}, {INT_MAX, INT_MAX, 1},  // no shift past the int
    };
    for (const auto& row : rows)
        EXPECT_EQ(levelSide(row.side, row.level), row.expected) << row.side << " at level " << row.level;
}

TEST(Geometry, BlocksAcrossRoundUpWithoutOverflow)
{
    const int rows[][2] = {{1, 1}, {3, 1}, {4, 1}, {5, 2}, {8, 2}, {9, 3}, {INT_MAX, (INT_MAX / 4) + 1}};
    for (const auto& row : rows) EXPECT_EQ(blocksAcross(row[0]), row[1]) << row[0];
}

}  // namespace
