// Profile banners in the window against the fake community service: the
// preset at once and the picture when it arrives, the cache by version, the
// local choice of this machine, hostile answers; and the background dialog's
// save branches, the service without the endpoint ("没有这个接口") included.

#include "accountwindow.h"
#include "account/backgrounddialog.h"
#include "ui/imagecropdialog.h"
#include "account/profilebackground.h"

#include <QSettings>
#include <QTemporaryDir>

using namespace accountwindow;

namespace {

// The user id is part of the path, so requests for two users can be counted apart.
QString backgroundPath(int userId)
{
    return QStringLiteral("/api/users/%1/background").arg(userId);
}

// The reference picture for a key, painted by the window itself at the size and pixel ratio the
// label gets. Comparing against it shows which key a label carries without fixing any colours
// here.
QImage painted(MainWindow &window, QLabel *label, const QString &key)
{
    return window.backgroundPixmap(key, bannerPaintSize(label->size()), label->devicePixelRatioF()).toImage();
}

// Samples a quarter of the way in from the left and the top, not the middle. The coordinates are
// image pixels: at a pixel ratio of 1 a 640 × 160 banner is read at (160, 40), at 2 it is read at
// (320, 80). A label without a picture gives an invalid colour, whose channels are far from the
// bright values expected below.
QColor centre(QLabel *label)
{
    const QImage shown = label->pixmap().toImage();
    return shown.pixelColor(shown.width() / 4, shown.height() / 4);
}

// 640 × 160 is 4:1, the same shape as the 800 × 200 pictures used here. The label has no parent
// and is never shown, so the caller's pointer is its only owner and may drop it at any moment.
std::unique_ptr<QLabel> bannerLabel()
{
    auto label = std::make_unique<QLabel>();
    label->resize(640, 160);
    return label;
}

}  // namespace

class TestProfileBackgroundWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void presetFirstThenThePicture();
    void ownLocalChoiceWins_data();
    void ownLocalChoiceWins();
    void hostileAnswerKeepsThePreset();
    void saveBranches_data();
    void saveBranches();
    void failedSaveKeepsTheDialogOpen();
    void pickedPictureReplacesThePreset();

private:
    // Made anew by init() for each test function and each data row, so users, scripted answers and
    // request counts of one row don't reach the next.
    std::unique_ptr<Fixture> m_fx;
};

void TestProfileBackgroundWindow::init()
{
    m_fx = std::make_unique<Fixture>();
    // A failed check in init() keeps QtTest from running the test function, which is why the tests
    // use m_fx without looking at it.
    QVERIFY(m_fx->ok);
}

void TestProfileBackgroundWindow::cleanup()
{
    // Runs once the test function has returned. Its windows are locals and are gone by then, so
    // none of them outlives the service it talks to.
    m_fx.reset();
}

