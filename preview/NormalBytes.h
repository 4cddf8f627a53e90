// A normal's components as bytes, and Z rebuilt from X and Y as a shader
// does.
#pragma once

#include <cmath>

struct UnitNormal {
    double x, y, z;
};

// Bumpweld writes a component c as (c + 1) * 127.5 rounded down, so a byte
// stands for the middle of its step: flat ground's 127 is 0, and the 254 - b
// that --flip-y writes reads as exactly the opposite of b. (Reading b as
// b / 127.5 - 1 would tilt every normal half a step toward -X and -Y.)
inline double componentOf(unsigned char byte) { return (byte - 127) / 127.5; }

// sqrt(max(0, 1 - x^2 - y^2)): a pair past the unit circle, which block
// rounding can give, lies flat.
inline double rebuiltZ(double x, double y)
{
    const double zz = 1.0 - x * x - y * y;
    return zz > 0 ? std::sqrt(zz) : 0.0;
}

// The normal made unit length; never of length 0, as Z is 0 only where X
// and Y reach the unit circle.
inline UnitNormal normalOf(unsigned char xByte, unsigned char yByte)
{
    const double x = componentOf(xByte), y = componentOf(yByte), z = rebuiltZ(x, y);
    const double length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

// Z as the decoded picture shows it: the rebuilt value as it stands.
inline unsigned char zByteOf(unsigned char xByte, unsigned char yByte)
{
    return (unsigned char)std::lround(127.5 + 127.5 * rebuiltZ(componentOf(xByte), componentOf(yByte)));
}
