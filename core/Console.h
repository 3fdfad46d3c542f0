#pragma once
#include <string>

// Fatal start-up failures: the message goes to standard error, then the
// console waits for a key (only when a person can press one: standard input
// is a terminal), then the process ends with exit code 1.
[[noreturn]] void fatalError(const std::string& message);

// Waits for one key press when standard input is a terminal; returns at once
// for scripts and CI, which have nobody to press it.
void consolePause();

// A file's name (or words read from a file) as a console line shows it: a
// newline in it would break the one line, an escape sequence would reach
// the terminal. Control characters are written as C escapes (\n, \t,
// \x1b), and so are bytes that are not UTF-8 and the C1 controls, which some
// terminals obey too; everything else is shown as it is.
std::string shownName(const std::string& name);
