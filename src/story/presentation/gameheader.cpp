/*
 * Builds the header line from plain values and lays it out beside a row of buttons.
 * gameHeaderParts() splits the line into lead and tail, GameHeaderLabel paints as much of the lead
 * as fits before the tail, and GameHeaderBar compares the space left with the label's comfortable
 * width to choose between one row and two. The bar has no QLayout; its event handlers call
 * arrange(), which sets the geometry by hand. The measuring functions and arrange() have to use
 * the same spacings, or the height reported to the outer layout will not match the placement.
 */
#include "story/presentation/gameheader.h"

#include <QEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace {

constexpr int kSpacing = 8;      // between the buttons and before the label
constexpr int kLineSpacing = 6;  // between the buttons and a label under them
constexpr int kLeadRoom = 4;     // characters of the lead that make one row worth it

}  // namespace

GameHeaderParts gameHeaderParts(const GameHeaderValues &values)
{
    GameHeaderParts parts;
    parts.lead = values.title;
    const QString name = values.playerName.trimmed();
    // The name is trimmed first, so one made of blanks adds no dangling separator.
    if (values.preset == QStringLiteral("glass") && !name.isEmpty())
        parts.lead += QStringLiteral(" · ") + name;
    // The three-argument arg() fills all places in one pass, so a "%1" inside the period or the
    // clock stays plain text. Day 3 with "清晨" and "07:30" gives "第 3 天 · 清晨 07:30" behind the
    // spaces.
    parts.tail = QStringLiteral("        第 %1 天 · %2 %3").arg(QString::number(values.day), values.period, values.clock);
    if (values.finished)
        parts.tail += values.dead ? QStringLiteral(" · 终") : QStringLiteral(" · 完卷");
    return parts;
}

QString gameHeaderText(const GameHeaderValues &values)
{
    const GameHeaderParts parts = gameHeaderParts(values);
    return parts.lead + parts.tail;
}

// ---- GameHeaderLabel ----

GameHeaderLabel::GameHeaderLabel(QWidget *parent)
    : QLabel(parent)
{
    // The title may come from the model.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void GameHeaderLabel::setHeader(const GameHeaderParts &parts)
{
    // The parts are kept beside the joined text because shownTextFor() uses them only while they
    // still add up to text().
    m_parts = parts;
    setText(parts.lead + parts.tail);
    updateGeometry();
}

QString GameHeaderLabel::shownTextFor(int width) const
{
    const QString whole = text();
    const QFontMetrics metrics = fontMetrics();
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // The tail of a text set some other way is unknown: shorten the end.
    if (m_parts.lead + m_parts.tail != whole)
        return metrics.elidedText(whole, Qt::ElideRight, width);
    const int tailWidth = metrics.horizontalAdvance(m_parts.tail);
    // No room is left for the lead: the tail gives up its leading spaces first, and only then its
    // end.
    if (tailWidth >= width)
        return metrics.elidedText(m_parts.tail.trimmed(), Qt::ElideRight, width);
    // With a width of 300 and a tail of 180, the lead is elided into 120 and the tail follows
    // whole.
    return metrics.elidedText(m_parts.lead, Qt::ElideRight, width - tailWidth) + m_parts.tail;
}

QString GameHeaderLabel::shownText() const
{
    return shownTextFor(contentsRect().width());
}

int GameHeaderLabel::comfortableWidth() const
{
    const QFontMetrics metrics = fontMetrics();
    const QString lead = m_parts.lead.left(kLeadRoom) + QStringLiteral("…");
    const QMargins margins = contentsMargins();
    return metrics.horizontalAdvance(lead + m_parts.tail) + margins.left() + margins.right();
}

QSize GameHeaderLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const int width = metrics.horizontalAdvance(QStringLiteral("…") + m_parts.tail) + margins.left() + margins.right();
    return QSize(width, QLabel::minimumSizeHint().height());
}

void GameHeaderLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // This replaces QLabel's own painting, so text() can stay whole while a shortened string is
    // drawn.
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownTextFor(contentsRect().width()), foregroundRole());
}

