/*
 * Hands the caller's write function a FileWriter, either over standard output or over a partial
 * file that replaceFile puts in place. Both ways end in writtenWhole, which closes the writing and
 * picks the status.
 */
#include "engine/OutputFile.h"

#include <cstdio>

#include "system/ReplaceFile.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The writer's own failure comes first: it has the system's reason.
Status writtenWhole(FileWriter& writer, const std::function<Status(FileWriter&)>& write)
{
    const Status made = write(writer);
    // Finished before its status is read, so a failure in finishing counts too.
    writer.finish();  // a failed writer removes its file
    return writer.status() ? made : writer.status();
}

}  // namespace

Status writeOutputFile(const std::string& name, const std::function<Status(FileWriter&)>& write)
{
    if (name == STANDARD_OUTPUT_NAME) {
#ifdef _WIN32
        // In text mode Windows would put a carriage return before each 0x0A byte of the blocks.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        std::fflush(stdout);
        FileWriter writer;
        writer.attach(stdout);
        return writtenWhole(writer, write);
    }
    const auto writeNew = [&write](const std::string& partial) {
        FileWriter writer;
        if (!writer.create(partial.c_str())) return writer.status();
        return writtenWhole(writer, write);
    };
    return replaceFile(name, writeNew, PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE).status;
}
