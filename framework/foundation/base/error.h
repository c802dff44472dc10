#ifndef ERROR_H
#define ERROR_H

#include <QString>
#include <exception>

// The one exception type of the system: a message with an optional file and line, thrown by
// value and rendered as plain or rich text by whoever catches it.
class Error : public std::exception
{
public:
    explicit Error(const QString &message, const QString &file = QString(), int line = -1);
    ~Error() override;

    virtual QString text() const;
    virtual QString html() const;

    QString message() const { return m_message; }
    QString file() const { return m_file; }
    int line() const { return m_line; }
    bool isWarning() const { return m_isWarning; }

protected:
    QString m_message;
    QString m_file;
    qint32 m_line = -1;
    bool m_isWarning = false;
};

class ErrorAlreadyExists : public Error
{
public:
    explicit ErrorAlreadyExists(const QString &message) : Error(message) {}
};

class ErrorDoesNotExist : public Error
{
public:
    explicit ErrorDoesNotExist(const QString &message) : Error(message) {}
};

class ErrorTypeConflict : public Error
{
public:
    explicit ErrorTypeConflict(const QString &message) : Error(message) {}
};

class OutOfMemoryError : public Error
{
public:
    OutOfMemoryError() : Error(QStringLiteral("Out of memory")) {}
    // The file being read or written when memory ran out.
    explicit OutOfMemoryError(const QString &file) : Error(QStringLiteral("Out of memory"), file) {}
};

class Warning : public Error
{
public:
    explicit Warning(const QString &message) : Error(message) { m_isWarning = true; }
};

class TracerError : public Error
{
public:
    explicit TracerError(const QString &message) : Error(message) {}
};

#endif
