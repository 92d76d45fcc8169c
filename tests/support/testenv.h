#pragma once

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace testenv {

// Puts the process into the state every test starts from: offscreen platform,
// QStandardPaths test mode, the program's organisation and application names,
// the program's picture allocation limit, and settings in a folder of their
// own. Call before the application object.
void prepareProcess();

// Whose accessible interfaces the test's widgets get.
enum class AccessibleFaces { Program, QtOwn };

// What the program's start does to the application object that window tests
// depend on: the stand-in fonts for the themes' font family and, unless a
// test compares against Qt's own, the program's accessible interfaces.
void prepareApplication(AccessibleFaces faces = AccessibleFaces::Program);

// The per-process temporary folder the settings were redirected into.
QString rootDir();

// Removes every settings value, so one test case cannot leak into the next.
void clearSettings();

}  // namespace testenv

// Replacement for QTEST_MAIN that prepares the sealed environment first.
#define LOOMERY_TEST_MAIN_WITH(TestObject, faces)     \
    int main(int argc, char **argv)                   \
    {                                                 \
        testenv::prepareProcess();                    \
        QApplication app(argc, argv);                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);      \
        testenv::prepareApplication(faces);           \
        TestObject tc;                                \
        QTEST_SET_MAIN_SOURCE_PATH                    \
        return QTest::qExec(&tc, argc, argv);         \
    }
#define LOOMERY_TEST_MAIN(TestObject) LOOMERY_TEST_MAIN_WITH(TestObject, testenv::AccessibleFaces::Program)
