#pragma once
// The command line, read in one pass into one value that the rest of the
// start takes: the window size, the window system, the sound, the settings,
// the render scale and the run files, or the answer to --help (-h),
// --version or an option the game does not take. The options are answered
// before anything opens a display, so they work from any shell.
#include <iosfwd>
#include <string>

struct LaunchOptions {
    // -1: the game starts. Else the process's exit code, the answer printed:
    // 0 after --help or --version, 2 after an option the game turns away.
    int exitCode = -1;
    const char* program = "";  // argv[0], named when a size is given

    // WIDTH HEIGHT: the first two arguments that are neither an option nor
    // an option's value (a third and more are ignored; one alone is turned
    // away like a bad option). Given, each is read or not (the game then
    // ends with its own line).
    bool sizeGiven = false;
    bool widthRead = false;
    bool heightRead = false;
    int width = 0;
    int height = 0;

    const char* platform = nullptr;  // --platform=NAME, the last one; null: none
    bool muted = false;              // --mute
    bool noSettings = false;         // --no-settings
    bool scaleFixed = false;         // --render-scale S
    float renderScale = 1.0f;
    const char* ghostFile = nullptr;   // --ghost FILE, the last one
    const char* replayFile = nullptr;  // --replay FILE, the last one
};

// Reads the arguments, in order. --help and -h print the usage on `out`,
// --version the version on `out`; an option the game does not take, one
// without a value it can use, or a window width without a height prints its
// line and the usage on `err`. The
// first of these ends the reading (see exitCode); nothing is printed while
// the game is to start. The value points into argv.
LaunchOptions readCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

// Whether an argument is meant as an option rather than a size: it starts
// with '-' followed by something other than a digit ("-5" stays a size, so
// that it reaches the window's own size check as before).
bool isOption(const char* argument);

// The usage text: the optional size, the options, the controls in short and
// where the game looks for its files.
std::string usageText();

// Reads a render scale: a number from 0.5 to 1, nothing after it.
bool parseRenderScale(const char* text, float& scale);

// Reads a decimal int the way stream extraction does: leading white space
// skipped, reading stops at the first character that cannot continue the
// number; fails when nothing is read or the number does not fit an int.
bool parseSizeArgument(const char* text, int& out);

// The largest window side the game asks for: the viewport limit that every
// GL 4.x implementation guarantees, and well inside X's 16-bit window sizes.
constexpr int MaxWindowSize = 16384;

// Whether a window of this size may be requested at all.
bool windowSizeSupported(int width, int height);

// Brings a window size within the limit (the largest monitor, the GL's
// largest viewport): each side at most its limit; a limit of 0 or less is
// none. True when the size changed. A size that is no size (a side below
// 1) is left for the window's own check.
bool fitWindowSize(int& width, int& height, int limitWidth, int limitHeight);
