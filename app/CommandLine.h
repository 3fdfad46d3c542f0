#pragma once
// The command line: the optional window size and the options --help (-h)
// and --version. The options are handled before anything opens a display,
// so they work from any shell.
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

// The value of --render-scale when argv[at] is that option ("--render-scale=S",
// or "--render-scale S", which moves `at` onto S; "" when S is missing),
// else null.
const char* renderScaleValue(int argc, char** argv, int& at);
// Reads a render scale: a number from 0.5 to 1, nothing after it.
bool parseRenderScale(const char* text, float& scale);
// The scale the arguments fix (the last one given); false when none.
bool renderScaleOption(int argc, char** argv, float& scale);
// The file of --ghost FILE (also --ghost=FILE) or of --replay FILE when
// `name` is "--replay"; null when the option is not given. The last wins.
const char* runFileOption(int argc, char** argv, const char* name);
// Whether argument i is the file of the option before it (--ghost FILE),
// and so neither an option nor a window size.
bool isOptionValue(int argc, char** argv, int i);

// Whether the arguments ask to start with the sound off (--mute).
bool muteOption(int argc, char** argv);

// Whether the arguments ask for the default settings, neither read nor
// written (--no-settings).
bool noSettingsOption(int argc, char** argv);

// Reads a decimal int the way stream extraction does: leading white space
// skipped, reading stops at the first character that cannot continue the
// number; fails when nothing is read or the number does not fit an int.
bool parseSizeArgument(const char* text, int& out);

// The largest window side the game asks for: the viewport limit that every
// GL 4.x implementation guarantees, and well inside X's 16-bit window sizes.
constexpr int MaxWindowSize = 16384;

// Whether a window of this size may be requested at all.
bool windowSizeSupported(int width, int height);
