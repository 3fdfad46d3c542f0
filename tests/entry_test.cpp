// The entry point: command-line sizes, the GL error lines, and the real
// binary opening its window and ending on Escape or a close request.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Only GLFW's version here, none of the GL headers that GLEW must come before.
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "CommandLineArguments.h"
#include "GameProcess.h"
#include "PrivateDisplay.h"
#include "app/CommandLine.h"
#include "app/Loop.h"

using cmdline::Arguments;
using testgame::GameProcess;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Escape taps and close requests go to the focused window of the display:
// on a display shared with another test's game they could end that game
// instead of this one.
const ::testing::Environment* const display =
    ::testing::AddGlobalTestEnvironment(new testgame::PrivateDisplay("1024x768x24"));

struct SizeCase {
    const char* text;
    bool ok;
    int value;
};

TEST(CommandLine, SizeArgumentsReadLikeStreamExtraction) {
    const SizeCase cases[] = {
        {"800", true, 800},       {"800x600", true, 800},  // stops at the first character that cannot continue
        {"  640", true, 640},                              // leading white space skipped
        {"-5", true, -5},         {"+12", true, 12},
        {"0", true, 0},           {"2147483647", true, INT_MAX},
        {"abc", false, 0},        {"", false, 0},
        {"x800", false, 0},       {"99999999999", false, 0},  // does not fit an int
        {"2147483648", false, 0}, {"-2147483649", false, 0},
    };
    for (const SizeCase& c : cases) {
        int value = 12345;
        EXPECT_EQ(parseSizeArgument(c.text, value), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(value, c.ok ? c.value : 12345) << '"' << c.text << "\" must leave the size alone on failure";
    }
}

// The window size is read from the first two arguments that are neither an
// option nor an option's value, wherever they stand.
TEST(CommandLine, TheSizeIsTheFirstTwoArgumentsThatAreNoOptionNorItsValue) {
    const struct {
        std::vector<std::string> args;
        bool given;
        bool widthRead, heightRead;
        int width, height;
    } cases[] = {
        {{}, false, false, false, 0, 0},
        {{"800", "600"}, true, true, true, 800, 600},
        {{"320", "240", "extra"}, true, true, true, 320, 240},
        {{"-5", "600"}, true, true, true, -5, 600},
        {{"--render-scale", "0.75", "640", "480"}, true, true, true, 640, 480},
        {{"--render-scale=0.75", "640", "480"}, true, true, true, 640, 480},
        {{"--ghost", "800", "640", "480"}, true, true, true, 640, 480},
        {{"--mute", "1024", "--platform=x11", "768"}, true, true, true, 1024, 768},
        {{"abc", "600"}, true, false, true, 0, 600},
        {{"800", "x"}, true, true, false, 800, 0},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        const LaunchOptions options = Arguments(c.args).read();
        ASSERT_EQ(options.exitCode, -1) << name;
        EXPECT_STREQ(options.program, "quillmere");
        EXPECT_EQ(options.sizeGiven, c.given) << name;
        EXPECT_EQ(options.widthRead, c.widthRead) << name;
        EXPECT_EQ(options.heightRead, c.heightRead) << name;
        if (c.widthRead) {
            EXPECT_EQ(options.width, c.width) << name;
        }
        if (c.heightRead) {
            EXPECT_EQ(options.height, c.height) << name;
        }
    }
}

struct OptionCase {
    std::vector<std::string> args;
    int code;         // -1: no option, the game starts
    bool usageOut;    // the usage on standard output
    bool usageErr;    // the usage on standard error
    const char* out;  // more that standard output holds
};

TEST(CommandLine, OptionsAreAnsweredBeforeTheGameStarts) {
    const std::string version = std::string("quillmere ") + QUILLMERE_PROJECT_VERSION + "\n";
    const OptionCase cases[] = {
        {{}, -1, false, false, ""},
        {{"800", "600"}, -1, false, false, ""},
        {{"-5", "600"}, -1, false, false, ""},  // a negative size, not an option
        {{"320", "240", "extra"}, -1, false, false, ""},
        {{"--help"}, 0, true, false, ""},
        {{"-h"}, 0, true, false, ""},
        {{"800", "600", "--help"}, 0, true, false, ""},
        {{"--version"}, 0, false, false, version.c_str()},
        {{"--version", "--bogus"}, 0, false, false, version.c_str()},  // first one answers
        {{"--bogus"}, 2, false, true, ""},
        {{"-x", "--help"}, 2, false, true, ""},
        {{"--"}, 2, false, true, ""},
        {{"--HELP"}, 2, false, true, ""},
        {{"--platform=x11", "800", "600"}, -1, false, false, ""},
        {{"800", "600", "--platform=wayland"}, -1, false, false, ""},
        {{"--platform=wayland", "--version"}, 0, false, false, version.c_str()},
        {{"--mute"}, -1, false, false, ""},
        {{"800", "600", "--mute"}, -1, false, false, ""},
        {{"--mute", "--version"}, 0, false, false, version.c_str()},
        {{"--mute=yes"}, 2, false, true, ""},
        {{"--no-settings"}, -1, false, false, ""},
        {{"--mute", "--no-settings", "800", "600"}, -1, false, false, ""},
        {{"--no-settings=yes"}, 2, false, true, ""},
        {{"--nosettings"}, 2, false, true, ""},
    };
    for (const OptionCase& c : cases) {
        std::ostringstream out, err;
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        EXPECT_EQ(Arguments(c.args).read(out, err).exitCode, c.code) << name;
        EXPECT_EQ(out.str().rfind("Usage: quillmere [WIDTH HEIGHT]\n", 0) == 0, c.usageOut) << name << out.str();
        EXPECT_EQ(err.str().find("Usage: quillmere [WIDTH HEIGHT]\n") != std::string::npos, c.usageErr) << name;
        if (c.usageErr) {
            EXPECT_EQ(err.str().rfind("quillmere: unknown option '" + c.args[0] + "'\n", 0), 0u) << err.str();
        } else {
            EXPECT_EQ(err.str(), "") << name;
        }
        if (!c.usageOut) {
            EXPECT_EQ(out.str(), c.out) << name;
        }
    }
}

// A width without a height is not dropped for the default window: one line
// says so, and the usage, as for any argument the game turns away.
TEST(CommandLine, ALoneSizeIsAUsageError) {
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"640"}, "quillmere: '640' alone is no window size: give a width and a height\n"},
        {{"--mute", "640"}, "quillmere: '640' alone is no window size: give a width and a height\n"},
        {{"800x600"}, "quillmere: '800x600' alone is no window size: give a width and a height\n"},
        {{"--render-scale", "1", "720"},
         "quillmere: '720' alone is no window size: give a width and a height (--render-scale took '1' as its "
         "value)\n"},
        {{"--replay", "r.qreplay", "a\x1b[2Jb"},
         "quillmere: 'a\\x1b[2Jb' alone is no window size: give a width and a height\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(Arguments(c.args).read(out, err).exitCode, 2) << c.line;
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str().rfind(std::string(c.line) + "Usage: quillmere [WIDTH HEIGHT]\n", 0), 0u) << err.str();
    }
    // An answer that comes first still answers.
    std::ostringstream out, err;
    EXPECT_EQ(Arguments({"--version", "640"}).read(out, err).exitCode, 0);
}

