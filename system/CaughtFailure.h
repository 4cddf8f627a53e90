// What a whole run says when an exception reaches it, so that no failure
// ever ends the process with an abort: one reason for "<file>: <reason>".
#pragma once

#include <exception>
#include <string>

// "out of memory" for memory that ran out or a thread whose stack could not
// be had; otherwise the exception's own words.
std::string reasonForCaught(const std::exception& failure);
