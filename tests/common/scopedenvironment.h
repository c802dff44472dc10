#pragma once

// An environment variable set for as long as the object lives, then as it was before: for the
// bounds a test gives the processes that the code under test starts.

#include <QByteArray>

#include <optional>

class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const QByteArray &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_earlier = qgetenv(name);
        qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_earlier)
            qputenv(m_name, *m_earlier);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    std::optional<QByteArray> m_earlier;
};
