// Theme engine figures: painting each texture, and composing plus installing
// the application style sheet with a cold texture folder (everything painted),
// a warm one (files on disk, new run) and a second time in the same run.
//
// Each compose figure needs a run of its own (the path cache lives per run),
// so the program starts itself once per measurement with --install.

#include "platform/fontfallback.h"
#include "support/testenv.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

double msSince(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// A small page with a few style hooks, so installing includes Qt's parse and polish.
double polishSamplePage()
{
    QElapsedTimer timer;
    timer.start();
    QWidget page;
    page.setObjectName(QStringLiteral("startPage"));
    auto *layout = new QVBoxLayout(&page);
    for (const char *name : {"appTitle", "appSub", "cardCap", "dialogTitle", "commMeta"}) {
        auto *label = new QLabel(QStringLiteral("示例"), &page);
        label->setObjectName(QLatin1String(name));
        layout->addWidget(label);
    }
    for (const char *name : {"startButton", "ghostButton", "navTab", "commFilter"}) {
        auto *button = new QPushButton(QStringLiteral("按钮"), &page);
        button->setObjectName(QLatin1String(name));
        layout->addWidget(button);
    }
    page.resize(400, 400);
    page.grab();
    return msSince(timer);
}

// Child run: compose and install one theme twice and print the figures.
int installRun(const QString &theme)
{
    QTextStream out(stdout);
    for (int round = 0; round < 2; ++round) {
        QElapsedTimer timer;
        timer.start();
        const QString sheet = composeAppStyleSheet(theme);
        const double compose = msSince(timer);
        timer.restart();
        qApp->setStyleSheet(sheet);
        const double install = msSince(timer);
        const double polish = polishSamplePage();
        out << QStringLiteral("%1 %2 %3\n").arg(compose, 0, 'f', 2).arg(install, 0, 'f', 2).arg(polish, 0, 'f', 2);
    }
    return 0;
}

QStringList runChild(const QString &program, const QString &home, const QString &theme)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    child.setProcessEnvironment(env);
    child.start(program, {QStringLiteral("--install"), theme});
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

int main(int argc, char **argv)
{
    // A private home, so no texture lands in the user's own data folder.
    QTemporaryDir scratch;
    const bool child = argc >= 3 && qstrcmp(argv[1], "--install") == 0;
    if (!child)
        qputenv("HOME", QDir(scratch.path()).filePath(QStringLiteral("paint-home")).toLocal8Bit());
    testenv::prepareProcess();
    QApplication app(argc, argv);
    platform::installFontFallbacks(themeFontFamily());  // as the program does
    if (child)
        return installRun(QString::fromLocal8Bit(argv[2]));

    QTextStream out(stdout);
    out << "Texture painting (ms, best of 3)\n";
    const QStringList parts = {QStringLiteral("btn"), QStringLiteral("btnHover"), QStringLiteral("card"),
                               QStringLiteral("bg"), QStringLiteral("preview")};
    for (const ThemeOption &option : themeOptions()) {
        for (const QString &part : parts) {
            const bool used = option.key != QLatin1String("mist") || (part != QLatin1String("card") && part != QLatin1String("bg"));
            if (!used)
                continue;
            double best = 1e18;
            QSize size;
            for (int i = 0; i < 3; ++i) {
                QElapsedTimer timer;
                timer.start();
                const QImage image = themeMakeTexture(option.key, part);
                best = std::min(best, msSince(timer));
                size = image.size();
            }
            out << QStringLiteral("  %1/%2 %3x%4: %5\n")
                       .arg(option.key, part)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(best, 0, 'f', 2);
        }
    }
    out.flush();

    out << "\nCompose + install (ms: compose, setStyleSheet, first polish and paint of a sample page)\n";
    const QString program = QCoreApplication::applicationFilePath();
    for (const ThemeOption &option : themeOptions()) {
        const QString home = QDir(scratch.path()).filePath(QStringLiteral("home-") + option.key);
        QDir().mkpath(home);
        const QStringList cold = runChild(program, home, option.key);  // empty texture folder
        const QStringList warm = runChild(program, home, option.key);  // files from the cold run
        const auto line = [&](const char *label, const QString &figures) {
            const QStringList f = figures.split(QLatin1Char(' '));
            out << QStringLiteral("  %1 %2: compose %3, install %4, polish %5\n")
                       .arg(option.key, QLatin1String(label), f.value(0), f.value(1), f.value(2));
        };
        line("cold folder", cold.value(0));
        line("warm folder", warm.value(0));
        line("same run again", warm.value(1));
    }
    return 0;
}