void TestProfileBackgroundWindow::presetFirstThenThePicture()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    // The record has both a picture and a preset, so the banner has something to show before the
    // picture arrives.
    m_fx->service->setUserBackground(bob, pictureBytes(800, 200, QColor(0xD0, 0x90, 0x20), "JPEG"),
                                     QStringLiteral("forest"));
    // The late answer keeps the preset and the picture apart in time; the change from one to the
    // other is what gets checked.
    delayNextMedia(*m_fx->service, backgroundPath(bob), 300);
    MainWindow window;
    // Cleared once the window exists, so requests made while it was built don't enter the counts.
    m_fx->service->clearRequests();
    auto label = bannerLabel();

    // After the user id come whether the record has a picture, the picture's version and the
    // preset's key.
    window.applyProfileBackground(label.get(), bob, true, 1, QStringLiteral("forest"));
    // Compared with no event loop in between: the preset must be painted by the call itself, not
    // by a later answer.
    QCOMPARE(label->pixmap().toImage(), painted(window, label.get(), QStringLiteral("forest")));
    QTRY_VERIFY(label->pixmap().toImage() != painted(window, label.get(), QStringLiteral("forest")));
    // JPEG is lossy and the picture is scaled, so the channel may drift. 0xD0 is 208, so red
    // values from 197 to 219 pass.
    QVERIFY(std::abs(centre(label.get()).red() - 0xD0) < 12);
    // Measured in device independent pixels, so the check holds on a scaled screen where the
    // pixmap has more pixels than the label's size says.
    QCOMPARE(label->pixmap().deviceIndependentSize(), QSizeF(640, 160));
    QCOMPARE(requestsTo(*m_fx->service, backgroundPath(bob)), 1);
    // The version is stored beside the picture; it is what lets the next call for version 1 skip
    // the service.
    QCOMPARE(window.m_backgroundCacheVersion.value(bob), 1);

    // The same version again: from the cache, at once.
    auto other = bannerLabel();
    // A fresh label, checked straight after the call: no network answer could be in yet, so the
    // colour can only come from the cache.
    window.applyProfileBackground(other.get(), bob, true, 1, QStringLiteral("forest"));
    QVERIFY(std::abs(centre(other.get()).red() - 0xD0) < 12);
    // Gives a wrongly sent second request time to reach the service before the count is read
    // again.
    QTest::qWait(100);
    QCOMPARE(requestsTo(*m_fx->service, backgroundPath(bob)), 1);

    // A record without a picture never asks; one with nothing shows the theme.
    window.applyProfileBackground(other.get(), bob + 1, false, 0, QStringLiteral("rose"));
    QCOMPARE(other->pixmap().toImage(), painted(window, other.get(), QStringLiteral("rose")));
    window.applyProfileBackground(other.get(), bob + 1, false, 0, QString());
    QCOMPARE(other->pixmap().toImage(), painted(window, other.get(), QStringLiteral("theme")));
    // A banner not laid out yet is painted at 900 × 225.
    QLabel small;
    small.resize(150, 10);
    window.applyProfileBackground(&small, 0, false, 0, QStringLiteral("theme"));
    QCOMPARE(small.pixmap().deviceIndependentSize(), QSizeF(900, 225));
    QTest::qWait(100);
    // No user with the id bob + 1 was added. The count stays at zero because the record's flag
    // said there is no picture, not because the service refused.
    QCOMPARE(requestsTo(*m_fx->service, backgroundPath(bob + 1)), 0);
}

void TestProfileBackgroundWindow::ownLocalChoiceWins_data()
{
    QTest::addColumn<QString>("local");
    // Whether a picture lies at localBackgroundFile(), independent of what the setting says.
    QTest::addColumn<bool>("fileKept");
    QTest::addColumn<QString>("shows");  // "rose", "kept" or "service"
    QTest::newRow("a local preset over the service's picture") << QStringLiteral("preset:rose") << false
                                                               << QStringLiteral("rose");
    // This row and the next have the same setting and differ only in the file: "image" counts as a
    // choice only while its file can be found.
    QTest::newRow("a local picture over the service's") << QStringLiteral("image") << true << QStringLiteral("kept");
    QTest::newRow("a local picture that is gone") << QStringLiteral("image") << false << QStringLiteral("service");
    // The reverse case: a file left behind without the setting is no choice, so the service's
    // picture shows.
    QTest::newRow("no local choice") << QString() << true << QStringLiteral("service");
}

