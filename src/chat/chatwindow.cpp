/*
 * Builds a chat window's widgets, loads its messages and keeps them fresh by polling. The
 * constructor lays everything out without starting anything; start() shows the window, runs the
 * first load and starts the timer whose ticks load again. A load asks for messages by the highest
 * id seen, then feeds the answer in slices to the row code between beginRows and endRows, with the
 * conversation object called before and after. The loading flag spans the whole of this, so loads
 * don't overlap. Wallpaper, mute and draft are stored per user, target and kind of chat, and the
 * draft is written back when the dialog finishes.
 */
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "chat/chatemoji.h"
#include "chat/chatformat.h"
#include "chat/chatmedia.h"
#include "chat/chatrecall.h"
#include "messages/chatsettings.h"
#include "theme/thememenu.h"
#include "ui/displaytext.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A tick that comes while a load is still running is dropped by load(), so a slow answer does not
// pile up requests.
constexpr int PollIntervalMs = 4000;

// The content is resized to the viewport's width, so wrapped text reflows instead of needing the
// horizontal bar that is switched off here.
QScrollArea *plainScrollArea(QWidget *parent)
{
    auto *area = new QScrollArea(parent);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return area;
}

// The tip doubles as the accessible name, since the button's visible text is only a symbol.
QPushButton *toolButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("chatToolButton"));
    button->setAccessibleName(tip);
    button->setToolTip(tip);
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

}  // namespace

// The main window must not be null: its user id and theme are read here. Both are copied into
// constants, so a theme changed later does not reach a window that is already open.
ChatWindow::ChatWindow(MainWindow *mainWindow, std::unique_ptr<ChatConversation> conversation, const QString &title)
    : QDialog(mainWindow),
      main(mainWindow),
      name(title),
      myId(mainWindow->m_currentUser.id),
      theme(mainWindow->m_theme),
      colours(ChatColours::forTheme(mainWindow->m_theme)),
      m_conversation(std::move(conversation))
{
    const ChatTraits &t = traits();
    setObjectName(t.objectName);
    // Only the title bar gets the shortened name; the member keeps the full one.
    setWindowTitle(name.isEmpty() ? t.fallbackTitle : cutWithEllipsis(name, ShownNameLength));
    resize(t.size);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setStyleSheet(chatWindowStyleSheet(colours));
    pillStyle = chatPillStyle(colours);
    // Multiplying before dividing keeps the integer percentage exact: a width of 521 at 60 percent
    // gives 31260 / 100 = 312. The floor takes over in narrow windows. The width is the one
    // resize() has just set.
    maxBubbleWidth = std::max(t.bubbleFloor, width() * t.bubblePercent / 100);
    // Decoded pictures of about 280 bubbles stay; more are decoded again.
    pictures = new ChatPictureCache(this, QSize(PictureSide, PictureSide), 32LL * 1024 * 1024);
    const QPointer<ChatWindow> self(this);
    // The row map is shared, so a holder may outlive the window. The closure therefore keeps a
    // guarded pointer and answers null once the window is gone.
    rows->reveal = [self](int id) { return self ? self->revealRow(id) : nullptr; };
    buildLayout();
}

ChatWindow::~ChatWindow() = default;

// May be null; load() and takeMessages() check it before they send anything.
CommunityClient *ChatWindow::client() const
{
    return main->m_community;
}

