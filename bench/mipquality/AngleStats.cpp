#include "bench/mipquality/AngleStats.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double DEGREES_PER_RADIAN = 180.0 / M_PI;
constexpr double PERCENTILE = 0.99;

double tilt(const NormalLevel& level, size_t i)
{
    return std::atan2(std::hypot(level.x[i], level.y[i]), level.z[i]) * DEGREES_PER_RADIAN;
}

// atan2 of the cross and dot products stays exact for small angles, where
// acos of the dot product loses them.
double angleBetween(const NormalLevel& a, const NormalLevel& b, size_t i)
{
    const double cx = a.y[i] * b.z[i] - a.z[i] * b.y[i];
    const double cy = a.z[i] * b.x[i] - a.x[i] * b.z[i];
    const double cz = a.x[i] * b.y[i] - a.y[i] * b.x[i];
    const double dot = a.x[i] * b.x[i] + a.y[i] * b.y[i] + a.z[i] * b.z[i];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * DEGREES_PER_RADIAN;
}

// The nearest-rank percentile: the smallest value at least `fraction` of them do not exceed.
double percentile(std::vector<double>& values, double fraction)
{
    const size_t rank = size_t(std::ceil(fraction * double(values.size())));
    const auto nth = values.begin() + std::ptrdiff_t(std::max<size_t>(rank, 1) - 1);
    std::nth_element(values.begin(), nth, values.end());
    return *nth;
}

}  // namespace

AngleStats compareLevel(const NormalLevel& decoded, const NormalLevel& reference)
{
    const size_t count = decoded.size();
    std::vector<double> angles(count);
    double bias = 0, angle = 0;
    for (size_t i = 0; i < count; ++i) {
        bias += tilt(decoded, i) - tilt(reference, i);
        angles[i] = angleBetween(decoded, reference, i);
        angle += angles[i];
    }
    AngleStats stats;
    stats.tiltBias = bias / double(count);
    stats.meanAngle = angle / double(count);
    stats.p99Angle = percentile(angles, PERCENTILE);
    return stats;
}
