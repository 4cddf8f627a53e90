/*
 * Reads the index of the corpus and matches its files to reference pictures. The folder is found
 * once and cached; without INDEX.tsv its root is empty, and the entries and the name table come
 * out empty too. Rows become entries on first use, in file order, and the same vector is handed
 * out afterwards. The reference search tries a fixed table, then paths built from the entry's own
 * path, and last a scan of the ref folders.
 */
#include "tests/CorpusIndex.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Empty fields between tabs are kept, so columns hold their positions, but an empty field after
// the last tab is dropped: "a\t\tb" gives three fields, "a\tb\t" only two.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    return fields;
}

// Text that does not start with a digit, a minus sign included, counts as unknown and gives 0.
int sideOf(const std::string& text)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    return std::atoi(text.c_str());
}

std::string lowerCase(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The error code form makes an unreadable path count as no file instead of throwing.
bool isFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// Reference decodes that no naming rule finds: files the corpus generated
// from other corpus images, losslessly.
const std::map<std::string, std::string> GENERATED_FROM = {
    {"pcx/generated-imagemagick/im_24bit_hopper.pcx", "png/pillow/hopper.png"},
};

// Every reference decode of a format by lower-case file name, for suites
// whose references live in another suite's folder (the Truevision TGA files).
const std::map<std::string, std::string>& referencesByName()
{
    static const std::map<std::string, std::string> byName = [] {
        std::map<std::string, std::string> names;
        const std::string root = corpusRoot();
        if (root.empty()) return names;
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            if (!item.is_regular_file() || item.path().parent_path().filename() != "ref") continue;
            const std::string relative = fs::relative(item.path(), root).string();
            const std::string format = relative.substr(0, relative.find('/'));
            // Keys look like "tga/name.tga.png". When two folders hold the same name, emplace
            // keeps whichever the scan met first, and directory order is unspecified.
            names.emplace(format + "/" + lowerCase(item.path().filename().string()), relative);
        }
        return names;
    }();
    return byName;
}

}  // namespace

std::string corpusRoot()
{
    static const std::string root = [] {
        const fs::path path(BUMPWELD_CORPUS);
        return isFile(path / "INDEX.tsv") ? fs::canonical(path).string() : std::string();
    }();
    return root;
}

std::string corpusMissing()
{
    return "no corpus at " + fs::path(BUMPWELD_CORPUS).lexically_normal().string() +
           ": the public conformance corpus of picture files (PngSuite, bmpsuite and other suites' test files, "
           "with INDEX.tsv) is read in place from ../shared/corpus beside the checkout when it is there "
           "(README.md, Supported files)";
}

const std::vector<CorpusEntry>& corpusEntries()
{
    static const std::vector<CorpusEntry> entries = [] {
        std::vector<CorpusEntry> rows;
        if (corpusRoot().empty()) return rows;
        std::ifstream index(corpusRoot() + "/INDEX.tsv");
        std::string line;
        std::getline(index, line);  // column names
        while (std::getline(index, line)) {
            const std::vector<std::string> f = splitTabs(line);
            // Column 5 is not used, but the row must reach column 6, the suite's verdict; shorter
            // rows are skipped silently.
            if (f.size() < 7) continue;
            rows.push_back({f[0], f[1], f[2], sideOf(f[3]), sideOf(f[4]), f[6]});
        }
        return rows;
    }();
    return entries;
}

// The order matters, since the first candidate that exists wins: the fixed table (returned without
// looking on disk), the name given in the description, the folders nearest the file, then the
// format-wide table.
std::string referenceDecodeFor(const CorpusEntry& entry)
{
    const auto generated = GENERATED_FROM.find(entry.path);
    if (generated != GENERATED_FROM.end()) return generated->second;

    const fs::path file(entry.path);
    const std::string name = file.filename().string(), stem = file.stem().string();
    // <format>/<suite>/...: the suite's own ref folder, or one beside the file.
    auto part = file.begin();
    // The path needs at least two parts. For bmp/bmpsuite/g/x.bmp the suite is bmp/bmpsuite and
    // the rest is g, so the folders tried are bmp/bmpsuite/g/ref, bmp/bmpsuite/ref/g and
    // bmp/bmpsuite/ref, each with x.bmp.png before x.png.
    const fs::path suite = fs::path(*part) / *std::next(part);
    const fs::path inSuite = fs::relative(file.parent_path(), suite);

    std::vector<fs::path> candidates;
    const std::string marker = "[reference: ref/";  // bmpsuite names its reference in the description
    const size_t named = entry.description.find(marker);
    if (named != std::string::npos) {
        const size_t start = named + marker.size();
        candidates.push_back(suite / "ref" /
                             entry.description.substr(start, entry.description.find_first_of(",]", start) - start));
    }
    for (const fs::path& folder : {file.parent_path() / "ref", suite / "ref" / inSuite, suite / "ref"})
        for (const std::string& candidate : {name + ".png", stem + ".png"}) candidates.push_back(folder / candidate);

    const std::string root = corpusRoot();
    for (const fs::path& candidate : candidates)
        if (isFile(root / candidate)) return candidate.lexically_normal().string();
    const auto byName = referencesByName().find(entry.format + "/" + lowerCase(name) + ".png");
    return byName == referencesByName().end() ? "" : byName->second;
}
