#pragma once
#include <QByteArray>

// The product page's meta tag that publishes a version.
inline QByteArray VersionTag(const QByteArray& value)
{
    return QByteArray("<meta name=\"Vantoria\" content=\"") + value + "\">";
}

// A product page of the given size with the version's tag at byte tagAt, text around it.
inline QByteArray ProductPage(const QByteArray& value, qsizetype tagAt, qsizetype size)
{
    const QByteArray end = "</body></html>";
    const QByteArray page = QByteArray("<html><head>").leftJustified(tagAt, ' ') + VersionTag(value) + "<body>";
    return page.leftJustified(size - end.size(), 'x') + end;
}
