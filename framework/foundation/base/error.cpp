// The one exception type: a message, the file and line it names, as plain or rich text.
#include "error.h"

Error::Error(const QString &message, const QString &file, int line)
    : m_message(message), m_file(file), m_line(line)
{
}

Error::~Error() = default;

QString Error::text() const
{
    if (m_file.isNull())
        return m_message;
    if (m_line > 0)
        return QStringLiteral("%1:%2: %3").arg(m_file, QString::number(m_line), m_message);
    return QStringLiteral("%1: %2").arg(m_file, m_message);
}

QString Error::html() const
{
    QString text = m_message;
    text.replace(QLatin1String("\n"), QLatin1String("<br>"));
    if (m_file.isNull())
        return text;
    if (m_line > 0)
        return QStringLiteral("<a href='file://%1'>%1</a><br> Line %2: %3").arg(m_file, QString::number(m_line), text);
    return QStringLiteral("<a href='file://%1'>%1</a><br> %2").arg(m_file, text);
}
