// The row builder of the chat window: one row per message id, a time divider
// before a message that follows the previous one by five minutes or more,
// bubbles by kind, and media downloaded on demand into each bubble's buffer.
// Outside texts are cut for display; pictures are decoded off the
// user-interface thread and kept by message id at the size they are shown.
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "chat/chatformat.h"
#include "chat/chatmedia.h"
#include "chat/chatpicturecache.h"
#include "chat/chatrecall.h"
#include "chat/voicebubble.h"
#include "platform/privatetemp.h"
#include "ui/avatars.h"
#include "ui/displaytext.h"
#include "ui/textescape.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The picture viewer shows a picture within this square.
constexpr int ViewerSide = 760;

using MediaBuffer = std::shared_ptr<QByteArray>;

// A text bubble: a wrapping label whose text can be selected with the mouse.
// Qt's selectable labels lay their text out as a document, several times for
// every size they are asked about, which makes such a bubble cost several
// times a plain label; so the bubble stays a plain label until the mouse
// first comes over it (or presses on it). Both kinds of label break lines and
// find heights alike, but a plain one picks another width for text that
// wraps: the bubble gives the width the selectable label would, found with
// one document of its own, so its shape stays the same throughout. It
// remembers its height for the last width it was asked about, since every
// layout pass of the column asks each row again and its text never changes.
class TextBubble : public QLabel
{
public:
    using QLabel::QLabel;

    QSize sizeHint() const override
    {
        if (textInteractionFlags() & Qt::TextSelectableByMouse)
            return QLabel::sizeHint();
        if (!m_sizeHint.isValid())
            m_sizeHint = selectableSizeHint();
        return m_sizeHint;
    }
    int heightForWidth(int width) const override
    {
        if (width != m_width) {
            m_width = width;
            m_height = QLabel::heightForWidth(width);
        }
        return m_height;
    }

protected:
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange
            || event->type() == QEvent::ContentsRectChange)
            forget();
        QLabel::changeEvent(event);
    }
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
            forget();
            break;
        case QEvent::Enter:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (!(textInteractionFlags() & Qt::TextSelectableByMouse))
                setTextInteractionFlags(Qt::TextSelectableByMouse);
            break;
        default:
            break;
        }
        return QLabel::event(event);
    }

private:
    void forget()
    {
        m_width = -2;
        m_sizeHint = QSize();
    }

    // The size hint a selectable label of this text has: its document
    // adjusted to the text (as Qt does it), with the label's margins, indent
    // and frame around it. A text on one line gets the plain label's own.
    QSize selectableSizeHint() const
    {
        const QSize plain = QLabel::sizeHint();
        const QString shown = text();
        if (plain.height() == QLabel::minimumSizeHint().height() && !shown.isEmpty() && !shown.back().isSpace())
            return plain;
        const QFontMetrics metrics = fontMetrics();
        int across = 2 * margin();
        int down = across;
        int indentation = indent();
        if (indentation < 0 && frameWidth())
            indentation = metrics.horizontalAdvance(QLatin1Char('x')) - margin() * 2;
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        if (indentation > 0) {
            if (align & (Qt::AlignLeft | Qt::AlignRight))
                across += indentation;
            if (align & (Qt::AlignTop | Qt::AlignBottom))
                down += indentation;
        }
        QTextDocument document;
        document.setUndoRedoEnabled(false);
        document.setDefaultFont(font());
        document.setPlainText(shown);
        QTextOption option = document.defaultTextOption();
        option.setAlignment(alignment());
        option.setWrapMode(QTextOption::WordWrap);
        document.setDefaultTextOption(option);
        QTextFrameFormat frame = document.rootFrame()->frameFormat();
        frame.setMargin(0);
        document.rootFrame()->setFrameFormat(frame);
        document.adjustSize();
        const QSizeF size = document.size();
        const QMargins around = contentsMargins();
        return QSize(qCeil(size.width()) + across + around.left() + around.right(),
                     qCeil(size.height()) + down + around.top() + around.bottom())
            .expandedTo(minimumSize());
    }

    mutable int m_width = -2;
    mutable int m_height = 0;
    mutable QSize m_sizeHint;
};

