/*
 * Gives system/ReplaceFile a step that creates the partial file, has the caller's function fill it
 * and reports whether both went well.
 */
#include "tool/OutputFile.h"

#include "system/ReplaceFile.h"

bool replaceFile(const std::string& name, const std::function<bool(FileWriter&)>& write)
{
    const auto writeNew = [&write](const std::string& partial) {
        FileWriter writer;
        if (!writer.create(partial.c_str())) return false;
        const bool wrote = write(writer);
        // finish() stands first so that it runs even when `write` failed.
        return writer.finish() && wrote;  // a failed writer removes its file
    };
    return replaceFile(name, writeNew, PartialName::OF_THIS_PROCESS, ExistingName::FOLLOWED_TO_A_WRITABLE_FILE) ==
           ReplaceOutcome::REPLACED;
}
