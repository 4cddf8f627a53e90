#include "preview/PictureFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bytes/AsciiText.h"
#include "image/FileKinds.h"
#include "system/FileSystem.h"
#include "system/ReplaceFile.h"

namespace {

using Saver = bool (*)(const Image& picture, const char* fileName, int jpegQuality);

// The record's writers take any name; the partial file's does not end in
// the picture's extension, so the writer is picked here by the name it
// will take. Keyed by the first extension of each kind the library writes.
struct SaverRow {
    const char* extension;
    Saver save;
};

const SaverRow SAVERS[] = {
    {".dds", [](const Image& p, const char* name, int) { return p.saveDDS(name, RGB_ORDER); }},
    {".tga", [](const Image& p, const char* name, int) { return p.saveTGA(name, RGB_ORDER); }},
    {".png", [](const Image& p, const char* name, int) { return p.savePNG(name, RGB_ORDER); }},
    {".jpg", [](const Image& p, const char* name, int quality) { return p.saveJPEG(name, RGB_ORDER, quality); }},
    {".pcx", [](const Image& p, const char* name, int) { return p.savePCX(name, RGB_ORDER); }},
    {".bmp", [](const Image& p, const char* name, int) { return p.saveBMP(name, RGB_ORDER); }},
};

// The saver for the kind whose extensions hold the name's (".jpeg" is ".jpg").
Saver saverFor(const std::string& name)
{
    const char* dot = std::strrchr(name.c_str(), '.');
    if (!dot) return nullptr;
    for (const ImageFileKind& kind : writableFileKinds())
        for (const std::string& extension : kind.extensions)
            if (equalsIgnoringCase(dot, extension.c_str()))
                for (const SaverRow& row : SAVERS)
                    if (kind.extensions.front() == row.extension) return row.save;
    return nullptr;
}

// The writers keep the system's reason in errno.
Status notWritten(int errorNumber)
{
    return errorNumber != 0 ? Status::systemError("cannot write", errorNumber)
                            : Status::refused("no writer for this extension");
}

}  // namespace

Status writePicture(const Image& picture, const std::string& name, const std::string& input, int jpegQuality)
{
    const Saver save = saverFor(name);
    if (!save) return notWritten(0);
    if (sameFile(input.c_str(), name.c_str()))
        return Status::refused("is the input file; the preview never writes over the file it reads");
    const auto writeNew = [&](const std::string& partial) {
        // Made new here, so nothing is written through a link planted at the name.
        errno = 0;
        FILE* made = createNewFile(partial.c_str());
        if (!made) return notWritten(errno);
        std::fclose(made);
        errno = 0;
        return save(picture, partial.c_str(), jpegQuality) ? Status() : notWritten(errno);
    };
    return replaceFile(name, writeNew, PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE).status;
}
