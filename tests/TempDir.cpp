/*
 * Gives a test a directory of its own for the lifetime of a TempDir, and moves whole files to and
 * from strings. The constructor claims the directory and the destructor deletes it with its
 * contents, so paths inside it must not outlive the object. The file helpers work on any path and
 * open in binary mode, which keeps bytes unchanged.
 */
#include "tests/TempDir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

// A fresh directory under a random name; create_directory reports a name
// that is taken, so two tests never share one.
TempDir::TempDir()
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << "bumpweld-test-" << std::hex << random();
        const std::filesystem::path candidate = base / name.str();
        // False means the directory already exists and another name is tried; other errors throw
        // from here at once.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory in " + base.string());
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would normally terminate the test program.
    std::filesystem::remove_all(path_, ignored);
}

std::string readAll(const std::string& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeAll(const std::string& fileName, const std::string& bytes)
{
    std::ofstream out(fileName, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

bool fileExists(const std::string& fileName) { return std::filesystem::exists(fileName); }
