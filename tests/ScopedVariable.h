#pragma once
// A variable of the test process's own environment, set or taken away for a
// scope and put back as it was at its end: its old value, or no variable at
// all where there was none. The environment is that of whoever runs the
// tests (their XDG folders, their display): a test borrows it and gives it
// back. A game a test starts gets its changes through GameProcess's
// environment instead, and the test's own stays as it is.
#include <cstdlib>
#include <optional>
#include <string>

namespace testenv {

class ScopedVariable {
public:
    // `value` null: the variable is taken away for the scope.
    ScopedVariable(std::string name, const char* value) : name(std::move(name)) {
        if (const char* old = std::getenv(this->name.c_str())) before = old;
        set(value);
    }
    ~ScopedVariable() { set(before ? before->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const char* value) {
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }

    std::string name;
    std::optional<std::string> before;
};

}  // namespace testenv
