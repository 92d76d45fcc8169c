/*
 * Starts the program: application names, theme, fonts and icon are set up first, then the window
 * is built, shown and run until the event loop ends. The theme id is read once and serves both the
 * texture preload and the installed style.
 */
#include "app/accessibility.h"
#include "app/mainwindow.h"
#include "app/qttranslations.h"
#include "app/windowgeometry.h"
#include "platform/fontfallback.h"
#include "theme/themestyle.h"
#include "theme/themetexturepreload.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // QSettings and the application-data folder depend on these two names, so they must be set
    // before either is used.
    QCoreApplication::setOrganizationName(QStringLiteral("Quillhollow"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomery"));
    installPictureAllocationLimit();
    // The stored theme's textures are decoded on worker threads while the
    // window is being built; its widgets' polish then finds them decoded.
    const QString theme = storedThemeId();
    ThemeTexturePreload textures(themeTextureQss(theme));
    installAccessibleInterfaces();
    installQtTranslations(app);

    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(QStringLiteral(":/assets/icons/app-icon-%1.png").arg(size));
    QApplication::setWindowIcon(icon);

    installThemeStyle(&app, theme);

    platform::installFontFallbacks(themeFontFamily());
    QFont font(themeFontFamily());
    font.setPixelSize(14);
    QApplication::setFont(font);

    int code = 0;
    {
        // The inner block destroys the window before the preload object and the application, which
        // must outlive its widgets.
        MainWindow window;
        window.setWindowTitle(QStringLiteral("栎湾扮演者"));
        window.setMinimumSize(860, 560);
        // Without a primary screen the window keeps the size its constructor gave it.
        if (QScreen *screen = QGuiApplication::primaryScreen()) {
            const WindowPlacement placement = initialWindowPlacement(screen->availableGeometry());
            window.resize(placement.size);
            window.move(placement.topLeft);
        }
        window.show();
        textures.finish();
        code = app.exec();
    }
    return code;
}
