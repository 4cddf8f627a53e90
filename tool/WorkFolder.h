// A private folder for one conversion's temporary files: made new in the
// system's folder for temporary files, open to this user only, so runs side
// by side never see each other's files and no other user can plant a name
// in it.
#pragma once

#include <string>

#include "system/InterruptCleanup.h"
#include "system/Status.h"

class WorkFolder {
public:
    WorkFolder() = default;
    ~WorkFolder() { remove(); }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the folder, or says why none can be made (with the system's
    // reason). An interruption removes it once empty.
    Status create();
    // Removes the folder, which must be empty by then.
    void remove();

    const std::string& path() const { return path_; }
    std::string file(const char* name) const;

private:
    std::string path_;
    RemoveOnInterrupt removeOnInterrupt_;
};

// The system's folder for temporary files: TMPDIR (TEMP/TMP on Windows) when set.
std::string temporaryFilesFolder();
