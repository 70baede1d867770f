#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tundrel::test
{
// Sets an environment variable (or removes it, for null) until destroyed, then puts back what was there.
class ScopedVariable
{
public:
    ScopedVariable (const char* variable, const char* value) : name (variable)
    {
        if (const char* before = std::getenv (name))
            previous = before;
        set (value);
    }
    ~ScopedVariable() { set (previous.has_value() ? previous->c_str() : nullptr); }

    ScopedVariable (const ScopedVariable&) = delete;
    ScopedVariable& operator= (const ScopedVariable&) = delete;

    void set (const char* value) const { value != nullptr ? setenv (name, value, 1) : unsetenv (name); }

private:
    const char* name;
    std::optional<std::string> previous;
};
} // namespace tundrel::test
