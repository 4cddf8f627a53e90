// What both platforms' children share: the words for how one ended.
#include "system/ChildProcess.h"

std::string howChildEnded(const ChildEnd& end)
{
    if (end.exitStatus >= 0) return "ended with status " + std::to_string(end.exitStatus);
    if (!end.abnormalEnd.empty()) return "ended by " + end.abnormalEnd;
    return "ended, but how is not known";
}
