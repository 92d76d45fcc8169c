#include "testenv.h"

#include "app/accessibility.h"
#include "platform/fontfallback.h"
#include "theme/themestyle.h"
#include "ui/pictures.h"

#include <QCoreApplication>

#include <cstdlib>

namespace testenv {

namespace {
QString g_root;
}

void prepareProcess()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillhollow"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomery"));
    // As the program's start does: one limit for every decode of the run.
    installPictureAllocationLimit();

    // The run-test.sh wrapper gives each run a fresh root; a test started by
    // hand gets one of its own that lives as long as the process.
    g_root = qEnvironmentVariable("LOOMERY_TEST_ROOT");
    if (g_root.isEmpty()) {
        static QTemporaryDir dir;
        g_root = dir.path();
    }
    const QString settingsDir = g_root + QStringLiteral("/settings");
    QDir().mkpath(settingsDir);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir);
}

void prepareApplication(AccessibleFaces faces)
{
    platform::installFontFallbacks(themeFontFamily());
    if (faces == AccessibleFaces::Program)
        installAccessibleInterfaces();
}

QString rootDir()
{
    return g_root;
}

void clearSettings()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

}  // namespace testenv
