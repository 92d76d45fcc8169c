/*
 * Covers its parent with a dimming layer, leaves a hole around the current step's target and puts
 * a card with text and buttons near it. start() stores the steps and enters the first; goTo() runs
 * a step's action, fills and sizes the card, then places it; finish() hides the layer and emits
 * finished(). m_steps and m_index are the shared state, and targetRect() derives the hole from
 * them for both placing and painting, so the two agree. Placing reads the layer's geometry and the
 * card's size, so both must be set beforehand.
 */
#include "tutorial/tutorialoverlay.h"

#include "tutorial/cardplacement.h"
#include "tutorial/targetscroll.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kCardWidth = 320;
constexpr int kHoleGrow = 8;
constexpr qreal kHoleRadius = 10.0;

const QColor kDim(16, 22, 30, 150);
const QColor kHalo(125, 151, 179, 110);
const QColor kRing(255, 255, 255, 235);
const QColor kConnector(255, 255, 255, 210);
const QColor kDot(255, 255, 255, 235);

QPushButton *cardButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The label starts empty; goTo() fills it in for the step being shown.
QLabel *cardLabel(const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

void drawDot(QPainter &painter, QPoint at)
{
    // The 6 x 6 square from (x - 3, y - 3) to (x + 2, y + 2).
    painter.drawEllipse(QRect(at.x() - 3, at.y() - 3, 6, 6));
}

}  // namespace

TutorialOverlay::TutorialOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tutorialOverlay"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    hide();
    // The parent's resizes are watched so that the layer can follow its size.
    if (parent)
        parent->installEventFilter(this);

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("tutorialCard"));
    m_card->setAttribute(Qt::WA_StyledBackground, true);
    // The card is placed by hand, so its width is fixed here and goTo() works out the height.
    m_card->setFixedWidth(kCardWidth);
    auto *layout = new QVBoxLayout(m_card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(6);
    m_stepLabel = cardLabel(QStringLiteral("tutorialStep"), m_card);
    m_titleLabel = cardLabel(QStringLiteral("tutorialTitle"), m_card);
    m_bodyLabel = cardLabel(QStringLiteral("tutorialBody"), m_card);
    m_bodyLabel->setWordWrap(true);
    layout->addWidget(m_stepLabel);
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_bodyLabel);
    layout->addSpacing(4);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_skipButton = cardButton(QStringLiteral("跳过"), QStringLiteral("ghostButton"), m_card);
    m_prevButton = cardButton(QStringLiteral("上一步"), QStringLiteral("ghostButton"), m_card);
    m_nextButton = cardButton(QStringLiteral("下一步"), QStringLiteral("tutorialNext"), m_card);
    buttons->addWidget(m_skipButton);
    buttons->addStretch(1);
    buttons->addWidget(m_prevButton);
    buttons->addWidget(m_nextButton);
    layout->addLayout(buttons);

    connect(m_skipButton, &QPushButton::clicked, this, &TutorialOverlay::finish);
    connect(m_prevButton, &QPushButton::clicked, this, [this] {
        if (m_index > 0)
            goTo(m_index - 1);
    });
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        // On the last step, where this button reads "完成", the click ends the tour.
        if (m_index + 1 < m_steps.size())
            goTo(m_index + 1);
        else
            finish();
    });
}

void TutorialOverlay::start(const QList<Step> &steps)
{
    m_steps = steps;
    m_index = 0;
    if (m_steps.isEmpty())
        return;
    // The geometry has to come before goTo(0), because the card is placed by the layer's size.
    if (QWidget *parent = parentWidget())
        setGeometry(0, 0, parent->width(), parent->height());
    show();
    raise();
    // With the focus here, Escape reaches keyPressEvent() and typing does not go on into the
    // widget underneath.
    setFocus(Qt::OtherFocusReason);
    goTo(0);
}

// Enters a step, backwards as well as forwards, so a step's action runs again when the player
// returns to it.
void TutorialOverlay::goTo(int index)
{
    if (index < 0 || index >= m_steps.size()) {
        finish();
        return;
    }
    m_index = index;
    // Copy the action: it may start another tour on this overlay and replace the list.
    const std::function<void()> before = m_steps[index].before;
    if (before)
        before();
    if (m_index != index || index >= m_steps.size())
        return;  // the action changed the tour itself

    // An action that raised a sibling widget would otherwise leave it lying over the layer.
    raise();
    // Scrolling comes before placing, since it moves the target and the hole with it.
    scrollTargetIntoView(currentTarget());

    const int count = int(m_steps.size());
    const bool last = index + 1 >= count;
    // Counts the steps in the list, so the display has no gaps even when the plan left rows out.
    m_stepLabel->setText(QStringLiteral("%1 / %2").arg(index + 1).arg(count));
    m_titleLabel->setText(m_steps[index].title);
    m_bodyLabel->setText(m_steps[index].body);
    m_nextButton->setText(last ? QStringLiteral("完成") : QStringLiteral("下一步"));
    m_skipButton->setVisible(!last);
    m_prevButton->setVisible(index > 0);

    // The height follows the wrapped body text and must be set before placeCard(), which reads the
    // card's size. Zero or less means there is no height for that width, and the size hint stands
    // in.
    const int height = m_card->heightForWidth(kCardWidth);
    m_card->resize(kCardWidth, height > 0 ? height : m_card->sizeHint().height());
    placeCard();
    update();

    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_card->graphicsEffect());
    // The card takes ownership of the effect, so later steps find it here and reuse it.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_card);
        m_card->setGraphicsEffect(effect);
    }
    if (m_fade)
        m_fade->stop();  // a quick click on: the new step's fade takes over
    auto *fade = new QPropertyAnimation(effect, "opacity", m_card);
    fade->setDuration(180);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    m_fade = fade;
    // The animation deletes itself when it stops, whether at its end or through the stop() of a
    // later step.
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    // A step's action may switch pages; place the card again once the new
    // page's layout has settled.
    QTimer::singleShot(0, this, [this] {
        // By now the tour may have closed or moved on, so this checks again and works from the
        // current step rather than the one that set the timer.
        if (!isVisible() || m_index < 0 || m_index >= m_steps.size())
            return;
        raise();
        scrollTargetIntoView(currentTarget());
        placeCard();
        update();
    });
}