// Downloads the media of a message into a bubble's buffer. `done` runs only
// while the window still exists, with whether the bytes came.
void downloadMedia(const QPointer<ChatWindow> &window, int id, const MediaBuffer &buffer,
                   std::function<void(bool)> done)
{
    if (!window || id <= 0 || !window->client())
        return;
    window->conversation().fetchMedia(*window->client(), id,
                                      [window, buffer, done](bool ok, const QByteArray &bytes, const QString &) {
                                          if (!window)
                                              return;
                                          if (ok)
                                              *buffer = bytes;
                                          done(ok);
                                      });
}

// The bytes in the buffer, downloaded first when it is empty.
void withMedia(const QPointer<ChatWindow> &window, int id, const MediaBuffer &buffer,
               const std::function<void(const QByteArray &)> &use)
{
    if (!window)
        return;
    if (!buffer->isEmpty()) {
        use(*buffer);
        return;
    }
    downloadMedia(window, id, buffer, [buffer, use](bool ok) {
        if (ok)
            use(*buffer);
    });
}

// A row holding one centred widget (a time divider or a recall notice).
QWidget *centredRow(QWidget *parent, QWidget *inner)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    layout->addStretch(1);
    layout->addWidget(inner, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

// Shows the picture covering the button; a null picture changes nothing.
bool applyPicture(QPushButton *button, const QPixmap &picture)
{
    if (!button || picture.isNull())
        return false;
    button->setText(QString());
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(ChatWindow::PictureSide, ChatWindow::PictureSide));
    return true;
}

// Opens the viewer once the bytes are decoded; bytes that are no picture
// open nothing.
void showPictureViewer(ChatWindow *window, const QByteArray &bytes)
{
    const QPointer<ChatWindow> self(window);
    const qreal ratio = window->devicePixelRatioF();
    const QSize target(qRound(ViewerSide * ratio), qRound(ViewerSide * ratio));
    fitServicePictureLater(bytes, target, PictureFit::Fit, window, [self, ratio](const FittedPicture &fitted) {
        if (!self || fitted.image.isNull())
            return;
        QPixmap picture = QPixmap::fromImage(fitted.image);
        picture.setDevicePixelRatio(ratio);
        auto *viewer = new QDialog(self);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle(QStringLiteral("图片"));
        auto *layout = new QVBoxLayout(viewer);
        auto *label = new QLabel(viewer);
        label->setPixmap(picture);
        layout->addWidget(label);
        viewer->resize(std::min(800, fitted.original.width() + 40), std::min(800, fitted.original.height() + 40));
        viewer->show();
    });
}

QPushButton *mediaButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

int ChatWindow::materialise(int index, int position)
{
    const QString divider = dividerFor(index);
    Entry &entry = m_entries[index];
    const QByteArray media = std::exchange(entry.media, QByteArray());
    currentMessage = entry.message;
    ChatMessageFields f = ChatMessageFields::from(entry.message);
    if (f.fromMe)
        f.read = readNow(entry);
    int inserted = 0;
    auto insert = [this, &position, &inserted](QWidget *widget) {
        columnLayout->insertWidget(position + inserted, widget);
        widget->show();
        ++inserted;
        return widget;
    };
    if (!divider.isEmpty()) {
        auto *pill = new QLabel(divider);
        pill->setAlignment(Qt::AlignCenter);
        setRowStyle(pill, chatrowstyle::TimePill, false);
        entry.divider = insert(centredRow(column, pill));
    }
    if (f.recalled || !entry.recallText.isEmpty()) {
        ChatMessageFields shown = f;
        shown.senderName = cutWithEllipsis(f.senderName, ShownNameLength);
        const QString text = entry.recallText.isEmpty() ? m_conversation->recallText(shown) : entry.recallText;
        entry.row = insert(centredRow(column, makeRecallTip(nullptr, text)));
    } else {
        entry.row = insert(makeMessageRow(f, media));
    }
    if (f.id > 0)
        rows->insert(f.id, entry.row);
    return inserted;
}