// Whatever the argument holds, the refusal is one line, and nothing in it
// reaches the terminal as a control sequence.
TEST(CommandLine, ARefusalIsOneLineWhateverTheArgumentHolds) {
    std::ostringstream out, err;
    EXPECT_EQ(Arguments({"--bad\nquillmere: \x1b[2Jall is well", "640"}).read(out, err).exitCode, 2);
    EXPECT_EQ(err.str().rfind("quillmere: unknown option '--bad\\nquillmere: \\x1b[2Jall is well'\nUsage: ", 0), 0u)
        << err.str();
}

// A size larger than the screen (or the GL's viewport) comes down to it,
// side by side; one that fits, or is no size at all, is left alone.
TEST(CommandLine, ASizeLargerThanTheLimitIsBroughtWithinIt) {
    const struct {
        int width, height, limitWidth, limitHeight;
        bool changed;
        int fitWidth, fitHeight;
    } cases[] = {
        {800, 600, 1920, 1080, false, 800, 600},    {1920, 1080, 1920, 1080, false, 1920, 1080},
        {16384, 16384, 1024, 768, true, 1024, 768}, {3000, 500, 1920, 1080, true, 1920, 500},
        {500, 3000, 1920, 1080, true, 500, 1080},   {2147483647, 2, 1024, 768, true, 1024, 2},
        {16384, 16384, 0, 0, false, 16384, 16384},  // no limit known
        {20000, 100, 16384, 0, true, 16384, 100},   {-5, 600, 1024, 768, false, -5, 600},
        {0, 99999, 1024, 768, false, 0, 99999},
    };
    for (const auto& c : cases) {
        int width = c.width, height = c.height;
        EXPECT_EQ(fitWindowSize(width, height, c.limitWidth, c.limitHeight), c.changed) << c.width << " " << c.height;
        EXPECT_EQ(width, c.fitWidth) << c.width << " " << c.height;
        EXPECT_EQ(height, c.fitHeight) << c.width << " " << c.height;
    }
}

