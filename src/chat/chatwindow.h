#pragma once

#include "chat/chatbackdrop.h"
#include "chat/chatconversation.h"
#include "chat/chatstyle.h"
#include "chat/voicerecordcontrols.h"
#include "messages/chatrowmap.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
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
struct ChatMessageFields;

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
    // Builds the window; start() shows it and starts loading.
    ChatWindow(MainWindow *main, std::unique_ptr<ChatConversation> conversation, const QString &name);
    ~ChatWindow() override;

    void start();

    ChatConversation &conversation() const { return *m_conversation; }
    const ChatTraits &traits() const { return m_conversation->traits(); }
    CommunityClient *client() const;

    // ---- Loading and polling (chatwindow.cpp) ----
    void load(bool initial);
    void pollTick();
    // Turns the row of a message into its recall notice (a message that has
    // no row yet gets the notice when its row is made); other ids are ignored.
    void markRecalled(int id, const QString &text);
    // The same for every id of a JSON array of ids, each with its own text.
    void markRecalledIds(const QJsonValue &ids, const std::function<QString(int id)> &text);
    void scrollToEnd();

    // ---- This conversation's settings, as the "⋯" menus change them ----
    bool muted() const;
    void setMuted(bool muted);
    bool hasStoredWallpaper() const;
    // Asks for a picture and shows it; a failed copy is a warning.
    void chooseWallpaper();
    // Forgets the wallpaper and shows the themed backdrop.
    void resetWallpaper();

    // ---- Rows (chatrows.cpp) ----
    // Adds the message's row, or updates the row that already shows it.
    void buildRow(const QJsonObject &message, const QByteArray &media);
    // Rows added or changed between these two are laid out together at the
    // end, in one pass; the calls nest.
    void beginRows();
    void endRows();
    // Makes rows for up to one batch of the older messages that have none
    // yet, above the oldest row, keeping the view where it was.
    void buildOlderRows();
    // Messages shown in the conversation, with or without a row yet, and
    // the new ones still waiting for theirs.
    int shownMessages() const { return int(m_entries.size()); }
    int pendingRows() const { return int(m_entries.size()) - m_builtEnd; }
    // How near the top (in pixels) the view must come for older rows.
    static constexpr int OlderRowsMargin = 120;
    // Sets the read marks of own messages: "已读" for the ids in the set.
    void applyReadIds(const QSet<int> &readIds);
    // Gives the bubble the row's context menu (its entries come from the
    // conversation's table).
    void installRowMenu(QWidget *bubble, int id, bool fromMe, QWidget *row);

    // ---- Forwarding (chatforward.cpp, forwardpicker.cpp) ----
    // "转发…": asks for a target, then sends a text again as a new text and
    // downloads and uploads any other kind again with its kind, duration and
    // file name. A message recalled meanwhile is not forwarded.
    void forwardMessage(const QJsonObject &message);
    // Offers the conversation's forward candidates in a modal list; `picked`
    // runs at most once, after a choice is confirmed and while the window
    // exists. Nobody to offer: the conversation's notice instead.
    void pickForwardTarget(std::function<void(const ForwardTarget &)> picked);

    // ---- Composer (chatcomposer.cpp) ----
    // Enables and disables the composer's controls from the sends in flight
    // and the recording bar.
    void updateSendControls();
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
    VoiceRecordControls voice;  // the recording bar, its tick timer and the recorder
    QTimer *pollTimer = nullptr;
    WallpaperSetter wallpaperSetter;

    // ---- Shared by the window's handlers ----
    ChatRowMap rows = std::make_shared<QHash<int, QPointer<QWidget>>>();
    QHash<int, QPointer<QLabel>> readMarks;
    QHash<int, bool> rowFromMe;       // whose message each shown message id is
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

private:
    // One message of the conversation, in the order buildRow got them.
    struct Entry
    {
        QJsonObject message;
        QByteArray media;    // the bytes just sent, until the row is made
        QString divider;     // the time divider placed before it; empty: none
        QString recallText;  // a recall reported after it arrived, until the row is made
        bool built = false;
    };

    void acceptMessage(const QJsonObject &message, const QByteArray &media);
    // Makes the row (and divider) of an entry at a layout position; returns
    // the number of layout items added.
    int materialise(int index, int position);
    // Makes rows for the new entries, for at most budgetMs (-1: all).
    void buildPendingRows(int budgetMs);
    QWidget *makeMessageRow(const ChatMessageFields &message, const QByteArray &media);
    void scheduleOlderRows();
    void buildLayout();
    void buildStickerPanel(QVBoxLayout *layout);
    void buildComposer(QVBoxLayout *layout);
    void onFinished();
    void applyScrollRule(bool own);
    QWidget *makeFileCard(QWidget *row, const ChatMessageFields &message, const std::shared_ptr<QByteArray> &buffer);

    std::unique_ptr<ChatConversation> m_conversation;
    QList<Entry> m_entries;
    QHash<int, int> m_entryIndex;  // message id to its entry
    int m_firstBuilt = 0;          // entries from here to m_builtEnd have rows;
    int m_builtEnd = 0;            // the ones after it are new and wait for theirs
    int m_rowBatch = 0;
    bool m_olderRowsPending = false;
    bool m_pendingRowsScheduled = false;
    bool m_followEnd = false;      // the next range change scrolls to the end
};
