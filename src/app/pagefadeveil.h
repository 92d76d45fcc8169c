#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// A page fading in over what lies behind it, without a picture of the page.
//
// An opacity effect on the page would paint the whole page into pictures of
// its size for every step of the fade (and keep them while the fade runs).
// The veil instead lies over the page and paints what the page covers (the
// background of the widget behind it) at the opacity the page still lacks.
// The page at opacity a over a background B is a * page + (1 - a) * B; the
// page drawn as it is, with B at 1 - a over it, is the same sum, so the fade
// looks as it did. A background of one plain
// colour is drawn straight; one of several layers (a colour and a texture)
// is drawn once into a picture of the page's size for the fade, as each
// layer drawn at the veil's opacity would cover more than that.
//
// The veil lets every click and key through to the page, stays above the
// page's other children, and deletes itself when its fade ends.
class PageFadeVeil : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal cover READ cover WRITE setCover)

public:
    // Lays a veil over `page` (a child of `behind`, or deeper in it) and
    // starts the fade: the veil's cover goes from 1 to 0 in `durationMs`.
    static PageFadeVeil *fadeIn(QWidget *page, QWidget *behind, int durationMs);

    // How much of the background still shows over the page: 1 at the start, 0 at the end.
    qreal cover() const { return m_cover; }
    void setCover(qreal cover);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Layers { Unknown, One, Several };

    PageFadeVeil(QWidget *page, QWidget *behind);
    QWidget *painterOfBackground() const;
    void drawBackground(QPainter &painter, QWidget *widget) const;
    bool backgroundIsOneLayer(QWidget *widget) const;

    QPointer<QWidget> m_behind;
    qreal m_cover = 1.0;
    Layers m_layers = Layers::Unknown;
    QPixmap m_picture;
};
