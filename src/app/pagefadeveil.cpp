#include "app/pagefadeveil.h"

#include <QChildEvent>
#include <QEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QStyleOption>

namespace {

// A paint device that draws nothing and counts what is drawn on it.
class DrawCounter : public QPaintDevice
{
public:
    explicit DrawCounter(const QSize &size) : m_size(size) {}
    ~DrawCounter() override
    {
        if (m_engine.isActive())
            m_engine.end();
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    int draws() const { return m_engine.draws; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        int draws = 0;
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawRects(const QRect *, int) override { ++draws; }
        void drawRects(const QRectF *, int) override { ++draws; }
        void drawLines(const QLine *, int) override { ++draws; }
        void drawLines(const QLineF *, int) override { ++draws; }
        void drawEllipse(const QRectF &) override { ++draws; }
        void drawEllipse(const QRect &) override { ++draws; }
        void drawPath(const QPainterPath &) override { ++draws; }
        void drawPoints(const QPointF *, int) override { ++draws; }
        void drawPoints(const QPoint *, int) override { ++draws; }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override { ++draws; }
        void drawPolygon(const QPoint *, int, PolygonDrawMode) override { ++draws; }
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { ++draws; }
        void drawTextItem(const QPointF &, const QTextItem &) override { ++draws; }
        void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { ++draws; }
        void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { ++draws; }
        Type type() const override { return QPaintEngine::User; }
    };
    mutable Engine m_engine;
    QSize m_size;
};

}  // namespace

PageFadeVeil *PageFadeVeil::fadeIn(QWidget *page, QWidget *behind, int durationMs)
{
    if (!page || !behind)
        return nullptr;
    // A fade still running on the page (it was left and shown again) ends here.
    for (PageFadeVeil *old : page->findChildren<PageFadeVeil *>(QString(), Qt::FindDirectChildrenOnly))
        delete old;
    auto *veil = new PageFadeVeil(page, behind);
    auto *animation = new QPropertyAnimation(veil, "cover", veil);
    animation->setDuration(durationMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The page's opacity went 0 to 1 along this curve; the cover is what it lacks.
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(animation, &QPropertyAnimation::finished, veil, &QObject::deleteLater);
    veil->show();
    animation->start();
    return veil;
}

PageFadeVeil::PageFadeVeil(QWidget *page, QWidget *behind)
    : QWidget(page)
    , m_behind(behind)
{
    setObjectName(QStringLiteral("pageFadeVeil"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(page->rect());
    page->installEventFilter(this);
    raise();
}

void PageFadeVeil::setCover(qreal cover)
{
    if (qFuzzyCompare(cover, m_cover))
        return;
    m_cover = cover;
    update();
}

bool PageFadeVeil::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The application sheet gives every widget a background; the veil paints
    // its own alone.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_StyledBackground, false);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::Resize) {
        m_layers = Layers::Unknown;
        m_picture = QPixmap();
    }
    return handled;
}

bool PageFadeVeil::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            setGeometry(parentWidget()->rect());
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child() != this)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *PageFadeVeil::painterOfBackground() const
{
    // The nearest widget behind the page that paints a background. The
    // application sheet gives the stack an opaque one, so nothing further
    // down shows through it.
    QWidget *widget = m_behind;
    while (widget && !widget->isWindow() && !widget->testAttribute(Qt::WA_StyledBackground)
           && !widget->autoFillBackground())
        widget = widget->parentWidget();
    return widget;
}

void PageFadeVeil::drawBackground(QPainter &painter, QWidget *widget) const
{
    painter.translate(widget->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)));
    if (widget->testAttribute(Qt::WA_StyledBackground)) {
        QStyleOption option;
        option.initFrom(widget);
        widget->style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, widget);
    } else {
        painter.fillRect(widget->rect(), widget->palette().brush(widget->backgroundRole()));
    }
}

bool PageFadeVeil::backgroundIsOneLayer(QWidget *widget) const
{
    DrawCounter counter(size());
    {
        QPainter painter(&counter);
        drawBackground(painter, widget);
    }
    return counter.draws() <= 1;
}

void PageFadeVeil::paintEvent(QPaintEvent *)
{
    QWidget *widget = m_behind ? painterOfBackground() : nullptr;
    if (!widget || m_cover <= 0.0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_cover);
    if (m_layers == Layers::Unknown)
        m_layers = backgroundIsOneLayer(widget) ? Layers::One : Layers::Several;
    if (m_layers == Layers::One) {
        // A plain colour: drawn straight at the veil's opacity.
        drawBackground(painter, widget);
        return;
    }
    // A colour with a texture over it: each drawn at the veil's opacity in
    // turn would cover more than that, so the background is drawn once into
    // a picture of the veil's size, kept while the fade runs.
    if (m_picture.size() != size() * devicePixelRatioF()) {
        m_picture = QPixmap(size() * devicePixelRatioF());
        m_picture.setDevicePixelRatio(devicePixelRatioF());
        m_picture.fill(Qt::transparent);
        QPainter onPicture(&m_picture);
        drawBackground(onPicture, widget);
    }
    painter.drawPixmap(0, 0, m_picture);
}
