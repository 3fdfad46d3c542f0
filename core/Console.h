#pragma once
#include <string>

// Fatal start-up failures: the message goes to standard error, then the
// console waits for a key (only when a person can press one: standard input
// is a terminal), then the process ends with exit code 1.
[[noreturn]] void fatalError(const std::string& message);

// Waits for one key press when standard input is a terminal; returns at once
// for scripts and CI, which have nobody to press it.
void consolePause();
