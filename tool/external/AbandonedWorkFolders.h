// What a run that was killed outright leaves in the folder for temporary
// files: its private folder, with its lock no longer held.
#pragma once

#include <string>
#include <vector>

// Removes from `folder` each private folder of this user whose lock no one
// holds: the lock, the `fileNames` in it and then the folder, and only if
// that leaves it empty. Links are never followed, and a folder that is not
// a real directory owned by this user and closed to others is not touched.
void removeAbandonedWorkFolders(const std::string& folder, const std::vector<std::string>& fileNames);