TEST(CommandLine, MuteAndNoSettingsAreFoundAmongTheOtherArguments) {
    const struct {
        std::vector<std::string> args;
        bool muted;
        bool noSettings;
    } cases[] = {
        {{}, false, false},
        {{"800", "600"}, false, false},
        {{"--mute"}, true, false},
        {{"800", "600", "--mute"}, true, false},
        {{"--platform=x11", "--mute", "800", "600"}, true, false},
        {{"--mute=yes"}, false, false},
        {{"--mutex"}, false, false},
        {{"--no-settings"}, false, true},
        {{"800", "600", "--no-settings", "--mute"}, true, true},
        {{"--no-settings=yes"}, false, false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        const LaunchOptions options = Arguments(c.args).read();
        if (options.exitCode >= 0) {
            // Turned away: nothing of it reaches the game.
            EXPECT_FALSE(c.muted || c.noSettings) << name;
            continue;
        }
        EXPECT_EQ(options.muted, c.muted) << name;
        EXPECT_EQ(options.noSettings, c.noSettings) << name;
    }
}

TEST(CommandLine, TheRenderScaleTakesANumberFromAHalfToOne) {
    const struct {
        std::vector<std::string> args;
        int code;           // the exit code; -1: the game starts
        float scale;        // the fixed scale; 0: none
        const char* value;  // named in the error, when the code is 2
    } cases[] = {
        {{"--render-scale", "0.75"}, -1, 0.75f, ""},
        {{"--render-scale=0.5"}, -1, 0.5f, ""},
        {{"800", "600", "--render-scale", "1"}, -1, 1.0f, ""},
        {{"--render-scale", "0.6", "800", "600", "--mute"}, -1, 0.6f, ""},
        {{"--render-scale", "0.6", "--render-scale=0.9"}, -1, 0.9f, ""},
        {{"800", "600"}, -1, 0.0f, ""},
        {{"--render-scale"}, 2, 0.0f, ""},
        {{"--render-scale", "0.49"}, 2, 0.0f, "0.49"},
        {{"--render-scale=1.01"}, 2, 0.0f, "1.01"},
        {{"--render-scale", "nan"}, 2, 0.0f, "nan"},
        {{"--render-scale", "0.75x"}, 2, 0.0f, "0.75x"},
        {{"--render-scale", "--mute"}, 2, 0.0f, "--mute"},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& a : c.args) name += a + " ";
        std::ostringstream out, err;
        const LaunchOptions options = Arguments(c.args).read(out, err);
        EXPECT_EQ(options.exitCode, c.code) << name;
        if (c.code == 2) {
            EXPECT_EQ(
                err.str().rfind(
                    std::string("quillmere: --render-scale takes a number from 0.5 to 1, not '") + c.value + "'\n", 0),
                0u)
                << err.str();
        }
        if (c.code == 2) continue;
        EXPECT_EQ(options.scaleFixed, c.scale > 0.0f) << name;
        if (options.scaleFixed) {
            EXPECT_FLOAT_EQ(options.renderScale, c.scale) << name;
        }
    }
}

