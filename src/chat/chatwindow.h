#pragma once

#include "chat/chatbackdrop.h"
#include "chat/chatconversation.h"
#include "chat/chatstyle.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class MainWindow;
class QAction;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTimer;
class QVBoxLayout;

// The rows of one chat window by message id (also named in app/mainwindow.h).
using ChatRowMap = std::shared_ptr<QHash<int, QPointer<QWidget>>>;

// One open chat, private or group: a modal dialog that deletes itself when
// closed. It holds everything of the conversation on screen (rows, read
// marks, the highest loaded id, the stickers, the poll timer); what differs
// between a private chat and a group chat comes from its ChatConversation.
// Every request it makes answers into a guarded pointer to it, so an answer
// that arrives after the window closed does nothing.
class ChatWindow : public QDialog
{
    Q_OBJECT

public:
    // Builds the window; open() shows it and starts loading.
    ChatWindow(MainWindow *main, std::unique_ptr<ChatConversation> conversation, const QString &name);
    ~ChatWindow() override;

    void open();

    ChatConversation &conversation() const { return *m_conversation; }
    const ChatTraits &traits() const { return m_conversation->traits(); }
    CommunityClient *client() const;

    // ---- Loading and polling (chatwindow.cpp) ----
    void load(bool initial);
    void pollTick();
    // Turns the row of a message into its recall notice; ids without a live
    // row are ignored.
    void markRecalled(int id, const QString &text);
    void scrollToEnd();

    // ---- Rows (chatrows.cpp) ----
    // Adds the message's row, or updates the row that already shows it.
    void buildRow(const QJsonObject &message, const QByteArray &media);
    // Gives the bubble the row's context menu (its entries come from the
    // conversation's table).
    void installRowMenu(QWidget *bubble, int id, bool fromMe, QWidget *row);

    // ---- Composer (chatcomposer.cpp) ----
    void sendText();
    void sendMedia(const QByteArray &bytes, const QString &kind, int durationMs);
    void sendPictureOrVideo();
    void sendFile();
    void showAttachMenu();
    void toggleStickerPanel();

    // ---- Emoji and stickers (chatstickers.cpp) ----
    void insertEmoji(const QString &emoji);
    void reloadStickers();
    void sendSticker(int id);
    void removeSticker(int id, QPushButton *button, const QPoint &position);
    void addStickerFromImage();

    // ---- Fixed when the window opens ----
    MainWindow *const main;
    const QString name;
    const int myId;
    const QString theme;
    const ChatColours colours;
    int maxBubbleWidth = 0;
    QString pillStyle;

    // ---- Widgets ----
    QPushButton *moreButton = nullptr;  // made by the conversation's header
    QLabel *statusLabel = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *column = nullptr;
    QVBoxLayout *columnLayout = nullptr;
    QLabel *emptyHint = nullptr;
    QWidget *jumpButton = nullptr;
    QWidget *stickerPanel = nullptr;
    QTabWidget *stickerTabs = nullptr;
    QPushButton *addStickerButton = nullptr;
    QWidget *stickerGrid = nullptr;
    QGridLayout *stickerGridLayout = nullptr;
    QLineEdit *input = nullptr;
    QAction *voiceAction = nullptr;
    QPushButton *emojiButton = nullptr;
    QPushButton *attachButton = nullptr;
    QMenu *attachMenu = nullptr;
    QAction *pictureAction = nullptr;
    QAction *fileAction = nullptr;
    QPushButton *sendButton = nullptr;
    QWidget *recordBar = nullptr;
    QLabel *recordLabel = nullptr;
    QWidget *levelBars = nullptr;
    QPushButton *recordCancelButton = nullptr;
    QPushButton *recordSendButton = nullptr;
    QTimer *pollTimer = nullptr;
    WallpaperSetter wallpaperSetter;

    // ---- Shared by the window's handlers ----
    ChatRowMap rows = std::make_shared<QHash<int, QPointer<QWidget>>>();
    QHash<int, QPointer<QLabel>> readMarks;
    QHash<int, bool> rowFromMe;       // whose message each registered row was built from
    QMap<int, QJsonObject> messages;  // shown messages that are not recalled
    QJsonObject currentMessage;       // the message the row builder is handling
    QDateTime lastDividerTime;
    int lastId = 0;                   // raised only by loads
    bool loading = false;
    QHash<int, QByteArray> stickerCache;
    bool stickersLoaded = false;
    // Sends in flight: a second send of the same kind waits for the answer.
    bool textSending = false;
    QSet<QString> mediaSending;       // "image", "video", "voice"
    bool fileSending = false;
    std::function<void()> discardRecording;

private:
    void buildLayout();
    void buildStickerPanel(QVBoxLayout *layout);
    void buildComposer(QVBoxLayout *layout);
    void buildRecordBar(QVBoxLayout *layout);
    void onFinished();
    QWidget *insertRow(QWidget *row);
    void applyScrollRule(bool own);
    QWidget *makeFileCard(QWidget *row, const ChatMessageFields &message, const std::shared_ptr<QByteArray> &buffer);

    std::unique_ptr<ChatConversation> m_conversation;
};
