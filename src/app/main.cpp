#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "app/scrollareaaccessible.h"
#include "app/windowgeometry.h"
#include "theme/themestyle.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillhollow"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomery"));
    installScrollAreaAccessible();
    installQtTranslations(app);

    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(QStringLiteral(":/assets/icons/app-icon-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    installThemeStyle(&app, storedThemeId());

    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);

    int code = 0;
    {
        MainWindow window;
        window.setWindowTitle(QStringLiteral("栎湾扮演者"));
        window.setMinimumSize(860, 560);
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const WindowPlacement placement = initialWindowPlacement(screen->availableGeometry());
            window.resize(placement.size);
            window.move(placement.topLeft);
        }
        window.show();
        code = app.exec();
    }
    return code;
}