void TestProfileBackgroundWindow::ownLocalChoiceWins()
{
    QFETCH(QString, local);
    QFETCH(bool, fileKept);
    QFETCH(QString, shows);
    // A null value leaves the key out altogether, as on a machine where nothing was ever chosen.
    if (!local.isEmpty())
        QSettings().setValue(QStringLiteral("ui/bgLocal"), local);
    // Green on purpose. This picture has green 0xC0 and red 0x20, the service's has 0x90 and 0xD0,
    // so one channel tells which of the two is shown.
    if (fileKept)
        QVERIFY(saveFileAtomically(localBackgroundFile(), pictureBytes(800, 200, QColor(0x20, 0xC0, 0x40), "JPEG")));

    MainWindow window;
    // The window is really shown here, because m_meHero takes its size from the layout and
    // painted() reads that size.
    window.resize(1100, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const int alice = m_fx->service->addUser(QStringLiteral("alice"), QStringLiteral("secret1"), QStringLiteral("阿丽"));
    m_fx->service->setUserBackground(alice, pictureBytes(800, 200, QColor(0xD0, 0x90, 0x20), "JPEG"));
    QVERIFY(m_fx->signIn(window, QStringLiteral("alice"), QStringLiteral("secret1")));
    window.openMePage();
    // Lets pending layout events run, so the refresh that follows paints the banner at the size it
    // has ended up with.
    QCoreApplication::processEvents();
    window.refreshMePage();

    // The two local cases are checked without waiting, since they need no answer from the service.
    // Only the service's own picture is given time to arrive.
    if (shows == QLatin1String("rose")) {
        QCOMPARE(window.m_meHero->pixmap().toImage(), painted(window, window.m_meHero, QStringLiteral("rose")));
    } else if (shows == QLatin1String("kept")) {
        QVERIFY(std::abs(centre(window.m_meHero).green() - 0xC0) < 12);
    } else {
        QTRY_VERIFY(std::abs(centre(window.m_meHero).red() - 0xD0) < 12);
    }
    // Another user's banner never takes this machine's choice.
    auto other = bannerLabel();
    // Bob's picture is blue, 0xE0, while alice's has 0x20 there and the kept one 0x40. Either of
    // those in bob's banner would miss the range of 213 to 235.
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    m_fx->service->setUserBackground(bob, pictureBytes(800, 200, QColor(0x30, 0x30, 0xE0), "JPEG"));
    window.applyProfileBackground(other.get(), bob, true, 1, QString());
    QTRY_VERIFY(std::abs(centre(other.get()).blue() - 0xE0) < 12);
}

void TestProfileBackgroundWindow::hostileAnswerKeepsThePreset()
{
    const int bob = m_fx->service->addUser(QStringLiteral("bob"), QStringLiteral("secret1"), QStringLiteral("阿博"));
    FakeHttpServer::ScriptedReply reply;
    reply.body = QByteArray("<html>not a picture</html>");
    // Bob has no picture on the service yet; this one scripted answer is what the first request
    // meets.
    m_fx->service->scriptOnce("GET", backgroundPath(bob), reply);
    MainWindow window;
    m_fx->service->clearRequests();
    auto label = bannerLabel();
    window.applyProfileBackground(label.get(), bob, true, 4, QString());
    const QImage midnight = painted(window, label.get(), QStringLiteral("midnight"));
    QCOMPARE(label->pixmap().toImage(), midnight);
    QTRY_COMPARE(requestsTo(*m_fx->service, backgroundPath(bob)), 1);
    // The count rises when the request reaches the service, which is before the window has handled
    // the answer. The wait lets the answer come in, so that a wrong repaint or cache entry would
    // be seen.
    QTest::qWait(300);
    QCOMPARE(label->pixmap().toImage(), midnight);
    QVERIFY(window.m_backgroundCache.isEmpty());

    // A label gone before its answer: nothing is cached.
    m_fx->service->setUserBackground(bob, pictureBytes(800, 200, QColor(0xD0, 0x90, 0x20), "JPEG"));
    label = bannerLabel();
    window.applyProfileBackground(label.get(), bob, true, 1, QString());
    // Destroyed before the event loop runs again, so the answer is certain to find no label.
    label.reset();
    // Two since clearRequests(): the one answered with markup and this one.
    QTRY_COMPARE(requestsTo(*m_fx->service, backgroundPath(bob)), 2);
    QTest::qWait(300);
    QVERIFY(window.m_backgroundCache.isEmpty());
}

void TestProfileBackgroundWindow::saveBranches_data()
{
    QTest::addColumn<QString>("choice");   // "", "dusk", "clear", "picture"
    QTest::addColumn<bool>("oldService");
    // Null and empty mean different things here. saveBranches() tests isNull(), so rows that
    // expect no key must pass QString().
    QTest::addColumn<QString>("localAfter");  // null: key absent
    // Empty when no message box may appear, otherwise the kind of the single box expected.
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");

    const QString keptText = QStringLiteral("社区服务还是旧版本，背景接口还没上线；已先保存在本机，你自己的「我」页已经能看到。\n"
                                            "等新服务端部署后，再保存一次，其他玩家才能看到。");
    const QString clearedText = QStringLiteral("社区服务还是旧版本，背景接口还没上线；已先在本机清除背景。\n"
                                               "等新服务端部署后，再清除一次，其他玩家才能看到。");
    // The dialog is accepted without a change, so even the earlier local choice "preset:ember"
    // must stay as it was.
    QTest::newRow("untouched: no request") << QString() << false << QStringLiteral("preset:ember") << QString()
                                           << QString();
    QTest::newRow("a preset") << QStringLiteral("dusk") << false << QString() << QStringLiteral("information")
                              << QStringLiteral("主页背景已更新");
    QTest::newRow("cleared") << QStringLiteral("clear") << false << QString() << QStringLiteral("information")
                             << QStringLiteral("已恢复默认背景");
    QTest::newRow("a picture") << QStringLiteral("picture") << false << QString() << QStringLiteral("information")
                               << QStringLiteral("主页背景已更新");
    QTest::newRow("old service, a preset") << QStringLiteral("dusk") << true << QStringLiteral("preset:dusk")
                                           << QStringLiteral("warning") << keptText;
    QTest::newRow("old service, a picture") << QStringLiteral("picture") << true << QStringLiteral("image")
                                            << QStringLiteral("warning") << keptText;
    // Clearing leaves no local key even when the service cannot take it, so this row expects the
    // same settings as a successful save and differs only in the box.
    QTest::newRow("old service, cleared") << QStringLiteral("clear") << true << QString() << QStringLiteral("warning")
                                          << clearedText;
}

void TestProfileBackgroundWindow::saveBranches()
{
    QFETCH(QString, choice);
    QFETCH(bool, oldService);
    QFETCH(QString, localAfter);
    QFETCH(QString, box);
    QFETCH(QString, text);

    // An earlier local choice, which a successful save removes.
    QSettings().setValue(QStringLiteral("ui/bgLocal"), QStringLiteral("preset:ember"));
    QTemporaryDir dir;
    const QString picked = dir.filePath(QStringLiteral("wide.png"));
    // 2000 × 600 is wider than 3:1 but not 4:1. The widest 4:1 cut from it is 2000 × 500, so the
    // crop step has real work to do.
    QVERIFY(saveFileAtomically(picked, pictureBytes(2000, 600, QColor(0x40, 0x70, 0xB0))));

    MainWindow window;
    const int alice = m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽"));
    QVERIFY(alice > 0);
    // An older service is played by one scripted 404 with its message. Later requests get the
    // service's ordinary answers again.
    if (oldService)
        m_fx->service->scriptOnce("POST", QStringLiteral("/api/me/background"),
                                  FakeHttpServer::jsonReply(404, {{QStringLiteral("ok"), false},
                                                                  {QStringLiteral("error"), QStringLiteral("没有这个接口")}}));
    m_fx->responder.fileAnswer = picked;
    // Stays -1 when the background dialog never opens or the save runs out of time, so the check
    // after the click fails in both cases.
    int result = -1;
    QString cropTitle;
    // Called for each dialog that opens. Choosing a picture opens the crop dialog from within the
    // background dialog, so this function is entered a second time while the first call is still
    // inside click().
    answerDialogs(m_fx->responder, [&](QDialog *dialog) {
        if (auto *crop = qobject_cast<ImageCropDialog *>(dialog)) {
            cropTitle = crop->windowTitle();
            buttonNamed(crop, QStringLiteral("确定"))->click();
            return crop->result();
        }
        auto *background = dynamic_cast<BackgroundDialog *>(dialog);
        if (!background)
            return int(QDialog::Rejected);
        if (choice == QLatin1String("dusk"))
            buttonNamed(background, QStringLiteral("暮色"))->click();
        else if (choice == QLatin1String("clear"))
            buttonNamed(background, QStringLiteral("清除背景"))->click();
        else if (choice == QLatin1String("picture"))
            buttonNamed(background, QStringLiteral("从电脑选图片"))->click();
        background->saveButton()->click();
        // A save needs the service's answer, and waiting here keeps the event loop turning until
        // the dialog accepts itself. With nothing chosen there is no request, so the dialog must
        // be accepted as soon as the button is pressed.
        if (!choice.isEmpty() && !QTest::qWaitFor([&] { return background->result() == QDialog::Accepted; }, 10000))
            return int(QDialog::Rejected);
        result = background->result();
        return result;
    });
    // Drops the requests of the sign-in, so the list below holds only what the dialog caused.
    m_fx->service->clearRequests();
    // The whole exchange happens inside this click: the next line reads the result without
    // waiting.
    QTest::mouseClick(window.m_heroAction, Qt::LeftButton);

    QCOMPARE(result, int(QDialog::Accepted));
    const auto saves = requestsOf(*m_fx->service, QStringLiteral("/api/me/background"), "POST");
    QCOMPARE(saves.size(), choice.isEmpty() ? 0 : 1);
    if (!choice.isEmpty()) {
        const QJsonObject body = saves.first().json();
        if (choice == QLatin1String("picture")) {
            // The body carries a picture or a preset, never both; the other branch checks the
            // reverse.
            QVERIFY(!body.contains(QStringLiteral("preset")));
            const QByteArray jpeg = QByteArray::fromBase64(body.value(QStringLiteral("data")).toString().toLatin1());
            // The upload has a fixed size of 1280 × 320, whatever the size of the picked file.
            QCOMPARE(decodeServicePicture(jpeg).size(), QSize(1280, 320));
            QCOMPARE(cropTitle, QStringLiteral("裁切主页背景"));
            if (oldService) {
                // The local copy must be byte for byte what was posted, not a second encoding of
                // the picture.
                QFile kept(localBackgroundFile());
                QVERIFY(kept.open(QIODevice::ReadOnly));
                QCOMPARE(kept.readAll(), jpeg);
            }
        } else {
            QVERIFY(!body.contains(QStringLiteral("data")));
            // Clearing is told by an empty preset. toString() gives an empty string for a missing
            // key too, so this accepts both forms.
            QCOMPARE(body.value(QStringLiteral("preset")).toString(),
                     choice == QLatin1String("dusk") ? QStringLiteral("dusk") : QString());
        }
    }
    QSettings settings;
    // After a successful save the earlier "preset:ember" must be gone, or it would go on covering
    // what the service now holds.
    QCOMPARE(settings.contains(QStringLiteral("ui/bgLocal")), !localAfter.isNull());
    if (!localAfter.isNull())
        QCOMPARE(settings.value(QStringLiteral("ui/bgLocal")).toString(), localAfter);

    const QList<modal::Request> boxes = m_fx->responder.boxes();
    QCOMPARE(boxes.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
        QCOMPARE(boxes.first().kind, box == QLatin1String("warning") ? modal::Kind::Warning : modal::Kind::Information);
        QCOMPARE(boxes.first().title, QStringLiteral("主页背景"));
        QCOMPARE(boxes.first().text, text);
    }
    if (!oldService && choice == QLatin1String("dusk")) {
        // A save the service accepted enters the user's record, and the banner follows without
        // opening the page again.
        QCOMPARE(window.m_currentUser.backgroundPreset, QStringLiteral("dusk"));
        QCOMPARE(window.m_meHero->pixmap().toImage(), painted(window, window.m_meHero, QStringLiteral("dusk")));
    }
    if (oldService && choice == QLatin1String("dusk")) {
        // Only this machine knows; the own page shows it.
        QCOMPARE(window.m_currentUser.backgroundPreset, QString());
        QCOMPARE(window.m_meHero->pixmap().toImage(), painted(window, window.m_meHero, QStringLiteral("dusk")));
    }
}

void TestProfileBackgroundWindow::failedSaveKeepsTheDialogOpen()
{
    MainWindow window;
    QVERIFY(m_fx->showSignedInMePage(window, QStringLiteral("alice"), QStringLiteral("阿丽")) > 0);
    // The answer has no error text, so the words checked at the end are the program's own for
    // status 429. It is scripted once; the second save gets the normal answer.
    m_fx->service->scriptOnce("POST", QStringLiteral("/api/me/background"),
                              FakeHttpServer::jsonReply(429, {{QStringLiteral("ok"), false}}));
    bool openAfterFailure = false;
    QString saveText;
    answerDialogs(m_fx->responder, [&](QDialog *dialog) {
        auto *background = dynamic_cast<BackgroundDialog *>(dialog);
        if (!background)
            return int(QDialog::Rejected);
        buttonNamed(background, QStringLiteral("极光"))->click();
        background->saveButton()->click();
        // Read before the event loop runs again, while the request is still on its way, because
        // the busy text is gone once the answer is handled.
        saveText = background->saveButton()->text();
        if (!QTest::qWaitFor([&] { return m_fx->responder.boxes().size() == 1; }, 10000))
            return int(QDialog::Rejected);
        // Three things have to hold after the failure: the dialog is visible, it is not accepted,
        // and its save button works again.
        openAfterFailure = background->isVisible() && background->result() != QDialog::Accepted
                           && background->saveButton()->isEnabled();
        // The choice is still there and can be saved again.
        background->saveButton()->click();
        if (!QTest::qWaitFor([&] { return background->result() == QDialog::Accepted; }, 10000))
            return int(QDialog::Rejected);
        return background->result();
    });
    QTest::mouseClick(window.m_heroAction, Qt::LeftButton);
    QCOMPARE(saveText, QStringLiteral("正在保存…"));
    QVERIFY(openAfterFailure);
    QCOMPARE(m_fx->responder.boxes().first().kind, modal::Kind::Warning);
    QCOMPARE(m_fx->responder.boxes().first().title, QStringLiteral("主页背景"));
    QCOMPARE(m_fx->responder.boxes().first().text, QStringLiteral("操作太频繁，请稍后再试"));
    // One request refused and one accepted; the dialog doesn't repeat a failed save by itself.
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me/background")), 2);
    // No preset button was pressed a second time, so "aurora" shows that the choice outlived the
    // failure.
    QCOMPARE(window.m_currentUser.backgroundPreset, QStringLiteral("aurora"));
}

void TestProfileBackgroundWindow::pickedPictureReplacesThePreset()
{
    QTemporaryDir dir;
    const QString picked = dir.filePath(QStringLiteral("wide.png"));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QVERIFY(saveFileAtomically(picked, pictureBytes(1600, 400, QColor(0x40, 0x70, 0xB0))));
    QVERIFY(saveFileAtomically(broken, QByteArray("no picture here")));
    BackgroundDialog dialog(QStringLiteral("forest"), QStringLiteral("mist"));
    QList<bool> checked;
    for (QPushButton *button : dialog.presetButtons())
        checked << button->isChecked();
    QCOMPARE(checked, (QList<bool>{false, false, true, false, false, false}));
    // Marking the current preset's button on opening doesn't count as a change; otherwise an
    // untouched dialog would send a request.
    QVERIFY(!dialog.edit().changed);

    dialog.choosePreset(QStringLiteral("rose"));
    QCOMPARE(dialog.edit().preset, QStringLiteral("rose"));
    QVERIFY(dialog.edit().changed);
    dialog.choosePicture(pictureBytes(1280, 320, QColor(0x40, 0x70, 0xB0), "JPEG"));
    // Preset and picture exclude each other: taking one drops the other, which keeps the request
    // body to a single kind.
    QVERIFY(dialog.edit().preset.isEmpty());
    QVERIFY(!dialog.edit().imageBytes.isEmpty());
    // An exclusive Qt button group doesn't let go of its last checked button, so having none
    // checked takes lifting the exclusivity for a moment. The clicks further down check that it is
    // put back.
    for (QPushButton *button : dialog.presetButtons())
        QVERIFY(!button->isChecked());
    QCOMPARE(dialog.preview()->pixmap().deviceIndependentSize(), QSizeF(320, 80));
    dialog.clearChoice();
    // Clearing leaves both values empty, just like a record with nothing. Only the changed flag
    // tells it from an untouched dialog.
    QVERIFY(dialog.edit().preset.isEmpty() && dialog.edit().imageBytes.isEmpty() && dialog.edit().changed);
    // The group is exclusive again afterwards.
    dialog.presetButtons().at(0)->click();
    dialog.presetButtons().at(1)->click();
    QVERIFY(!dialog.presetButtons().at(0)->isChecked());

    // Through the window: an unreadable file is refused with its warning.
    MainWindow window;
    QVERIFY(m_fx->signInNew(window, QStringLiteral("alice"), QStringLiteral("阿丽")) > 0);
    m_fx->responder.fileAnswer = broken;
    // Any dialog other than the background dialog would be accepted, so a crop dialog opened for
    // the broken file would not be stopped here.
    answerDialogs(m_fx->responder, [&](QDialog *shown) {
        auto *background = dynamic_cast<BackgroundDialog *>(shown);
        if (!background)
            return int(QDialog::Accepted);
        // Opens the file dialog, which answers with the broken file, and the refusal must come at
        // once. Rejecting afterwards closes the dialog without a save, hence no request at the
        // end.
        background->pickButton()->click();
        return int(QDialog::Rejected);
    });
    window.changeProfileBackground();
    QCOMPARE(m_fx->responder.boxes().size(), 1);
    QCOMPARE(m_fx->responder.boxes().first().text, QStringLiteral("这张图读不出来，换一张试试。"));
    QCOMPARE(requestsTo(*m_fx->service, QStringLiteral("/api/me/background")), 0);
}

LOOMERY_TEST_MAIN(TestProfileBackgroundWindow)
#include "tst_profilebackgroundwindow.moc"