// Widgets are added from top to bottom: header, status, messages, sticker panel, composer,
// recording bar. The input is created before buildComposer, which moves it into its card, and
// signals are connected once the widgets they need exist.
void ChatWindow::buildLayout()
{
    const ChatTraits &t = traits();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);

    m_conversation->buildHeader(*this, layout);

    statusLabel = new QLabel(QStringLiteral("正在加载对话…"), this);
    statusLabel->setObjectName(QStringLiteral("cardMeta"));
    // A failed load writes its error text here, and plain text keeps markup in it from being
    // rendered.
    statusLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(statusLabel);

    scrollArea = plainScrollArea(this);
    column = new QWidget;
    column->setStyleSheet(chatColumnStyleSheet(colours));
    columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(10, 12, 10, 12);
    columnLayout->setSpacing(14);
    emptyHint = new QLabel(t.emptyHint, column);
    emptyHint->setObjectName(QStringLiteral("meEmpty"));
    emptyHint->setWordWrap(true);
    columnLayout->addWidget(emptyHint);
    // The stretch takes up the spare height, so a column shorter than the view keeps its content
    // at the top.
    columnLayout->addStretch(1);
    scrollArea->setWidget(column);
    layout->addWidget(scrollArea, 1);

    QScrollBar *bar = scrollArea->verticalScrollBar();
    // Rows are made as the view nears either end of them, or while they do
    // not fill it, and let go far from it.
    // A view at the end stays there when the column grows or the view
    // changes size.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
        // A column that fits the view has a maximum of 0 and a value of 0, so it counts as being
        // at the end.
        m_atEnd = value >= bar->maximum();
        scheduleRowWork();
    });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        // If the view stands at 1000 of 1000 and new rows raise the maximum to 1200, m_atEnd is
        // still true from the last move, so the view goes on to 1200. A reader who has scrolled up
        // stays put unless m_followEnd asks for one jump.
        if (m_followEnd || m_atEnd) {
            // Cleared before setValue(), which runs the valueChanged handler above at once.
            m_followEnd = false;
            bar->setValue(maximum);
            m_atEnd = true;
        }
        scheduleRowWork();
    });
    jumpButton = makeJumpToLatest(scrollArea);
    // Messages without rows at the end count as newer ones below only if they are not already
    // being made by the catch-up.
    jumpButton->newerBelow = [this] { return !newestBuilt() && !m_catchUp; };
    jumpButton->showNewest = [this] { showNewest(); };
    wallpaperSetter = makeChatBackdrop(this, scrollArea, theme, jumpButton);
    wallpaperSetter(chatWallpaperFile(myId, m_conversation->targetId(), t.group));

    input = new QLineEdit(this);
    input->setObjectName(QStringLiteral("chatInput"));
    input->setAccessibleName(QStringLiteral("发消息"));
    input->setPlaceholderText(QStringLiteral("发消息…"));
    input->setMinimumHeight(36);
    input->setMinimumWidth(120);
    // The group flag is part of the key, so a private chat and a group with the same id keep
    // separate drafts.
    const QString draft = chatDraft(myId, m_conversation->targetId(), t.group);
    if (!draft.isEmpty()) {
        input->setText(draft);
        input->setCursorPosition(int(draft.size()));
    }
    voiceAction = input->addAction(makeVoiceIcon(colours.dark ? QColor::fromString(colours.sub) : kVoiceIconInk),
                                   QLineEdit::TrailingPosition);
    voiceAction->setToolTip(QStringLiteral("语音"));

    buildStickerPanel(layout);
    buildComposer(layout);
    voice = buildVoiceRecordControls(this);
    layout->addWidget(voice.bar);

    connect(sendButton, &QPushButton::clicked, this, &ChatWindow::sendText);
    connect(input, &QLineEdit::returnPressed, this, &ChatWindow::sendText);
    // Buttons in a QDialog are auto-default, so Enter in the input could also click one of them.
    // This has to come after the panel, the composer and the recording bar are built; buttons made
    // later must switch it off themselves.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);
    connectVoiceRecording(this, voice,
                          {voiceAction, input, sendButton, [this](const QByteArray &wav, const QString &kind,
                                                                  int durationMs) { sendMedia(wav, kind, durationMs); },
                           [this] { updateSendControls(); }});

    // Only created here; start() sets it running.
    pollTimer = new QTimer(this);
    pollTimer->setInterval(PollIntervalMs);
    connect(pollTimer, &QTimer::timeout, this, &ChatWindow::pollTick);
    // finished is emitted while the window and its input still exist, so the handler can read the
    // draft.
    connect(this, &QDialog::finished, this, &ChatWindow::onFinished);
}

