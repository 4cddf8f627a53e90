// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole-file helpers for inspecting what writers produce.
std::string readAll(const std::string& fileName);
void writeAll(const std::string& fileName, const std::string& bytes);
bool fileExists(const std::string& fileName);
