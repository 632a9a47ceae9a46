#pragma once

// Puts the offscreen platform on one screen of the given size and
// resolution. Call before the application object exists.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

inline void UseOffscreenScreen(int width, int height, int dpi)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("screen.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1,)"
                              R"( "height": %2, "logicalDpi": %3, "logicalBaseDpi": 96,)"
                              R"( "dpr": 1.0}]})")
                   .arg(width)
                   .arg(height)
                   .arg(dpi)
                   .toUtf8());
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(path));
}
