// embed-convert IN OUT: reads the height map IN into memory, converts it
// with the default settings (a DDS file of 3Dc blocks with its whole mip
// chain) and writes OUT. Exit status 0 when OUT is written, 1 otherwise.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "engine/Engine.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: embed-convert IN OUT\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }

    const EngineSettings settings;  // the defaults: what `bumpweld -o OUT -- IN` makes
    std::vector<Output> outputs = outputsInMemory(settings);
    const ConversionResult converted = convertBytes({bytes.data(), bytes.size(), argv[1]}, outputs, settings);
    if (!converted) {
        std::cerr << converted.fragment() << "\n";
        return 1;
    }

    const std::vector<uint8_t>& file = outputs.front().bytes;
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
