#pragma once

// An environment variable set for as long as the object lives, then as it was before: for the
// bounds a test gives the processes that the code under test starts.

#include <QByteArray>

#include <optional>

class ScopedEnvironment
{
public:
    ScopedEnvironment(const QByteArray &name, const QByteArray &value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name.constData()))
            m_earlier = qgetenv(name.constData());
        qputenv(name.constData(), value);
    }
    ~ScopedEnvironment()
    {
        if (m_earlier)
            qputenv(m_name.constData(), *m_earlier);
        else
            qunsetenv(m_name.constData());
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_earlier;
};
