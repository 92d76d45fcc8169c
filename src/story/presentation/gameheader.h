#pragma once

#include <QLabel>
#include <QList>
#include <QString>

class QPushButton;

// The game page's header line: the story's title (for the glass preset with the
// player's name), the day and the clock, and the end mark of a finished story.
struct GameHeaderValues
{
    QString title;
    QString preset;
    QString playerName;
    int day = 1;
    QString period;  // the name of the time of day
    QString clock;   // "HH:MM"
    bool finished = false;
    bool dead = false;
};

// The line in two parts: the lead (title, for the glass preset with the name)
// may be shortened on screen; the tail (the day, the clock, the end mark,
// behind eight spaces) is always shown whole.
struct GameHeaderParts
{
    QString lead;
    QString tail;
};

GameHeaderParts gameHeaderParts(const GameHeaderValues &values);
QString gameHeaderText(const GameHeaderValues &values);  // lead + tail

// The header label. Its text is the whole line (also for assistive clients);
// where the width runs short it paints the lead elided with "…" and the tail
// whole. It never asks for more width than the tail needs.
class GameHeaderLabel : public QLabel
{
    Q_OBJECT

public:
    explicit GameHeaderLabel(QWidget *parent = nullptr);

    void setHeader(const GameHeaderParts &parts);
    // What is painted at the current width.
    QString shownText() const;
    // The width that shows the whole tail and a few characters of the lead.
    int comfortableWidth() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString shownTextFor(int width) const;

    GameHeaderParts m_parts;
};

// The header row above the transcript: the buttons, then the header label
// taking the rest of the row. When the rest is too narrow for the label (the
// window at its minimum size), the label moves to a line of its own under the
// buttons, so neither a button nor the day and clock is ever cut.
class GameHeaderBar : public QWidget
{
    Q_OBJECT

public:
    explicit GameHeaderBar(QWidget *parent = nullptr);

    void addButton(QPushButton *button);
    void setLabel(GameHeaderLabel *label);
    // The label has a line of its own.
    bool labelOnOwnLine() const { return m_ownLine; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int buttonsWidth() const;
    int rowHeight() const;
    bool needsOwnLine(int width) const;
    void arrange();

    QList<QPushButton *> m_buttons;
    GameHeaderLabel *m_label = nullptr;
    bool m_ownLine = false;
};
