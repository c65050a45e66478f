#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable, or removes it when given no value, for the life of the object; then puts back
// what was there before, a value or no variable at all.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const std::optional<std::string>& value)
        : m_name(name)
    {
        if (const char* saved = std::getenv(name))
            m_saved = saved;
        set(value);
    }
    ~EnvironmentVariable() { set(m_saved); }

    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

    void set(const std::optional<std::string>& value) const
    {
        if (value)
            ::setenv(m_name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};
