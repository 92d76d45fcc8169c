// The small widget builders the pages share.

#include "support/testenv.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void clearWidgetsDeletesLater();
};

void TestWidgets::clearWidgetsDeletesLater()
{
    ui::clearWidgets(nullptr);  // nothing happens

    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    QPointer<QLabel> first = new QLabel(QStringLiteral("1"), &host);
    QPointer<QLabel> second = new QLabel(QStringLiteral("2"), &host);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addStretch(1);
    auto *inner = new QVBoxLayout;
    layout->addLayout(inner);

    ui::clearWidgets(layout);
    QCOMPARE(layout->count(), 0);
    // Still there until the event loop runs: a widget whose signal is being
    // delivered is not destroyed under it.
    QVERIFY(first && second);
    QTRY_VERIFY(!first && !second);
}

LOOMERY_TEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
