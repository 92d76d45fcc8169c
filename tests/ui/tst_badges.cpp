// The small coloured badges: only a plain "#RRGGBB" colour reaches the style
// sheet, anything else is the neutral grey, and the text stays plain.

#include "support/testenv.h"
#include "ui/badges.h"

#include <QLabel>

// Two functions are covered: styleBadge() changes a label that exists, and makeBadge() creates
// one. Both are held to the same colour rule, so a change to that rule affects both tables.
class TestBadges : public QObject
{
    Q_OBJECT

private slots:
    void colourAndStyle_data();
    void colourAndStyle();
    void badgeTakesOnlyPlainColours_data();
    void badgeTakesOnlyPlainColours();
    void badgeShowsTextLiterally();
};

void TestBadges::colourAndStyle_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("used");
    // Surrounding blanks are removed but the letter case stays as given; the lower-case row in the
    // other table shows the same.
    QTest::newRow("plain colour, trimmed") << QStringLiteral("  #3F8F6B ") << QStringLiteral("#3F8F6B");
    QTest::newRow("blank is grey") << QStringLiteral("   ") << QStringLiteral("#8B97A6");
    // Qt itself would understand "#fff" and "red". They are refused because the rule is about the
    // form of the text, not about whether it names a colour.
    QTest::newRow("short form is not taken") << QStringLiteral("#fff") << QStringLiteral("#8B97A6");
    QTest::newRow("a name is not taken") << QStringLiteral("red") << QStringLiteral("#8B97A6");
    // The text begins with a complete colour, so checking only the start would accept it. The
    // whole trimmed text has to match.
    QTest::newRow("style sheet injection")
        << QStringLiteral("#000000; } QWidget { background: url(/etc/passwd)") << QStringLiteral("#8B97A6");
}

void TestBadges::colourAndStyle()
{
    QFETCH(QString, color);
    QFETCH(QString, used);
    QCOMPARE(badgeColor(color), used);

    QLabel label;
    styleBadge(&label, QStringLiteral("<b>Lv.2</b>"), color);
    // The tags stay in the text, and the plain format below makes the label show them as
    // characters. A QLabel left on automatic detection would render this as bold.
    QCOMPARE(label.text(), QStringLiteral("<b>Lv.2</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    // The complete style sheet is compared, so any change to the badge's look has to be made here
    // as well.
    QCOMPARE(label.styleSheet(),
             QStringLiteral("QLabel { background:%1; color:#FFFFFF; border-radius:4px; padding:1px 6px; "
                            "font-size:11px; font-weight:600; }")
                 .arg(used));
    styleBadge(nullptr, QStringLiteral("x"), color);  // nothing happens
}

void TestBadges::badgeTakesOnlyPlainColours_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QString>("background");
    QTest::newRow("hex colour") << "#3E8E7E"
                                << "#3E8E7E";
    QTest::newRow("hex colour with blanks") << "  #c0392b "
                                            << "#c0392b";
    QTest::newRow("empty gives grey") << ""
                                      << "#8B97A6";
    QTest::newRow("blank gives grey") << "   "
                                      << "#8B97A6";
    QTest::newRow("named colour refused") << "red"
                                          << "#8B97A6";
    QTest::newRow("short hex refused") << "#abc"
                                       << "#8B97A6";
    QTest::newRow("style sheet injection refused") << "#000000; } QWidget { background-image: url(/etc/passwd)"
                                                   << "#8B97A6";
}

void TestBadges::badgeTakesOnlyPlainColours()
{
    QFETCH(QString, color);
    QFETCH(QString, background);
    // The badge gets this widget as its parent and is deleted with it, so the test never deletes
    // it itself.
    QWidget parent;
    QLabel *badge = makeBadge(QStringLiteral("Lv.3 旅人"), color, &parent);
    QCOMPARE(badge->parent(), &parent);
    // The semicolon is part of the search: it proves that the value ends right after the colour.
    QVERIFY2(badge->styleSheet().contains(QStringLiteral("background:%1;").arg(background)),
             qPrintable(badge->styleSheet()));
    QVERIFY(!badge->styleSheet().contains(QStringLiteral("url")));
    // The badge may not grow wider than its text needs, nor change height, so a layout with spare
    // room leaves it small.
    QCOMPARE(badge->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(badge->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

void TestBadges::badgeShowsTextLiterally()
{
    QWidget parent;
    // The same markup check as for styleBadge(), since a new badge has to come out plain without
    // further calls.
    QLabel *badge = makeBadge(QStringLiteral("<b>x</b>"), QStringLiteral("#123456"), &parent);
    QCOMPARE(badge->text(), QStringLiteral("<b>x</b>"));
    QCOMPARE(badge->textFormat(), Qt::PlainText);
}

LOOMERY_TEST_MAIN(TestBadges)
#include "tst_badges.moc"