// Fills two tabs, emoji first and stickers second; the lazy loading at the end relies on that
// order. The panel starts hidden.
void ChatWindow::buildStickerPanel(QVBoxLayout *layout)
{
    stickerPanel = new QWidget(this);
    auto *panelLayout = new QVBoxLayout(stickerPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(4);
    stickerTabs = new QTabWidget(stickerPanel);
    stickerTabs->setObjectName(QStringLiteral("groupStickerTabs"));
    stickerTabs->setFixedHeight(traits().stickerTabsHeight);
    panelLayout->addWidget(stickerTabs);

    auto *emojiPage = new QWidget;
    // The page holds nothing but the emoji buttons.
    // The application's style sheet sets every widget's font size; the emoji
    // keep their 20 pixels through the page's own rule.
    emojiPage->setStyleSheet(QStringLiteral("QPushButton { border:none; background:transparent; padding:0; "
                                            "font-size:20px; }"
                                            "QPushButton:hover { background:rgba(0,0,0,0.07); border-radius:6px; }"));
    auto *emojiGrid = new QGridLayout(emojiPage);
    emojiGrid->setContentsMargins(4, 4, 4, 4);
    emojiGrid->setSpacing(2);
    QFont emojiFont;
    emojiFont.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Segoe UI Symbol"),
                           QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Segoe UI")});
    emojiFont.setPixelSize(20);
    const QStringList &emoji = chatEmojiList();
    for (int i = 0; i < emoji.size(); ++i) {
        auto *button = new QPushButton(emoji[i], emojiPage);
        button->setFlat(true);
        button->setFixedSize(34, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(emojiFont);
        // Eight buttons to a row: index 19 lands in row 2, column 3, both counted from 0.
        emojiGrid->addWidget(button, i / 8, i % 8);
        const QString text = emoji[i];
        connect(button, &QPushButton::clicked, this, [this, text] { insertEmoji(text); });
    }
    stickerTabs->addTab(emojiPage, QStringLiteral("Emoji"));

    auto *stickerPage = new QWidget;
    auto *stickerLayout = new QVBoxLayout(stickerPage);
    stickerLayout->setContentsMargins(4, 4, 4, 4);
    stickerLayout->setSpacing(4);
    addStickerButton = new QPushButton(QStringLiteral("+ 把图片做成表情"), stickerPage);
    addStickerButton->setObjectName(QStringLiteral("ghostButton"));
    addStickerButton->setCursor(Qt::PointingHandCursor);
    stickerLayout->addWidget(addStickerButton, 0, Qt::AlignLeft);
    QScrollArea *stickerScroll = plainScrollArea(stickerPage);
    stickerGrid = new QWidget;
    stickerGridLayout = new QGridLayout(stickerGrid);
    stickerGridLayout->setContentsMargins(0, 0, 0, 0);
    stickerGridLayout->setSpacing(4);
    stickerScroll->setWidget(stickerGrid);
    stickerLayout->addWidget(stickerScroll, 1);
    stickerTabs->addTab(stickerPage, QStringLiteral("我的表情"));

    stickerPanel->hide();
    layout->addWidget(stickerPanel);

    connect(addStickerButton, &QPushButton::clicked, this, &ChatWindow::addStickerFromImage);
    // Without stickersAtOpening the stickers are fetched when tab 1 is first opened. The flag is
    // set before the reload, so switching back and forth does not ask again. With the trait,
    // start() fetches them instead.
    if (!traits().stickersAtOpening) {
        connect(stickerTabs, &QTabWidget::currentChanged, this, [this](int index) {
            if (index == 1 && !stickersLoaded) {
                stickersLoaded = true;
                reloadStickers();
            }
        });
    }
}

void ChatWindow::buildComposer(QVBoxLayout *layout)
{
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("chatComposerCard"));
    auto *cardLayout = new QHBoxLayout(card);
    cardLayout->setContentsMargins(8, 6, 6, 6);
    cardLayout->setSpacing(0);
    auto *rowLayout = new QHBoxLayout;
    rowLayout->setSpacing(4);
    cardLayout->addLayout(rowLayout);

    emojiButton = toolButton(QStringLiteral("☺"), QStringLiteral("表情"), card);
    attachButton = toolButton(QStringLiteral("+"), QStringLiteral("更多"), card);
    // Replaces the tooltip only; the accessible name stays the one given to toolButton.
    attachButton->setToolTip(QStringLiteral("图片 / 文件"));
    attachMenu = new QMenu(attachButton);
    applyMenuTheme(attachMenu, theme);
    // A dark menu takes the icons in its theme's secondary text colour.
    auto attachIcon = [this](bool file) {
        return colours.dark ? makeAttachIcon(file, QColor::fromString(colours.sub)) : makeAttachIcon(file);
    };
    pictureAction = attachMenu->addAction(attachIcon(false), QStringLiteral("图片"));
    fileAction = attachMenu->addAction(attachIcon(true), QStringLiteral("文件"));
    sendButton = new QPushButton(QStringLiteral("发送"), card);
    sendButton->setObjectName(QStringLiteral("chatSendButton"));
    sendButton->setCursor(Qt::PointingHandCursor);

    // The input was created in buildLayout as a child of the window and must exist by now.
    input->setParent(card);
    rowLayout->addWidget(input, 1);
    rowLayout->addWidget(emojiButton);
    rowLayout->addWidget(attachButton);
    rowLayout->addWidget(sendButton);
    layout->addWidget(card);

    connect(emojiButton, &QPushButton::clicked, this, &ChatWindow::toggleStickerPanel);
    connect(attachButton, &QPushButton::clicked, this, &ChatWindow::showAttachMenu);
}

// Call once after construction. show() returns at once, so loading goes on in the caller's event
// loop although the dialog is modal. The first load is started by hand because the timer's first
// tick comes only after a full interval.
void ChatWindow::start()
{
    if (traits().stickersAtOpening)
        reloadStickers();
    pollTimer->start();
    show();
    input->setFocus();
    load(true);
    m_conversation->opened(*this);
}

// Starts a request unless one is running or there is no client. Success leaves the loading flag
// set for takeMessages to clear after its last slice.
void ChatWindow::load(bool initial)
{
    CommunityClient *community = client();
    if (loading || !community)
        return;
    loading = true;
    QPointer<ChatWindow> self(this);
    m_conversation->fetchMessages(*community, lastId, [self, initial](bool ok, const QJsonObject &reply,
                                                                      const QString &error) {
        if (!self)
            return;
        if (!ok) {
            // Has to be cleared on failure too, or every later poll would return early. A failed
            // poll shows nothing, and the next one asks again from the same lastId.
            self->loading = false;
            if (initial) {
                self->statusLabel->setText(QStringLiteral("加载失败：") + error);
                self->statusLabel->show();
            }
            return;
        }
        // The conversation sees the whole reply before any of its messages is accepted.
        self->m_conversation->beforeRows(*self, reply, initial);
        const QJsonArray list = reply.value(QLatin1String("messages")).toArray();
        // The newest ones of a longer answer; the rest are not read.
        const qsizetype first = std::max<qsizetype>(0, list.size() - AnswerMessages);
        // The matching endRows() is in takeMessages, after the last slice, so the whole answer is
        // laid out as one batch.
        self->beginRows();
        // An answer of 12000 messages starts at index 2000, so room is made for 10000.
        self->reserveEntries(int(list.size() - first));
        self->takeMessages(reply, list, first);
    });
}

void ChatWindow::takeMessages(const QJsonObject &reply, const QJsonArray &list, qsizetype from)
{
    // A long answer is taken a slice per turn of the event loop; the load
    // counts as running (and the rows wait) until its last slice.
    constexpr qsizetype SliceMessages = 2500;
    // Restarted for each slice, as each one runs in its own turn of the event loop.
    m_turn.start();
    const bool skipSeen = traits().skipsSeenIds;
    // An answer of 6000 is taken as 0 to 2499, 2500 to 4999 and 5000 to 5999.
    const qsizetype end = std::min(list.size(), from + SliceMessages);
    for (qsizetype i = from; i < end; ++i) {
        const QJsonObject message = list.at(i).toObject();
        const int id = message.value(QLatin1String("id")).toInt(0);
        // lastId rises inside this loop, so with the trait an id repeated within the same answer
        // is skipped as well. Without it, known messages pass through and update their rows.
        if (skipSeen && id <= lastId)
            continue;
        lastId = std::max(lastId, id);
        acceptMessage(message, id, QByteArray());
    }
    if (end < list.size()) {
        // The window is the timer's context object, so a slice still waiting when it is destroyed
        // never runs. The JSON values are implicitly shared, which keeps these captures cheap.
        QTimer::singleShot(0, this, [this, reply, list, end] { takeMessages(reply, list, end); });
        return;
    }
    // Reached only after the last slice, also for an empty answer, so the batch is closed and
    // polling can go on either way.
    loading = false;
    endRows();
    m_conversation->afterRows(*this, reply);
    statusLabel->hide();
    // An empty answer brings nothing to mark as read. The badge is refreshed whether or not the
    // request succeeded.
    if (!list.isEmpty() && client()) {
        const QPointer<ChatWindow> self(this);
        m_conversation->markRead(*client(), [self](bool, const QJsonObject &, const QString &) {
            if (self)
                self->main->refreshMessageBadge();
        });
    }
}

void ChatWindow::pollTick()
{
    // The conversation's own tick below runs even when this load is skipped.
    load(false);
    m_conversation->ticked(*this);
}

// A value that is not an array reads as an empty one and changes nothing. The batch lays out all
// the notices in one pass.
void ChatWindow::markRecalledIds(const QJsonValue &ids, const std::function<QString(int id)> &text)
{
    beginRows();
    for (const QJsonValue &value : ids.toArray()) {
        const int id = value.toInt(0);
        markRecalled(id, text(id));
    }
    endRows();
}

void ChatWindow::scrollToEnd()
{
    // Rows after a gap: the newest are made first (rows still being made
    // for new messages come by themselves).
    if (!newestBuilt() && !m_catchUp) {
        showNewest();
        return;
    }
    // With the newest row made or on its way, the bar's maximum is the end to go to.
    QScrollBar *bar = scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

bool ChatWindow::muted() const
{
    return chatMuted(myId, m_conversation->targetId(), traits().group);
}

void ChatWindow::setMuted(bool muted)
{
    setChatMuted(myId, m_conversation->targetId(), traits().group, muted);
}

bool ChatWindow::hasStoredWallpaper() const
{
    return !chatWallpaperFile(myId, m_conversation->targetId(), traits().group).isEmpty();
}

void ChatWindow::chooseWallpaper()
{
    QString error;
    QImage picture;
    // Three outcomes: a path means the picture is shown, an empty path with an error gives a
    // warning, and an empty path without one changes nothing.
    const QString path = pickChatWallpaper(this, myId, m_conversation->targetId(), traits().group, &error, &picture);
    // Shown as it was read for the copy: no second decode.
    if (!path.isEmpty())
        showChatWallpaper(scrollArea, picture);
    else if (!error.isEmpty())
        modal::warning(this, QStringLiteral("聊天壁纸"), error);
}

void ChatWindow::resetWallpaper()
{
    // The stored choice is cleared before the view is reset, so reopening the chat does not bring
    // the old picture back.
    clearChatWallpaper(myId, m_conversation->targetId(), traits().group);
    wallpaperSetter(QString());
}

// Ends a recording first, then saves the input as the draft. An empty input is passed on too, and
// buildLayout ignores an empty draft. The badge and, if it exists, the messages page are refreshed
// last, after the draft is stored.
void ChatWindow::onFinished()
{
    closeVoiceRecording(voice);
    setChatDraft(myId, m_conversation->targetId(), traits().group, input->text());
    main->refreshMessageBadge();
    if (main->m_messagesPage)
        main->refreshMessagesPage();
}
