/*
 * Joins the words of the SLOPE_KERNELS rows into one text, so a row added to the table shows in
 * both lists with no change here.
 */
#include "normals/SlopeKernels.h"

#include <iterator>

namespace {

// The kernels' words in table order, as "a, b, c or d".
template <typename Words>
std::string listedInTableOrder(Words wordsOf)
{
    std::string list;
    for (auto kernel = std::begin(SLOPE_KERNELS); kernel != std::end(SLOPE_KERNELS); ++kernel)
        list += (kernel == std::begin(SLOPE_KERNELS)     ? ""
                 : kernel + 1 == std::end(SLOPE_KERNELS) ? " or "
                                                          : ", ") +
                wordsOf(*kernel);
    return list;
}

}  // namespace

std::string slopeFilterNames()
{
    return listedInTableOrder([](const SlopeKernel& kernel) { return std::string(kernel.name); });
}

std::string slopeFilterNamesWithNotes(SlopeFilter byDefault)
{
    return listedInTableOrder([byDefault](const SlopeKernel& kernel) {
        std::string words = kernel.name;
        if (kernel.filter == byDefault) words += " (the default)";
        // A null note must be skipped, as it cannot be appended to a string. With SOBEL5 as the
        // default both brackets follow the name: "sobel5 (the default) (5 x 5, smoother for noisy
        // heights)".
        if (kernel.note) words += std::string(" (") + kernel.note + ")";
        return words;
    });
}