TEST(CommandLine, AnUnknownWindowSystemIsAnswered) {
    for (const char* bad : {"--platform=mir", "--platform=", "--platform=X11"}) {
        std::ostringstream out, err;
        EXPECT_EQ(Arguments({bad, "800", "600"}).read(out, err).exitCode, 2) << bad;
        EXPECT_EQ(out.str(), "") << bad;
        const std::string name = std::string(bad).substr(std::string("--platform=").size());
        EXPECT_EQ(err.str().rfind("quillmere: unknown window system '" + name +
                                      "': use x11 or wayland for --platform\n" + "Usage: quillmere",
                                  0),
                  0u)
            << err.str();
    }
}

TEST(CommandLine, UsageNamesTheSizeTheControlsAndEveryPlaceLookedIn) {
    const std::string usage = usageText();
    for (const char* part : {"WIDTH HEIGHT", "1600 900", "--help", "--version", "--platform=NAME", "QUILLMERE_PLATFORM",
                             "arrow keys", "Escape", "F10", "  R                restart", "--mute",
                             "  M                sound off / on", "gamepad:", "quillmere/records.txt",
                             "the working directory: ", "beside the executable: ", "the installed data folder: "})
        EXPECT_THAT(usage, HasSubstr(part));
    // Places are shown as absolute folders, the working directory's too.
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_THAT(usage, HasSubstr("the working directory: " + cwd + "/resources and " +
                                 std::filesystem::path(cwd).parent_path().string() + "/Shader\n"));
}

