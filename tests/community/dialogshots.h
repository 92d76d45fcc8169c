#pragma once

// Pictures of a community dialog as the player sees it, in a light and a dark
// theme, written when LOOMERY_COMMUNITY_SHOTS names a folder.

#include "app/mainwindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFont>
#include <QtTest/QtTest>

#include <functional>

namespace dialogshots {

inline QString folder()
{
    return QString::fromLocal8Bit(qgetenv("LOOMERY_COMMUNITY_SHOTS"));
}

// Themes the window (and with it the dialog), lets the dialog settle and
// saves it as <folder>/<name>-<theme>.png.
inline void shoot(MainWindow &window, QDialog *dialog, const QString &name, const QString &theme)
{
    window.applyTheme(theme);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    dialog->show();
    QTest::qWait(150);
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(dialog->grab().save(QStringLiteral("%1/%2-%3.png").arg(folder(), name, theme)));
}

}  // namespace dialogshots
