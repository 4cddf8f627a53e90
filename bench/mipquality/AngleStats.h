// How far a level of decoded normals lies from its reference, in degrees.
// Tilt is the angle from the surface normal (0, 0, 1); the bias is the mean
// of tilt(decoded) - tilt(reference), negative where the level came out
// flatter than it should. The angle is the one between the two normals.
#pragma once

#include "bench/mipquality/UnitNormals.h"

struct AngleStats {
    double tiltBias = 0, meanAngle = 0, p99Angle = 0;
};

// `decoded` and `reference`: unit normals of the same sides.
AngleStats compareLevel(const NormalLevel& decoded, const NormalLevel& reference);
