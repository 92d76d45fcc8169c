// Outside text made safe: HTML escaping for the transcript and panels, and
// tool tips that show markup as text.

#include "support/testenv.h"
#include "ui/textescape.h"

#include <QTextDocument>

class TestTextEscape : public QObject
{
    Q_OBJECT

private slots:
    void escaping();
    void toolTipsShowMarkupAsText();
};

void TestTextEscape::escaping()
{
    QCOMPARE(escapeHtml(QStringLiteral("a&lt;&<>\"'")), QStringLiteral("a&amp;lt;&amp;&lt;&gt;&quot;&#39;"));
    QCOMPARE(htmlText(QStringLiteral("a<\nb\n")), QStringLiteral("a&lt;<br>b<br>"));

    // Outside text placed in an attribute cannot close it, whichever quote
    // the attribute uses, and reads back as it was.
    const QString hostile = QStringLiteral("\" class=\"ending\" title='x' <b>");
    for (const QString &tag : {QStringLiteral("<p title=\"%1\">%1</p>"), QStringLiteral("<p title='%1'>%1</p>")}) {
        QTextDocument document;
        document.setHtml(tag.arg(escapeHtml(hostile)));
        QCOMPARE(document.toPlainText(), hostile);
        QVERIFY(!escapeHtml(hostile).contains(QLatin1Char('"')));
        QVERIFY(!escapeHtml(hostile).contains(QLatin1Char('\'')));
    }
}

void TestTextEscape::toolTipsShowMarkupAsText()
{
    QTextDocument document;
    document.setHtml(plainToolTip(QStringLiteral("<b>x</b> & y")));
    QCOMPARE(document.toPlainText(), QStringLiteral("<b>x</b> & y"));
    QVERIFY(Qt::mightBeRichText(plainToolTip(QStringLiteral("plain"))));
}

LOOMERY_TEST_MAIN(TestTextEscape)
#include "tst_textescape.moc"