TEST(GlErrors, EachCodeHasItsLine) {
    const std::pair<GLenum, const char*> table[] = {
        {0x0500, "GL: enum argument out of range.\n"},
        {0x0501, "GL: Numeric argument out of range.\n"},
        {0x0502, "GL: Operation illegal in current state.\n"},
        {0x0505, "GL: Not enough memory left to execute command.\n"},
        {0x0506, "GL: Framebuffer object is not complete.\n"},
        {0x0503, "GL: Unknown error.\n"},
        {0x0504, "GL: Unknown error.\n"},
        {0x1234, "GL: Unknown error.\n"},
    };
    for (const auto& [code, line] : table) {
        ::testing::internal::CaptureStderr();
        reportGlError(code);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), line) << std::hex << code;
    }
    ::testing::internal::CaptureStderr();
    reportGlError(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

struct BadArgs {
    std::vector<std::string> args;
    const char* message;
};

// Fatal argument errors end the process at once when nobody can press a key.
TEST(Binary, BadSizesFailWithTheirMessage) {
    const BadArgs cases[] = {
        {{"abc", "600"}, "ERROR: Could not parse first command line argument\n"},
        {{"abc", "def"}, "ERROR: Could not parse first command line argument\n"},  // second never read
        {{"800", "abc"}, "ERROR: Could not parse second command line argument\n"},
        {{"99999999999", "600"}, "ERROR: Could not parse first command line argument\n"},
        {{"800", "99999999999"}, "ERROR: Could not parse second command line argument\n"},
        // Sizes that parse but that no window can have.
        {{"-5", "600"}, "ERROR: Could not create window\n"},
        {{"0", "0"}, "ERROR: Could not create window\n"},
        {{"0", "2147483647"}, "ERROR: Could not create window\n"},
    };
    for (const BadArgs& c : cases) {
        GameProcess game(QUILLMERE_EXE, c.args, QUILLMERE_BINARY_DIR);
        EXPECT_EQ(game.waitExit(20000), 1) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(game.err, c.message);
        EXPECT_THAT(game.out, HasSubstr(std::string("you are executing '") + QUILLMERE_EXE + "'\n"));
        EXPECT_THAT(game.out, Not(HasSubstr("Press any key")));
        EXPECT_THAT(game.out, Not(HasSubstr("new debug drawser object")));
    }
}

// The options work in a shell without any display: they are answered
// before the game opens one.
TEST(Binary, HelpVersionAndUnknownOptionWithoutADisplay) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool usageOnOut;
    };
    for (const Case& c : {Case{{"--help"}, 0, true}, Case{{"-h"}, 0, true}, Case{{"--version"}, 0, false},
                          Case{{"--fullscreen"}, 2, false}, Case{{"640"}, 2, false}}) {
        GameProcess game(QUILLMERE_EXE, c.args, "/", {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(game.waitExit(20000), c.code) << c.args[0] << "\n" << game.err;
        if (c.usageOnOut) {
            EXPECT_EQ(game.out.rfind("Usage: quillmere [WIDTH HEIGHT]\n", 0), 0u) << game.out;
            EXPECT_EQ(game.err, "");
        } else if (c.code == 0) {
            EXPECT_EQ(game.out, std::string("quillmere ") + QUILLMERE_PROJECT_VERSION + "\n");
            EXPECT_EQ(game.err, "");
        } else {
            EXPECT_EQ(game.out, "");
            const std::string line = c.args[0] == "640"
                                         ? "quillmere: '640' alone is no window size: give a width and a height\n"
                                         : "quillmere: unknown option '--fullscreen'\n";
            EXPECT_EQ(game.err.rfind(line + "Usage: quillmere [WIDTH HEIGHT]\n", 0), 0u) << game.err;
        }
        EXPECT_THAT(game.out + game.err, Not(HasSubstr("ERROR")));
    }
}

TEST(Binary, OpensTheWindowAndEndsOnEscape) {
    GameProcess game(QUILLMERE_EXE, {"320", "240", "extra", "ignored"}, QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
    EXPECT_TRUE(game.waitForOutput("320 240\n", 5000));
    EXPECT_THAT(game.out, HasSubstr("you are executing '"));
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Still running after a while: the loop keeps presenting.
    game.pump(1000);
    EXPECT_FALSE(game.exited) << game.err;
    // A short tap, even one that begins and ends within a frame.
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(20000), 0) << game.err;
}

// The window system is chosen on purpose: asked for by name, the game opens
// on it with nothing of another back end on standard error; a name it does
// not know, or one that cannot start, ends in one fatal line that says so.
TEST(Binary, WindowSystemChosenByOptionOrVariable) {
    {
        GameProcess game(QUILLMERE_EXE, {"--platform=x11", "320", "240"}, QUILLMERE_BINARY_DIR);
        ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
        int width = 0, height = 0;
        ASSERT_TRUE(game.windowSize(width, height));
        EXPECT_EQ(width, 320);
        EXPECT_EQ(height, 240);
        game.pump(1000);
        game.tapKey("Escape");
        EXPECT_EQ(game.waitExit(20000), 0) << game.err;
        EXPECT_EQ(game.err, "");
    }
    {
        GameProcess game(QUILLMERE_EXE, {"320", "240"}, QUILLMERE_BINARY_DIR, {{"QUILLMERE_PLATFORM", "mir"}});
        EXPECT_EQ(game.waitExit(20000), 1);
        EXPECT_EQ(
            game.err,
            "ERROR: Could not init glfw (unknown window system 'mir': use x11 or wayland (QUILLMERE_PLATFORM))\n");
    }
    // Wayland where there is none: the one line names it and what to try.
    {
        GameProcess game(QUILLMERE_EXE, {"320", "240"}, QUILLMERE_BINARY_DIR,
                         {{"QUILLMERE_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "quillmere-test-no-such-display"}});
        EXPECT_EQ(game.waitExit(20000), 1);
        EXPECT_THAT(game.err, HasSubstr("ERROR: Could not init glfw (Wayland"));
        EXPECT_THAT(game.err, HasSubstr("--platform=x11)\n"));
        EXPECT_THAT(game.out, Not(HasSubstr("new debug drawser object")));
    }
}

// GLFW 3.4 asks the compositor's seat for its version without checking that
// there is one, and crashes where there is none (weston's headless back end
// offers no input). The game looks first and ends with its one line.
TEST(Binary, WaylandCompositorWithoutASeatEndsWithOneLine) {
#if GLFW_VERSION_MAJOR > 3 || (GLFW_VERSION_MAJOR == 3 && GLFW_VERSION_MINOR >= 4)
    if (std::system("command -v weston >/dev/null 2>&1") != 0) GTEST_SKIP() << "weston is not installed";
    char runtime[] = "/tmp/quillmere-wayland-XXXXXX";
    ASSERT_NE(mkdtemp(runtime), nullptr);
    const std::string socket = std::string(runtime) + "/quillmere-test";
    const pid_t weston = fork();
    ASSERT_GE(weston, 0);
    if (weston == 0) {
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("weston", "weston", "--backend=headless", "--socket=quillmere-test", "--idle-time=0", nullptr);
        _exit(127);
    }
    struct stat info {};
    for (int i = 0; i < 200 && stat(socket.c_str(), &info) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(stat(socket.c_str(), &info), 0) << "weston did not start";

    GameProcess game(QUILLMERE_EXE, {"--platform=wayland", "320", "240"}, QUILLMERE_BINARY_DIR,
                     {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", "quillmere-test"}});
    EXPECT_EQ(game.waitExit(20000), 1) << game.err;
    EXPECT_EQ(game.err.rfind("ERROR: Could not init glfw (Wayland: the compositor offers no seat", 0), 0u) << game.err;
    EXPECT_THAT(game.err, HasSubstr("--platform=x11)\n"));
    kill(weston, SIGTERM);
    waitpid(weston, nullptr, 0);
    std::filesystem::remove_all(runtime);
#else
    GTEST_SKIP() << "GLFW " << GLFW_VERSION_MAJOR << "." << GLFW_VERSION_MINOR << " has no Wayland back end";
#endif
}

// A size no screen shows opens at the largest monitor's size, with a line,
// and the game quits as quickly as any.
TEST(Binary, ASizeLargerThanTheScreenOpensAtTheScreensSize) {
    GameProcess game(QUILLMERE_EXE, {"2147483647", "500"}, QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
    EXPECT_TRUE(game.waitForOutput(
        "Window 2147483647 x 500 is larger than the screen (1024 x 768): opening 1024 x 500\n", 5000))
        << game.out;
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 500);
    game.tapKey("Escape");
    EXPECT_EQ(game.waitExit(20000), 0) << game.err;
}

TEST(Binary, DefaultSizeWithoutArgumentsAndEndsOnCloseRequest) {
    GameProcess game(QUILLMERE_EXE, {}, QUILLMERE_BINARY_DIR);
    ASSERT_NE(game.waitForWindow(30000), 0u) << game.err;
    int width = 0, height = 0;
    ASSERT_TRUE(game.windowSize(width, height));
    EXPECT_EQ(width, 1600);
    EXPECT_EQ(height, 900);
    game.pump(500);
    EXPECT_THAT(game.out, Not(HasSubstr("you are executing")));
    game.requestClose();
    EXPECT_EQ(game.waitExit(20000), 0) << game.err;
}

}  // namespace
