#pragma once

// Renders a transcript document to an image and finds where its pictures were
// drawn, so tests can look at the pixels the reader sees.

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <memory>

namespace render {

inline const QColor kPaper(255, 0, 255);  // a ground no picture uses

struct PlacedImage
{
    QString source;
    QRect rect;
};

// The document is copied first: a view lays out its own document at the view's
// width, whatever width is asked for here.
inline QImage draw(const QTextDocument *source, int width = 640)
{
    std::unique_ptr<QTextDocument> document(source->clone());
    document->setTextWidth(width);
    const QSizeF size = document->size();
    QImage image(width, int(size.height()) + 1, QImage::Format_ARGB32);
    image.fill(kPaper);
    QPainter painter(&image);
    document->drawContents(&painter);
    painter.end();
    return image;
}

// Every inline picture of the document with the rectangle it occupies, laid
// out at the width draw() uses.
inline QList<PlacedImage> placedImages(const QTextDocument *source, int width = 640)
{
    std::unique_ptr<QTextDocument> document(source->clone());
    document->setTextWidth(width);
    document->size();  // finishes the layout
    QList<PlacedImage> out;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout *textLayout = block.layout();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            const int inBlock = fragment.position() - block.position();
            const QTextLine line = textLayout->lineForTextPosition(inBlock);
            if (!line.isValid())
                continue;
            const qreal x = blockRect.left() + line.cursorToX(inBlock);
            // The portraits stand alone on their lines, centred in them.
            const qreal top = blockRect.top() + line.y() + (line.height() - format.height()) / 2;
            const QRect rect(qRound(x), qRound(top), qRound(format.width()), qRound(format.height()));
            out.append(PlacedImage{format.name(), rect});
        }
    }
    return out;
}

// The average colour of the pixels within `radius` of the point.
inline QColor averageAround(const QImage &image, const QPoint &center, int radius)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = center.y() - radius; y <= center.y() + radius; ++y) {
        for (int x = center.x() - radius; x <= center.x() + radius; ++x) {
            if (!image.rect().contains(x, y))
                continue;
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

inline int colorDistance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

}  // namespace render
