// The row builder of the chat window: one row per message id, a time divider
// before a message that follows the previous one by five minutes or more,
// bubbles by kind, and media downloaded on demand into each bubble's buffer.
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "chat/chatformat.h"
#include "chat/chatmedia.h"
#include "chat/chatrecall.h"
#include "chat/voicebubble.h"
#include "platform/privatetemp.h"
#include "ui/avatars.h"
#include "ui/displaytext.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int PictureSide = 172;
// Rows made when a conversation opens, and made at a time as the view is
// scrolled up to the oldest row on screen (within OlderRowsMargin pixels).
constexpr int InitialRows = 60;
constexpr int OlderRowsBatch = 24;
// Time one turn of the event loop may spend making new rows.
constexpr int RowTurnBudgetMs = 5;
constexpr int DividerGapSeconds = 299;

using MediaBuffer = std::shared_ptr<QByteArray>;

// A text bubble: a selectable, wrapping label that remembers its height for
// the last width it was asked about, since every layout pass of the column
// asks each row again and the text of a bubble never changes.
class TextBubble : public QLabel
{
public:
    using QLabel::QLabel;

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
            m_width = -2;
        QLabel::changeEvent(event);
    }
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            m_width = -2;
        return QLabel::event(event);
    }

private:
    mutable int m_width = -2;
    mutable int m_height = 0;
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

