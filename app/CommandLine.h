#pragma once
// The options the game takes besides its window size: --help (-h) and
// --version. They are handled before anything opens a display, so they work
// from any shell.
#include <iosfwd>
#include <string>

// Whether an argument is meant as an option rather than a size: it starts
// with '-' followed by something other than a digit ("-5" stays a size, so
// that it reaches the window's own size check as before).
bool isOption(const char* argument);

// The usage text: the optional size, the controls in short and where the
// game looks for its files.
std::string usageText();

// Handles the options among the arguments, in order: --help and -h print the
// usage on `out` and give 0, --version prints the version on `out` and gives
// 0, any other option prints the usage on `err` and gives 2. Returns -1 when
// there is no option and the game should start.
int handleOptions(int argc, char** argv, std::ostream& out, std::ostream& err);