// ---- GameHeaderBar ----

GameHeaderBar::GameHeaderBar(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GameHeaderBar::addButton(QPushButton *button)
{
    button->setParent(this);
    // The filter tells the bar when the button is shown, hidden or restyled later.
    button->installEventFilter(this);
    m_buttons.append(button);
    updateGeometry();
    arrange();
}

void GameHeaderBar::setLabel(GameHeaderLabel *label)
{
    label->setParent(this);
    label->installEventFilter(this);
    m_label = label;
    updateGeometry();
    arrange();
}

int GameHeaderBar::buttonsWidth() const
{
    int width = 0;
    for (const QPushButton *button : m_buttons) {
        // isHidden() and not isVisible(): before the page is first shown no button is visible, yet
        // its width has to count.
        if (button->isHidden())
            continue;
        width += (width > 0 ? kSpacing : 0) + button->sizeHint().width();
    }
    return width;
}

int GameHeaderBar::rowHeight() const
{
    int height = m_label ? m_label->sizeHint().height() : 0;
    for (const QPushButton *button : m_buttons) {
        if (!button->isHidden())
            height = qMax(height, button->sizeHint().height());
    }
    return height;
}

bool GameHeaderBar::needsOwnLine(int width) const
{
    if (!m_label)
        return false;
    const int buttons = buttonsWidth();
    // Buttons 60 and 70 wide take 138, so a bar 400 wide leaves 400 - 138 - 8 = 254 for the label.
    const int rest = width - buttons - (buttons > 0 ? kSpacing : 0);
    return rest < m_label->comfortableWidth();
}

QSize GameHeaderBar::sizeHint() const
{
    const int buttons = buttonsWidth();
    const int label = m_label ? m_label->comfortableWidth() : 0;
    const int width = buttons + (buttons > 0 && label > 0 ? kSpacing : 0) + label;
    return QSize(width, rowHeight());
}

QSize GameHeaderBar::minimumSizeHint() const
{
    // The narrowest: the label under the buttons, at its own minimum.
    const int label = m_label ? m_label->minimumSizeHint().width() : 0;
    // At width 0 a label never fits beside the buttons, so the height is that of two lines;
    // without a label it is one row.
    return QSize(qMax(buttonsWidth(), label), heightForWidth(0));
}

int GameHeaderBar::heightForWidth(int width) const
{
    if (!needsOwnLine(width) || !m_label)
        return rowHeight();
    return rowHeight() + kLineSpacing + m_label->sizeHint().height();
}

bool GameHeaderBar::event(QEvent *event)
{
    // Without a QLayout here, a visible child's updateGeometry() arrives as this event, for
    // example after setHeader().
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

bool GameHeaderBar::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        updateGeometry();
        arrange();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void GameHeaderBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void GameHeaderBar::arrange()
{
    const int row = rowHeight();
    int x = 0;
    for (QPushButton *button : m_buttons) {
        if (button->isHidden())
            continue;
        const QSize hint = button->sizeHint();
        button->setGeometry(x, (row - hint.height()) / 2, hint.width(), hint.height());
        // After the loop x is where the label starts: buttons 60 and 70 wide stand at 0 and 68 and
        // leave x at 146, the same 138 + 8 that needsOwnLine() subtracts.
        x += hint.width() + kSpacing;
    }
    if (!m_label)
        return;
    const bool ownLine = needsOwnLine(width());
    // Only on a change: resizeEvent() comes here too and would otherwise ask for a new layout on
    // every resize.
    if (ownLine != m_ownLine) {
        m_ownLine = ownLine;
        updateGeometry();  // the height changes with it
    }
    const int labelHeight = m_label->sizeHint().height();
    if (ownLine)
        m_label->setGeometry(0, row + kLineSpacing, width(), labelHeight);
    else
        m_label->setGeometry(x, (row - labelHeight) / 2, qMax(0, width() - x), labelHeight);
}
