#pragma once

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QDialog;
class QScrollArea;

// Shows a wallpaper picture behind a chat's messages; an empty path (or one
// that gives no picture) shows the themed gradient instead.
using WallpaperSetter = std::function<void(const QString &path)>;

// The longest side a wallpaper is kept and shown at.
inline constexpr int kChatWallpaperLargestSide = 2400;

// The wallpaper picture under the messages, cover-scaled and veiled so the
// bubbles stay readable. Clicks and wheel events pass through it.
class ChatWallpaperLayer : public QWidget
{
public:
    explicit ChatWallpaperLayer(QWidget *parent);
    ~ChatWallpaperLayer() override;

    QPixmap source;  // at most 2400 px on its longer side; null: no wallpaper
    QPixmap scaled;  // the source covering the layer; null without source or area
    bool dark = false;
    QString gradient;  // the viewport's style while no wallpaper shows

    void rescale();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
};

// Keeps the wallpaper layer on the viewport's whole area and the jump button
// in its bottom-right corner.
class ChatWallpaperWatcher : public QObject
{
public:
    ChatWallpaperWatcher(QObject *parent, QWidget *viewport, ChatWallpaperLayer *layer, QWidget *jumpButton);
    ~ChatWallpaperWatcher() override;

    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_viewport;
    QPointer<ChatWallpaperLayer> m_layer;
    QPointer<QWidget> m_jumpButton;
};

// The "↓ 回到最新" button over a chat's messages: shown while the view is more
// than 90 pixels above the newest message, it scrolls back down. A chat whose
// column holds only some of its rows tells it whether newer messages lie
// below the rows made, and how to show the newest ones.
class ChatJumpButton : public QPushButton
{
public:
    ChatJumpButton(QScrollArea *scrollArea);
    ~ChatJumpButton() override;

    std::function<bool()> newerBelow;
    std::function<void()> showNewest;

    // Shows or hides the button for the view's position.
    void refresh();

private:
    QPointer<QScrollArea> m_scrollArea;
};

// Puts the button on the scroll area's viewport, hidden.
ChatJumpButton *makeJumpToLatest(QScrollArea *scrollArea);

// Puts the gradient backdrop and the wallpaper layer on the scroll area's
// viewport and returns the setter that switches between them.
WallpaperSetter makeChatBackdrop(QDialog *window, QScrollArea *scrollArea, const QString &theme, QWidget *jumpButton);

// The picture of a wallpaper file as the backdrop shows it: read with the
// limits of a picture the user picks (the file's size is looked at before it
// is read), upright, at most kChatWallpaperLargestSide on its longer side;
// null when the file gives no picture.
QImage chatWallpaperPicture(const QString &path);

// Shows the picture on the backdrop makeChatBackdrop put on the scroll
// area; a null picture shows the themed gradient.
void showChatWallpaper(QScrollArea *scrollArea, const QImage &picture);

// Asks for a picture and, when it is one within the limits of a picked
// picture, keeps it in the wallpaper folder as the conversation's one copy
// (the previous copy is deleted) and stores its path. The copy is the file
// itself, or the picture reduced to the size it is shown at when it is
// larger. Returns the copy's path, and in *picture what the backdrop shows
// of it; empty when the user cancelled or the picture was refused or could
// not be saved (then *error holds the message).
QString pickChatWallpaper(QWidget *parent, int myId, int otherId, bool isGroup, QString *error,
                          QImage *picture = nullptr);

// Deletes the conversation's wallpaper copy and forgets its path.
void clearChatWallpaper(int myId, int otherId, bool isGroup);

// The folder the wallpaper copies live in.
QString chatWallpaperFolder();

// The gradient style of the viewport when no wallpaper shows.
QString chatBackdropGradient(const QString &theme);