void TutorialOverlay::finish()
{
    // Only a running tour ends: a second Escape or click on a closed tour says nothing.
    if (isHidden())
        return;
    // Hidden first, so that whoever receives finished() finds the layer already closed.
    hide();
    emit finished();
}

QWidget *TutorialOverlay::currentTarget() const
{
    if (m_index < 0 || m_index >= m_steps.size())
        return nullptr;
    return m_steps[m_index].target;
}

// The hole in the layer's own coordinates, or an empty rectangle when the target is missing or not
// visible. placeCard() then centres the card and paintEvent() dims without a hole.
QRect TutorialOverlay::targetRect() const
{
    QWidget *target = currentTarget();
    if (!target || !target->isVisible())
        return {};
    // Going through global coordinates works however the two widgets are nested. A target at (100,
    // 50) measuring 80 by 30 gives a hole at (92, 42) measuring 96 by 46.
    const QPoint topLeft = mapFromGlobal(target->mapToGlobal(QPoint(0, 0)));
    return QRect(topLeft, target->size()).adjusted(-kHoleGrow, -kHoleGrow, kHoleGrow, kHoleGrow);
}

void TutorialOverlay::placeCard()
{
    // The leading :: picks the free function; the bare name would find this method instead.
    m_card->move(::placeCard(size(), m_card->size(), targetRect()));
}

bool TutorialOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // A closed layer can ignore resizes, because start() sets the geometry anew.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        const QWidget *parent = parentWidget();
        setGeometry(0, 0, parent->width(), parent->height());
        placeCard();
        update();
    }
    // The event is passed on rather than swallowed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TutorialOverlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish();
        event->accept();
        return;
    }
    // The base class ignores the key, which lets the parent widget have it.
    QWidget::keyPressEvent(event);
}

void TutorialOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRect hole = targetRect();
    if (hole.isEmpty()) {
        painter.fillRect(rect(), kDim);
        return;
    }

    // The rounded hole is subtracted from the dimmed area, so the target shows through at full
    // brightness.
    QPainterPath dim;
    dim.addRect(QRectF(rect()));
    QPainterPath cutOut;
    cutOut.addRoundedRect(QRectF(hole), kHoleRadius, kHoleRadius);
    painter.fillPath(dim.subtracted(cutOut), kDim);

    painter.setBrush(Qt::NoBrush);
    // The wide halo goes first; the thinner ring is then drawn over its middle.
    painter.setPen(QPen(kHalo, 6));
    painter.drawRoundedRect(QRectF(hole), kHoleRadius, kHoleRadius);
    painter.setPen(QPen(kRing, 2));
    painter.drawRoundedRect(QRectF(hole), kHoleRadius, kHoleRadius);

    const QRect card = m_card->geometry();
    const QPoint c = hole.center();
    const QPoint k = card.center();
    QPoint from;
    QPoint to;
    // The card's side is told by comparing the hole's edges with the card's centre. With a hole
    // spanning x = 300 to 400 and a 320 wide card at 418, the centre is 577, so the line runs from
    // 400 to 418.
    if (hole.right() < k.x()) {
        from = QPoint(hole.right(), c.y());
        to = QPoint(card.left(), k.y());
    } else if (hole.left() > k.x()) {
        from = QPoint(hole.left(), c.y());
        to = QPoint(card.right(), k.y());
    } else if (card.bottom() < hole.top()) {
        // A card above the hole: join the near edges rather than run the
        // line across the spotlighted widget.
        from = QPoint(c.x(), hole.top());
        to = QPoint(k.x(), card.bottom());
    } else {
        // Besides a card below the hole, this covers one that overlaps it, as the fallback at the
        // top centre can.
        from = QPoint(c.x(), hole.bottom());
        to = QPoint(k.x(), card.top());
    }
    painter.setPen(QPen(kConnector, 1.5));
    painter.drawLine(from, to);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kDot);
    drawDot(painter, from);
    drawDot(painter, to);
}
