/*
 * Drives the theme picker through the same runThemeDialog call the program uses and checks its
 * texts, its card previews, the callback on each click and the key it returns. A test hands a
 * check to runWith, which installs a modal responder; the picker opens, the responder runs the
 * check on the live dialog, and the dialog's result goes back as the answer. A failing QCOMPARE or
 * QVERIFY inside a check leaves only that lambda, so runWith still finishes and clears the
 * responder. Qt messages are gathered in a shared list from initTestCase on, for the preview test
 * to search.
 */
#include "app/modal.h"
#include "support/testenv.h"
#include "theme/themedialog.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>

namespace {

QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

// Passes each message on after storing it, so the previously installed handler still gets its
// output.
void collectMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_messages.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// The largest difference in any one channel, alpha ignored: (10, 20, 30) against (12, 20, 25)
// gives 5.
int distance(const QColor &a, const QColor &b)
{
    return qMax(qAbs(a.red() - b.red()), qMax(qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue())));
}

// Returns a list rather than one key, so that no checked card or two checked cards both fail a
// comparison with a single key.
QStringList checkedKeys(const QList<QPushButton *> &cards)
{
    QStringList keys;
    for (QPushButton *card : cards) {
        if (card->isChecked())
            keys << card->property("themeId").toString();
    }
    return keys;
}

// Runs the picker with a responder that hands the open dialog to the check.
// The parent outlives the picker, so only the picker's own close deletes it.
QWidget *pickerParent()
{
    // The QPointer turns null when the widget is deleted, so a later call makes a new parent
    // instead of returning a dangling one.
    static QPointer<QWidget> parent;
    if (!parent)
        parent = new QWidget(qApp->activeWindow());
    return parent;
}

// The applied list must not be null, since the callback appends to it on every call; seen may be
// left out.
QString runWith(const QString &current, const std::function<void(ThemeDialog *)> &inside,
                QStringList *applied, QPointer<QDialog> *seen = nullptr)
{
    // The lambda captures this function's arguments by reference, so the responder has to be
    // cleared before returning.
    modal::setResponder([&](const modal::Request &request) {
        modal::Answer answer;
        auto *dialog = qobject_cast<ThemeDialog *>(request.dialog);
        if (request.kind == modal::Kind::Dialog && dialog) {
            // Stored before the check runs, because the check may close the dialog; the QPointer
            // then shows whether it was deleted.
            if (seen)
                *seen = dialog;
            inside(dialog);
            // Read after the check, so a button clicked inside it decides the answer.
            answer.dialogResult = dialog->result();
        }
        return answer;
    });
    const QString chosen = runThemeDialog(pickerParent(), current, [applied](const QString &key) { applied->append(key); });
    modal::setResponder({});
    return chosen;
}

}  // namespace

// Qt Test runs initTestCase first, then the tests in the order declared here, and cleanupTestCase
// last.
class TestThemeDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutAndTexts();
    void cardsPreviewTheirOwnTheme_data();
    void cardsPreviewTheirOwnTheme();
    void clickingAppliesAtOnce();
    void doneClosesAndDeletes();
    void unknownCurrentThemeChecksMist();
    void cleanupTestCase() { delete pickerParent(); }
};

void TestThemeDialog::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(collectMessage);
    installThemeStyle(qApp, QStringLiteral("starry"));
}

void TestThemeDialog::layoutAndTexts()
{
    QStringList applied;
    runWith(QStringLiteral("starry"), [](ThemeDialog *dialog) {
        QCOMPARE(dialog->objectName(), QStringLiteral("themeDialog"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("界面主题"));
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->size(), QSize(470, 500));
        QVERIFY(dialog->parentWidget());
        QCOMPARE(dialog->layout()->contentsMargins(), QMargins(26, 22, 26, 22));
        QCOMPARE(dialog->layout()->spacing(), 10);

        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("界面主题"));
        auto *body = dialog->findChild<QLabel *>(QStringLiteral("dialogBody"));
        QCOMPARE(body->text(), QStringLiteral("挑一个和你的故事气质相配的界面。"));
        QVERIFY(body->wordWrap());
        auto *note = dialog->findChild<QLabel *>(QStringLiteral("appSub"));
        QCOMPARE(note->text(), QStringLiteral("主题只改变界面外观，故事内容和存档不受影响。"));
        QVERIFY(note->wordWrap());
        auto *done = dialog->findChild<QPushButton *>(QStringLiteral("dialogPrimary"));
        QCOMPARE(done->text(), QStringLiteral("完成"));
        QCOMPARE(done->minimumHeight(), 40);
        QCOMPARE(done->cursor().shape(), Qt::PointingHandCursor);

        const QList<QPushButton *> cards = dialog->cards();
        QCOMPARE(dialog->findChildren<QPushButton *>(QStringLiteral("themeCard")).size(), 4);
        // The order matters as well as the wording: other tests pick cards by index, 0 for mist up
        // to 3 for arcane.
        const QStringList texts = {QStringLiteral("雾蓝   ·   清透的蓝灰，默认外观"),
                                   QStringLiteral("书柜   ·   褐色木质 · 旧书页的暖光"),
                                   QStringLiteral("星空   ·   深蓝夜色 · 适合科幻与悬疑"),
                                   QStringLiteral("魔幻   ·   深紫微光 · 适合奇幻与冒险")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(cards[i]->text(), texts[i]);
            QVERIFY(cards[i]->isCheckable());
            QCOMPARE(cards[i]->minimumHeight(), 56);
            QCOMPARE(cards[i]->cursor().shape(), Qt::PointingHandCursor);
        }
        // The card of the current theme opens checked, and only that one.
        QCOMPARE(checkedKeys(cards), QStringList{QStringLiteral("starry")});
    }, &applied);
    // Opening with a card already checked must not count as a choice.
    QVERIFY(applied.isEmpty());
}

