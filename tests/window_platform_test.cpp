// The window system the game asks GLFW for: chosen on purpose from the
// player's request and the displays there are, never by GLFW's own probing.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "core/WindowPlatform.h"

namespace {

struct ChoiceCase {
    const char* requested;
    const char* display;
    const char* waylandDisplay;
    WindowPlatform platform;
    bool error;
};

TEST(WindowPlatform, X11WheneverThereIsAnXDisplayUnlessThePlayerAsks) {
    const ChoiceCase cases[] = {
        {nullptr, ":0", nullptr, WindowPlatform::X11, false},
        // A Wayland desktop with Xwayland: X11 still, the back end the game is proven on.
        {nullptr, ":0", "wayland-0", WindowPlatform::X11, false},
        {"", ":0", "wayland-0", WindowPlatform::X11, false},  // an empty variable is no request
        {nullptr, nullptr, "wayland-0", WindowPlatform::Wayland, false},
        {nullptr, "", "wayland-0", WindowPlatform::Wayland, false},
        // Nothing at all: X11, whose failure names DISPLAY.
        {nullptr, nullptr, nullptr, WindowPlatform::X11, false},
        {nullptr, nullptr, "", WindowPlatform::X11, false},
        {"wayland", ":0", nullptr, WindowPlatform::Wayland, false},
        {"x11", nullptr, "wayland-0", WindowPlatform::X11, false},
        {"X11", ":0", nullptr, WindowPlatform::X11, true},  // names are exact
        {"mir", ":0", nullptr, WindowPlatform::X11, true},
        {" x11", ":0", nullptr, WindowPlatform::X11, true},
    };
    for (const ChoiceCase& c : cases) {
        const std::string name = std::string(c.requested ? c.requested : "(none)") + " / " +
                                 (c.display ? c.display : "(none)") + " / " +
                                 (c.waylandDisplay ? c.waylandDisplay : "(none)");
        const PlatformChoice choice = chooseWindowPlatform(c.requested, c.display, c.waylandDisplay);
        EXPECT_EQ(!choice.error.empty(), c.error) << name << ": " << choice.error;
        if (c.error)
            EXPECT_EQ(choice.error, std::string("unknown window system '") + c.requested + "': use x11 or wayland");
        else
            EXPECT_EQ(choice.platform, c.platform) << name;
    }
}

TEST(WindowPlatform, TheLastPlatformOptionCountsAndOtherArgumentsAreNotIt) {
    const auto option = [](std::vector<std::string> args) -> std::string {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        std::ostringstream out, err;
        const LaunchOptions options = readCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
        if (options.exitCode >= 0) return "(refused)";
        return options.platform ? options.platform : "(none)";
    };
    EXPECT_EQ(option({"quillmere"}), "(none)");
    EXPECT_EQ(option({"quillmere", "800", "600"}), "(none)");
    EXPECT_EQ(option({"quillmere", "--platform=x11", "800", "600"}), "x11");
    EXPECT_EQ(option({"quillmere", "800", "--platform=x11", "600", "--platform=wayland"}), "wayland");
    EXPECT_EQ(option({"quillmere", "--platform=", "1"}), "(refused)");
    EXPECT_EQ(option({"quillmere", "--platform", "x11"}), "(refused)");  // only the NAME= form
    EXPECT_EQ(option({"--platform=x11"}), "(none)");                     // the program's own name is not an option
    EXPECT_EQ(option({"quillmere", "--ghost", "--platform=wayland"}), "(none)");  // a file named so
}

TEST(WindowPlatform, EachSystemHasANameAndAdviceThatPointsToTheOther) {
    EXPECT_STREQ(platformName(WindowPlatform::X11), "X11");
    EXPECT_STREQ(platformName(WindowPlatform::Wayland), "Wayland");
    EXPECT_NE(std::string(platformAdvice(WindowPlatform::X11)).find("--platform=wayland"), std::string::npos);
    EXPECT_NE(std::string(platformAdvice(WindowPlatform::Wayland)).find("--platform=x11"), std::string::npos);
}

}  // namespace
