#include "app/mainwindow.h"
#include "app/modal.h"
#include "support/testenv.h"
#include "theme/themedialog.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>

// Switching themes while the program runs: through applyTheme and the picker.
class TestThemeSwitch : public QObject
{
    Q_OBJECT

private slots:
    void init() { testenv::clearSettings(); }
    void cleanup() { modal::setResponder({}); }
    void applyThemeRestylesAndRemembers_data();
    void applyThemeRestylesAndRemembers();
    void pickerAppliesTheChosenCard();
    void texturesAreDecodedOncePerTheme();
};

void TestThemeSwitch::applyThemeRestylesAndRemembers_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("applied");
    QTest::newRow("starry") << "starry" << "starry";
    QTest::newRow("bookcase") << "bookcase" << "bookcase";
    QTest::newRow("other case falls back") << "Arcane" << "mist";
    QTest::newRow("leading blank falls back") << " starry" << "mist";
}

void TestThemeSwitch::applyThemeRestylesAndRemembers()
{
    QFETCH(QString, requested);
    QFETCH(QString, applied);
    MainWindow window;
    window.applyTheme(requested);
    QCOMPARE(window.m_theme, applied);
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), applied);
    QCOMPARE(window.m_chatView->document()->defaultStyleSheet(), chatStyleForTheme(applied));
    QCOMPARE(window.m_stateView->document()->defaultStyleSheet(), stateStyleForTheme(applied));
    QCOMPARE(qApp->styleSheet(), composeAppStyleSheet(applied));
}

void TestThemeSwitch::pickerAppliesTheChosenCard()
{
    MainWindow window;
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        if (request.kind == modal::Kind::Dialog) {
            auto *dialog = qobject_cast<ThemeDialog *>(request.dialog);
            if (dialog && dialog->cards().size() == 4)
                dialog->cards().at(3)->click();
            answer.dialogResult = QDialog::Accepted;
        }
        return answer;
    });
    window.openThemeDialog();
    QCOMPARE(window.m_theme, themeOptions().at(3).key);
    QCOMPARE(QSettings().value(QStringLiteral("ui/theme")).toString(), themeOptions().at(3).key);
}

void TestThemeSwitch::texturesAreDecodedOncePerTheme()
{
    // Every widget whose rule names a texture loads it by its path; a load
    // that finds the decoded picture shares it (the same cache key), one that
    // does not decodes the file again.
    const auto sharedLoad = [](const QString &theme, const QString &part) {
        const QString path = themeTexturePath(theme, part);
        const QPixmap first(path);
        const QPixmap second(path);
        return !first.isNull() && first.cacheKey() == second.cacheKey();
    };
    MainWindow window;
    window.show();
    for (const QString &theme : {QStringLiteral("bookcase"), QStringLiteral("starry"), QStringLiteral("arcane")}) {
        window.applyTheme(theme);
        for (const QString &part : {QStringLiteral("bg"), QStringLiteral("card"), QStringLiteral("btn"),
                                    QStringLiteral("btnHover")})
            QVERIFY2(sharedLoad(theme, part), qPrintable(theme + QLatin1Char('/') + part));
    }

    // The pictures of the theme before are let go.
    const QPixmap held(themeTexturePath(QStringLiteral("arcane"), QStringLiteral("bg")));
    window.applyTheme(QStringLiteral("mist"));
    QVERIFY(QPixmap(themeTexturePath(QStringLiteral("arcane"), QStringLiteral("bg"))).cacheKey() != held.cacheKey());
    QVERIFY(sharedLoad(QStringLiteral("mist"), QStringLiteral("btn")));
}

LOOMERY_TEST_MAIN(TestThemeSwitch)
#include "tst_themeswitch.moc"
