#pragma once
// The command line as the shell hands it over: the arguments after the
// program's name, kept alive with an argv that points into them, read by
// the game's one reader of the command line.
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace cmdline {

struct Arguments {
    explicit Arguments(const std::vector<std::string>& args) : storage{"quillmere"} {
        storage.insert(storage.end(), args.begin(), args.end());
        for (std::string& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
    }
    // A copy's argv would point into this one's strings.
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;
    LaunchOptions read(std::ostream& out, std::ostream& err) {
        return readCommandLine(static_cast<int>(storage.size()), argv.data(), out, err);
    }
    // For the cases whose lines do not matter.
    LaunchOptions read() {
        std::ostringstream out, err;
        return read(out, err);
    }
    std::vector<std::string> storage;
    std::vector<char*> argv;
};

}  // namespace cmdline
