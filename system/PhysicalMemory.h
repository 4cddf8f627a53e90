// How much memory the machine has, for budgets that take a share of it.
#pragma once

#include <cstdint>

// The machine's physical memory in bytes; 0 when the system will not say.
uint64_t physicalMemoryBytes();