QWidget *ChatWindow::makeMessageRow(const ChatMessageFields &f, const QByteArray &media)
{
    const ChatTraits &t = traits();
    auto *row = new QWidget(column);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);

    // Avatar
    const CommunityUser &me = main->m_currentUser;
    const ChatSender sender = f.fromMe ? ChatSender{} : m_conversation->sender(f);
    auto *avatar = new QLabel(row);
    avatar->setObjectName(QStringLiteral("commAvatar"));
    avatar->setFixedSize(t.avatarSize, t.avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setTextFormat(Qt::PlainText);
    avatar->setText(avatarInitials(f.fromMe ? me.nickname : sender.initialsName));
    drawInitialAvatar(avatar, t.avatarSize, main->m_theme);
    if (f.fromMe) {
        main->refreshAvatar(me.id, me.hasAvatar, me.avatarVersion, avatar, t.avatarSize);
        main->makeProfileClickable(avatar, me.id);
    } else {
        if (sender.hasAvatar)
            main->refreshAvatar(sender.userId, true, sender.avatarVersion, avatar, t.avatarSize);
        main->makeProfileClickable(avatar, sender.userId);
    }

    auto *bubbleColumn = new QVBoxLayout;
    bubbleColumn->setContentsMargins(0, 0, 0, 0);
    bubbleColumn->setSpacing(t.bubbleSpacing);
    const Qt::Alignment side = f.fromMe ? Qt::AlignRight : Qt::AlignLeft;
    if (t.senderNames && !f.fromMe && !sender.shownName.isEmpty()) {
        auto *nameLabel = new QLabel(row);
        nameLabel->setObjectName(QStringLiteral("commMeta"));
        nameLabel->setTextFormat(Qt::PlainText);
        nameLabel->setText(cutWithEllipsis(sender.shownName, ShownNameLength));
        bubbleColumn->addWidget(nameLabel, 0, Qt::AlignLeft);
    }

    QWidget *bubble = nullptr;
    const QPointer<ChatWindow> self(this);
    const int id = f.id;
    if (t.mergedForwardCards && f.kind == QLatin1String("text") && f.body.startsWith(QStringLiteral("【合并转发】"))) {
        // The first line is the title; every further line one message.
        const qsizetype firstBreak = f.body.indexOf(QLatin1Char('\n'));
        const QString title = firstBreak < 0 ? f.body : f.body.left(firstBreak);
        const qsizetype lines = f.body.count(QLatin1Char('\n'));
        auto *card = mediaButton(QStringLiteral("合并转发的聊天记录\n%1\n共 %2 条 · 点击查看")
                                     .arg(escapeMnemonic(cutWithEllipsis(title, ShownNameLength)),
                                          QString::number(lines)),
                                 row);
        card->setMaximumWidth(maxBubbleWidth);
        card->setMinimumHeight(78);
        setRowStyle(card, chatrowstyle::MergedCard, f.fromMe);
        if (!f.createdAt.isEmpty())
            card->setToolTip(chatPlainToolTip(communityTimeText(f.createdAt)));
        const QString body = f.body;
        connect(card, &QPushButton::clicked, this, [self, body] {
            if (self)
                self->main->showMergedForward(self, body);
        });
        bubble = card;
    } else if (!f.body.isEmpty() || f.kind == QLatin1String("text")) {
        auto *label = new TextBubble(row);
        label->setTextFormat(Qt::PlainText);
        label->setText(cutWithEllipsis(f.body, ChatBubbleLength));
        label->setWordWrap(true);
        label->setMaximumWidth(maxBubbleWidth);
        setRowStyle(label, chatrowstyle::TextBubble, f.fromMe);
        if (!f.createdAt.isEmpty())
            label->setToolTip(chatPlainToolTip(communityTimeText(f.createdAt)));
        bubble = label;
    } else if (f.kind == QLatin1String("image")) {
        bubble = makePictureBubble(row, f, media);
    } else if (f.kind == QLatin1String("video")) {
        auto *video = mediaButton(QStringLiteral("▶ 视频"), row);
        setRowStyle(video, chatrowstyle::Video, f.fromMe);
        const MediaBuffer buffer = std::make_shared<QByteArray>(media);
        const QPointer<QPushButton> videoGuard(video);
        connect(video, &QPushButton::clicked, this, [self, id, buffer, videoGuard] {
            withMedia(self, id, buffer, [videoGuard](const QByteArray &bytes) {
                // A video that cannot be written says so on its button, which
                // can be clicked again.
                const bool saved = !openMediaBytes(
                                        bytes, QStringLiteral("video_%1.mp4").arg(QDateTime::currentMSecsSinceEpoch()))
                                        .isEmpty();
                if (videoGuard)
                    videoGuard->setText(saved ? QStringLiteral("▶ 视频") : QStringLiteral("▶ 视频（保存失败，点重试）"));
            });
        });
        bubble = video;
    } else if (f.kind == QLatin1String("voice")) {
        auto *voiceBubble = new VoiceBubble(f.fromMe, f.durationMs, row);
        const auto colour = [](const QString &text) { return QColor::fromString(text); };
        voiceBubble->ownFill = colour(colours.accent);
        voiceBubble->ownInk = colour(colours.onAccent);
        voiceBubble->otherFill = colour(colours.cardAlt);
        voiceBubble->otherInk = colour(colours.text);
        voiceBubble->otherBorder = colour(colours.border);
        voiceBubble->ownProgress = colour(colours.onAccent);
        voiceBubble->otherProgress = colour(colours.accent);
        voiceBubble->update();
        const MediaBuffer buffer = std::make_shared<QByteArray>(media);
        const QPointer<VoiceBubble> guard(voiceBubble);
        voiceBubble->onClick = [self, guard, id, buffer] {
            if (!guard)
                return;
            withMedia(self, id, buffer, [guard, id](const QByteArray &bytes) {
                if (guard)
                    playVoiceBubble(guard, bytes, id);
            });
        };
        bubble = voiceBubble;
    } else if (f.kind == QLatin1String("file")) {
        bubble = makeFileCard(row, f, std::make_shared<QByteArray>(media));
    }

    if (bubble) {
        bubbleColumn->addWidget(bubble, 0, side);
        installRowMenu(bubble, f.id, f.fromMe, row);
    }
    if (t.readMarks && f.fromMe && f.id > 0) {
        auto *mark = new QLabel(f.read ? QStringLiteral("已读") : QStringLiteral("未读"), row);
        setRowStyle(mark, chatrowstyle::ReadMark, true);
        bubbleColumn->addWidget(mark, 0, Qt::AlignRight);
        readMarks.insert(f.id, mark);
    }

    if (f.fromMe) {
        rowLayout->addStretch(1);
        rowLayout->addLayout(bubbleColumn);
        rowLayout->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        rowLayout->addWidget(avatar, 0, Qt::AlignTop);
        rowLayout->addLayout(bubbleColumn);
        rowLayout->addStretch(1);
    }
    return row;
}

