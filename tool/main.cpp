/*
 * Prepares the process first, then exits with whatever status runBumpweld returns.
 */
#include "system/ProcessStart.h"
#include "tool/Pipeline.h"

int main(int argc, char** argv)
{
    prepareProcess();
    return runBumpweld(argc, argv);
}