// Shows the picture covering the button; bytes that do not decode change nothing.
bool applyPicture(QPushButton *button, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return false;
    QPixmap picture;
    if (!picture.loadFromData(bytes))
        return false;
    const QPixmap covered =
        picture.scaled(PictureSide, PictureSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QPixmap cropped = covered.copy((covered.width() - PictureSide) / 2, (covered.height() - PictureSide) / 2,
                                         PictureSide, PictureSide);
    button->setText(QString());
    button->setIcon(QIcon(cropped));
    button->setIconSize(QSize(PictureSide, PictureSide));
    return true;
}

void showPictureViewer(ChatWindow *window, const QByteArray &bytes)
{
    QPixmap picture;
    if (!picture.loadFromData(bytes))
        return;
    auto *viewer = new QDialog(window);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->setWindowTitle(QStringLiteral("图片"));
    auto *layout = new QVBoxLayout(viewer);
    auto *label = new QLabel(viewer);
    label->setPixmap(picture.scaled(760, 760, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    layout->addWidget(label);
    viewer->resize(std::min(800, picture.width() + 40), std::min(800, picture.height() + 40));
    viewer->show();
}

QPushButton *mediaButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

void ChatWindow::beginRows()
{
    if (m_rowBatch++ == 0)
        columnLayout->setEnabled(false);
}

void ChatWindow::endRows()
{
    if (--m_rowBatch > 0)
        return;
    const int count = int(m_entries.size());
    if (m_builtEnd < count) {
        if (m_firstBuilt == m_builtEnd) {
            // No rows yet: only the newest messages get theirs now; older
            // ones follow as the view is scrolled up to them.
            m_firstBuilt = m_builtEnd = std::max(m_builtEnd, count - InitialRows);
            buildPendingRows(-1);
        } else {
            buildPendingRows(RowTurnBudgetMs);
        }
    }
    columnLayout->setEnabled(true);
    columnLayout->invalidate();
}

void ChatWindow::buildPendingRows(int budgetMs)
{
    QElapsedTimer turn;
    turn.start();
    const int count = int(m_entries.size());
    bool own = false;
    int position = columnLayout->count() - 1;  // before the trailing stretch
    while (m_builtEnd < count && (budgetMs < 0 || turn.elapsed() < budgetMs)) {
        own |= m_entries[m_builtEnd].message.value(QLatin1String("fromMe")).toBool(false);
        position += materialise(m_builtEnd, position);
        ++m_builtEnd;
    }
    applyScrollRule(own);
    // What is left gets its rows in the next turns of the event loop, so a
    // long list never holds the window up for more than a frame or so.
    if (m_builtEnd < count && !m_pendingRowsScheduled) {
        m_pendingRowsScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_pendingRowsScheduled = false;
            beginRows();
            endRows();
        });
    }
}

void ChatWindow::buildOlderRows()
{
    if (m_firstBuilt <= 0 || m_rowBatch > 0)
        return;
    const int from = std::max(0, m_firstBuilt - OlderRowsBatch);
    QScrollBar *bar = scrollArea->verticalScrollBar();
    const int oldMaximum = bar->maximum();
    const int oldValue = bar->value();
    const QJsonObject handling = currentMessage;
    beginRows();
    int position = 1;  // after the empty-conversation hint
    for (int i = from; i < m_firstBuilt; ++i)
        position += materialise(i, position);
    m_firstBuilt = from;
    endRows();
    currentMessage = handling;
    // Keep the rows that were on screen where they were.
    connect(bar, &QScrollBar::rangeChanged, this,
            [bar, oldMaximum, oldValue](int, int maximum) { bar->setValue(oldValue + maximum - oldMaximum); },
            Qt::SingleShotConnection);
}

void ChatWindow::scheduleOlderRows()
{
    if (m_firstBuilt <= 0 || m_olderRowsPending)
        return;
    m_olderRowsPending = true;
    QTimer::singleShot(0, this, [this] {
        m_olderRowsPending = false;
        buildOlderRows();
    });
}

void ChatWindow::applyScrollRule(bool own)
{
    QScrollBar *bar = scrollArea->verticalScrollBar();
    if (own || bar->maximum() - bar->value() <= 90) {
        QTimer::singleShot(0, scrollArea, [this] { scrollToEnd(); });
        // The new rows may be laid out only after that: the range they
        // bring keeps the view at the end too.
        m_followEnd = true;
    }
}

void ChatWindow::buildRow(const QJsonObject &message, const QByteArray &media)
{
    beginRows();
    acceptMessage(message, media);
    endRows();
}

void ChatWindow::acceptMessage(const QJsonObject &message, const QByteArray &media)
{
    const ChatMessageFields f = ChatMessageFields::from(message);
    currentMessage = message;
    if (f.id > 0) {
        if (f.recalled)
            messages.remove(f.id);
        else
            messages.insert(f.id, message);
    }

    // A message shown already: only a recall or its read mark changes.
    if (f.id > 0 && m_entryIndex.contains(f.id)) {
        Entry &entry = m_entries[m_entryIndex.value(f.id)];
        if (!entry.built) {
            if (f.recalled)
                entry.message.insert(QStringLiteral("recalled"), true);
            else
                entry.message.insert(QStringLiteral("readAt"), message.value(QLatin1String("readAt")));
            return;
        }
        QWidget *row = rows->value(f.id);
        if (!row)
            return;
        if (f.recalled)
            markRowRecalled(row, m_conversation->recallText(f));
        else if (QLabel *mark = readMarks.value(f.id))
            mark->setText(f.read ? QStringLiteral("已读") : QStringLiteral("未读"));
        return;
    }

    emptyHint->hide();
    Entry entry;
    entry.message = message;
    entry.media = media;
    if (!f.recalled) {
        // Compared as UTC instants; only a divider's text needs local time.
        const QDateTime time = serviceTimeUtc(f.createdAt);
        if (time.isValid()) {
            if (!lastDividerTime.isValid() || lastDividerTime.secsTo(time) > DividerGapSeconds)
                entry.divider = chatTimeDividerText(f.createdAt);
            lastDividerTime = time;
        }
    }
    if (f.id > 0) {
        m_entryIndex.insert(f.id, int(m_entries.size()));
        rowFromMe.insert(f.id, f.fromMe);
    }
    m_entries.append(entry);
}

int ChatWindow::materialise(int index, int position)
{
    Entry &entry = m_entries[index];
    entry.built = true;
    const QByteArray media = std::exchange(entry.media, QByteArray());
    currentMessage = entry.message;
    const ChatMessageFields f = ChatMessageFields::from(entry.message);
    int inserted = 0;
    auto insert = [this, &position, &inserted](QWidget *widget) {
        columnLayout->insertWidget(position + inserted, widget);
        widget->show();
        ++inserted;
        return widget;
    };
    QWidget *row = nullptr;
    if (!entry.divider.isEmpty()) {
        auto *pill = new QLabel(entry.divider);
        pill->setAlignment(Qt::AlignCenter);
        setRowStyle(pill, chatrowstyle::TimePill, false);
        insert(centredRow(column, pill));
    }
    if (f.recalled || !entry.recallText.isEmpty()) {
        const QString text = entry.recallText.isEmpty() ? m_conversation->recallText(f) : entry.recallText;
        row = insert(centredRow(column, makeRecallTip(nullptr, text)));
    } else {
        row = insert(makeMessageRow(f, media));
    }
    if (f.id > 0)
        rows->insert(f.id, row);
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
        nameLabel->setText(sender.shownName);
        bubbleColumn->addWidget(nameLabel, 0, Qt::AlignLeft);
    }

    QWidget *bubble = nullptr;
    const QPointer<ChatWindow> self(this);
    const int id = f.id;
    if (t.mergedForwardCards && f.kind == QLatin1String("text") && f.body.startsWith(QStringLiteral("【合并转发】"))) {
        const QStringList parts = f.body.split(QLatin1Char('\n'));
        auto *card = mediaButton(QStringLiteral("合并转发的聊天记录\n%1\n共 %2 条 · 点击查看")
                                     .arg(parts.first())
                                     .arg(parts.size() - 1),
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
        label->setText(f.body);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setMaximumWidth(maxBubbleWidth);
        setRowStyle(label, chatrowstyle::TextBubble, f.fromMe);
        if (!f.createdAt.isEmpty())
            label->setToolTip(chatPlainToolTip(communityTimeText(f.createdAt)));
        bubble = label;
    } else if (f.kind == QLatin1String("image")) {
        auto *picture = mediaButton(QString(), row);
        picture->setFixedSize(PictureSide, PictureSide);
        setRowStyle(picture, chatrowstyle::Picture, f.fromMe);
        const MediaBuffer buffer = std::make_shared<QByteArray>(media);
        const QPointer<QPushButton> guard(picture);
        applyPicture(picture, *buffer);
        auto fetched = [guard, buffer](bool ok) {
            if (!guard)
                return false;
            if (ok)
                applyPicture(guard, *buffer);
            else
                guard->setText(QStringLiteral("点击查看"));
            return ok;
        };
        if (buffer->isEmpty() && id > 0) {
            picture->setText(QStringLiteral("加载中…"));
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
        bubble = picture;
    } else if (f.kind == QLatin1String("video")) {
        auto *video = mediaButton(QStringLiteral("▶ 视频"), row);
        setRowStyle(video, chatrowstyle::Video, f.fromMe);
        const MediaBuffer buffer = std::make_shared<QByteArray>(media);
        connect(video, &QPushButton::clicked, this, [self, id, buffer] {
            withMedia(self, id, buffer, [](const QByteArray &bytes) {
                openMediaBytes(bytes, QStringLiteral("video_%1.mp4").arg(QDateTime::currentMSecsSinceEpoch()));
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

    const QString shownName = chatFileDisplayName(f.fileName);
    auto *nameLabel = new QLabel(card);
    nameLabel->setTextFormat(Qt::PlainText);
    setRowStyle(nameLabel, chatrowstyle::FileName, f.fromMe);
    nameLabel->setText(nameLabel->fontMetrics().elidedText(shownName, Qt::ElideMiddle, 148));
    nameLabel->setToolTip(chatPlainToolTip(f.fileName.isEmpty() ? shownName : f.fileName));
    const QString sizeText = f.fileSize >= 1 ? humanFileSize(f.fileSize) : QStringLiteral("文件");
    auto *sizeLabel = new QLabel(sizeText, card);
    setRowStyle(sizeLabel, chatrowstyle::FileSize, f.fromMe);
    texts->addWidget(nameLabel);
    texts->addWidget(sizeLabel);
    card->setMinimumHeight(layout->sizeHint().height());

    const QString savedName = platform::safeBaseName(f.fileName);
    auto open = [savedName](const QByteArray &bytes) {
        openMediaBytes(bytes, QStringLiteral("file_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(savedName));
    };
    const QPointer<ChatWindow> self(this);
    const QPointer<QPushButton> cardGuard(card);
    const QPointer<QLabel> sizeGuard(sizeLabel);
    const int id = f.id;
    connect(card, &QPushButton::clicked, this, [self, id, buffer, open, cardGuard, sizeGuard, sizeText] {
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
        downloadMedia(self, id, buffer, [buffer, open, cardGuard, sizeGuard, sizeText](bool ok) {
            if (cardGuard)
                cardGuard->setEnabled(true);
            if (sizeGuard)
                sizeGuard->setText(ok ? sizeText : QStringLiteral("下载失败，点重试"));
            if (ok)
                open(*buffer);
        });
    });
    return card;
}