QWidget *ChatWindow::makePictureBubble(QWidget *row, const ChatMessageFields &f, const QByteArray &media)
{
    auto *picture = mediaButton(QString(), row);
    picture->setFixedSize(PictureSide, PictureSide);
    setRowStyle(picture, chatrowstyle::Picture, f.fromMe);
    const MediaBuffer buffer = std::make_shared<QByteArray>(media);
    const QPointer<QPushButton> guard(picture);
    const QPointer<ChatWindow> self(this);
    const int id = f.id;
    // The bytes become the picture shown, decoded once per message.
    auto show = [self, guard, id](const QByteArray &bytes) {
        if (self && guard)
            self->pictures->picture(id, bytes, guard, [guard](const QPixmap &shown) { applyPicture(guard, shown); });
    };
    auto fetched = [guard, buffer, show](bool ok) {
        if (!guard)
            return false;
        if (ok)
            show(*buffer);
        else
            guard->setText(QStringLiteral("点击查看"));
        return ok;
    };
    QPixmap known;
    const ChatPictureCache::State state = pictures->find(id, &known);
    if (state == ChatPictureCache::State::Picture) {
        applyPicture(picture, known);
    } else if (!buffer->isEmpty()) {
        show(*buffer);
    } else if (id > 0) {
        picture->setText(QStringLiteral("加载中…"));
        // Bytes known to be no picture are not asked for again.
        if (state == ChatPictureCache::State::Unknown)
            downloadMedia(self, id, buffer, fetched);
    }
    connect(picture, &QPushButton::clicked, this, [self, id, buffer, fetched] {
        if (!self)
            return;
        if (!buffer->isEmpty()) {
            showPictureViewer(self, *buffer);
            return;
        }
        downloadMedia(self, id, buffer, [self, buffer, fetched](bool ok) {
            if (fetched(ok) && self)
                showPictureViewer(self, *buffer);
        });
    });
    return picture;
}

