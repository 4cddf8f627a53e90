#include "tool/Pipeline.h"

int main(int argc, char** argv) { return runBumpweld(argc, argv); }