void TestThemeDialog::cardsPreviewTheirOwnTheme_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::newRow("mist") << 0 << "mist";
    QTest::newRow("bookcase") << 1 << "bookcase";
    QTest::newRow("starry") << 2 << "starry";
    QTest::newRow("arcane") << 3 << "arcane";
}

void TestThemeDialog::cardsPreviewTheirOwnTheme()
{
    // Whatever theme is current (arcane here), each card shows its own.
    QFETCH(int, index);
    QFETCH(QString, key);
    const ThemePalette &p = themePalette(key);
    QStringList applied;
    // Drops messages from earlier tests and rows, so the search at the end covers this row only.
    g_messages.clear();
    runWith(QStringLiteral("arcane"), [&](ThemeDialog *dialog) {
        QPushButton *card = dialog->cards().at(index);
        QCOMPARE(card->property("themeId").toString(), key);
        const QString preview = themeTexturePath(key, QStringLiteral("preview"));
        QVERIFY(QFile::exists(preview));
        QVERIFY(card->styleSheet().contains(styleSheetUrl(preview)));

        QCOMPARE(card->palette().color(QPalette::ButtonText), p.color(ThemePalette::TEXT));
        const QImage image = card->grab().toImage();
        // Column 2 falls inside the 4 pixel left border, and the middle row keeps clear of the
        // corners.
        const int middle = image.height() / 2;
        // The accent stripe on the left, the preview strip behind the text.
        QVERIFY(distance(image.pixelColor(2, middle), p.color(ThemePalette::ACCENT)) <= 1);
        const QImage strip(preview);
        // The strip starts inside the borders: 4 pixels on the left, 1 on top (2 when checked).
        const int top = card->isChecked() ? 2 : 1;
        // Samples near the top right corner, away from the text. With an image 418 wide, x is 410
        // here and 406 in the strip; y is 8 here and 7 in the strip, or 6 for the checked card,
        // which is the arcane row.
        const QColor shown = image.pixelColor(image.width() - 8, 8);
        const QColor painted = strip.pixelColor(image.width() - 8 - 4, 8 - top);
        QVERIFY2(distance(shown, painted) <= 2, qPrintable(shown.name() + QLatin1String(" vs ") + painted.name()));
    }, &applied);
    QVERIFY2(g_messages.filter(QStringLiteral("Could not parse")).isEmpty(), qPrintable(g_messages.join(u'\n')));
}

void TestThemeDialog::clickingAppliesAtOnce()
{
    QStringList applied;
    const QString chosen = runWith(QStringLiteral("mist"), [&](ThemeDialog *dialog) {
        const QList<QPushButton *> cards = dialog->cards();
        cards[3]->click();
        // Applied at once, while the picker is still open.
        QCOMPARE(applied, QStringList{QStringLiteral("arcane")});
        QVERIFY(dialog->isVisible());
        QCOMPARE(checkedKeys(cards), QStringList{QStringLiteral("arcane")});

        // Clicking the checked card again keeps it checked and applies again.
        cards[3]->click();
        QCOMPARE(checkedKeys(cards), QStringList{QStringLiteral("arcane")});
        cards[1]->click();
        QCOMPARE(checkedKeys(cards), QStringList{QStringLiteral("bookcase")});
        QCOMPARE(dialog->currentTheme(), QStringLiteral("bookcase"));
    }, &applied);
    QCOMPARE(applied, (QStringList{QStringLiteral("arcane"), QStringLiteral("arcane"), QStringLiteral("bookcase")}));
    // Done was never clicked, so the answer carries a result other than Accepted, and the last
    // choice is still returned.
    QCOMPARE(chosen, QStringLiteral("bookcase"));
}

void TestThemeDialog::doneClosesAndDeletes()
{
    QStringList applied;
    QPointer<QDialog> seen;
    // Neither Accepted (1) nor Rejected (0), so a check that never ran cannot pass for either.
    int result = -1;
    const QString chosen = runWith(QStringLiteral("bookcase"), [&](ThemeDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("dialogPrimary"))->click();
        result = dialog->result();
    }, &applied, &seen);
    QCOMPARE(result, int(QDialog::Accepted));
    QCOMPARE(chosen, QStringLiteral("bookcase"));  // nothing chosen: the theme it opened with
    QVERIFY(applied.isEmpty());
    // A deleteLater call only takes effect when its event is delivered, so it is delivered here by
    // hand. The parent is still alive, so a null pointer afterwards means the picker deleted
    // itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(seen.isNull());
}

void TestThemeDialog::unknownCurrentThemeChecksMist()
{
    QStringList applied;
    // Differs from a real key only in its capital letter, so this also pins down that keys are
    // case sensitive. The fallback key is returned, not the unknown one passed in.
    const QString chosen = runWith(QStringLiteral("Starry"), [&](ThemeDialog *dialog) {
        QCOMPARE(checkedKeys(dialog->cards()), QStringList{QStringLiteral("mist")});
    }, &applied);
    QCOMPARE(chosen, QStringLiteral("mist"));
}

LOOMERY_TEST_MAIN(TestThemeDialog)
#include "tst_themedialog.moc"
