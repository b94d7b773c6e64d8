// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cerrno>
#include <cstring>
#include <exception>

namespace kadrix {

// The one exception type of Kadrix. Its message is meant for the user and is
// shown as it stands by the top-level error report.
class Error : public std::exception {
public:
    explicit Error(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Thrown when the user ends a running download (closing the window, Escape,
// a termination signal). Not an error: the boundary drops it without a report.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// The system's explanation of a failure, cut to 256 characters and stripped
// of the trailing blanks, control characters and dots that system texts
// often end with.
inline QString trimSystemText(QString text)
{
    text.truncate(256);
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c.unicode() <= 32 || c == u'.')
            --end;
        else
            break;
    }
    text.truncate(end);
    return text;
}

// "System Error.  Code: N.\r\nTEXT", or the fixed text for code 0.
inline QString systemErrorMessage(long code, const QString& systemText)
{
    if (code == 0)
        return QStringLiteral("A call to an OS function failed");
    return QStringLiteral("System Error.  Code: %1.\r\n%2").arg(code).arg(trimSystemText(systemText));
}

// "Cannot open file \"PATH\". TEXT" for a file that could not be opened.
inline QString fileOpenErrorMessage(const QString& absolutePath, int errnoValue)
{
    return QStringLiteral("Cannot open file \"%1\". %2")
        .arg(absolutePath, QString::fromLocal8Bit(std::strerror(errnoValue)));
}

} // namespace kadrix