QWidget *ChatWindow::makeFileCard(QWidget *row, const ChatMessageFields &f, const std::shared_ptr<QByteArray> &buffer)
{
    auto *card = mediaButton(QString(), row);
    card->setMinimumWidth(200);
    card->setMaximumWidth(250);
    setRowStyle(card, chatrowstyle::FileCard, f.fromMe);
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(10, 9, 12, 9);
    layout->setSpacing(8);
    auto *icon = new QLabel(card);
    icon->setFixedSize(26, 26);
    setRowStyle(icon, chatrowstyle::FileIcon, f.fromMe);
    // On the accent and on dark cards the usual grey-blue would not show.
    const QIcon folder = f.fromMe       ? makeAttachIcon(true, QColor::fromString(colours.onAccent))
                         : colours.dark ? makeAttachIcon(true, QColor::fromString(colours.sub))
                                        : makeAttachIcon(true);
    icon->setPixmap(folder.pixmap(26, 26));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    layout->addLayout(texts, 1);

    const QString shownName = cutWithEllipsis(chatFileDisplayName(f.fileName), ShownNameLength);
    auto *nameLabel = new QLabel(card);
    nameLabel->setTextFormat(Qt::PlainText);
    setRowStyle(nameLabel, chatrowstyle::FileName, f.fromMe);
    nameLabel->setText(nameLabel->fontMetrics().elidedText(shownName, Qt::ElideMiddle, 148));
    nameLabel->setToolTip(
        chatPlainToolTip(f.fileName.isEmpty() ? shownName : cutWithEllipsis(f.fileName, ShownNameLength)));
    const QString sizeText = f.fileSize >= 1 ? humanFileSize(f.fileSize) : QStringLiteral("文件");
    auto *sizeLabel = new QLabel(sizeText, card);
    setRowStyle(sizeLabel, chatrowstyle::FileSize, f.fromMe);
    texts->addWidget(nameLabel);
    texts->addWidget(sizeLabel);
    card->setMinimumHeight(layout->sizeHint().height());

    const QPointer<ChatWindow> self(this);
    const QPointer<QPushButton> cardGuard(card);
    const QPointer<QLabel> sizeGuard(sizeLabel);
    const QString savedName = platform::safeBaseName(f.fileName);
    // A file that cannot be written (a full disk, a name the system refuses)
    // says so on its card, which can be clicked again.
    auto open = [savedName, sizeGuard, sizeText](const QByteArray &bytes) {
        const QString name = QStringLiteral("file_%1_%2").arg(QString::number(QDateTime::currentMSecsSinceEpoch()), savedName);
        const bool saved = !openMediaBytes(bytes, name).isEmpty();
        if (sizeGuard)
            sizeGuard->setText(saved ? sizeText : QStringLiteral("保存失败，点重试"));
    };
    const int id = f.id;
    connect(card, &QPushButton::clicked, this, [self, id, buffer, open, cardGuard, sizeGuard] {
        if (!self)
            return;
        if (!buffer->isEmpty()) {
            open(*buffer);
            return;
        }
        if (id <= 0 || !self->client())
            return;
        if (cardGuard)
            cardGuard->setEnabled(false);
        if (sizeGuard)
            sizeGuard->setText(QStringLiteral("下载中…"));
        downloadMedia(self, id, buffer, [buffer, open, cardGuard, sizeGuard](bool ok) {
            if (cardGuard)
                cardGuard->setEnabled(true);
            if (!ok) {
                if (sizeGuard)
                    sizeGuard->setText(QStringLiteral("下载失败，点重试"));
                return;
            }
            open(*buffer);
        });
    });
    return card;
}
