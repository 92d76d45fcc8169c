#pragma once

#include "chat/chatbackdrop.h"
#include "chat/chatconversation.h"
#include "chat/chatpicturecache.h"
#include "chat/chatstyle.h"
#include "chat/voicerecordcontrols.h"
#include "messages/chatrowmap.h"

#include <QByteArray>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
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

    // ---- Rows (chatrowrange.cpp: which rows exist; chatrows.cpp: a row's widgets) ----
    // Rows are made only around what the reader looks at: the newest when
    // the conversation opens, older ones as the view nears the top, newer
    // ones as it nears the bottom; rows far from the view are let go and
    // made again when the reader comes back to them.
    //
    // Adds the message's row, or updates the row that already shows it.
    void buildRow(const QJsonObject &message, const QByteArray &media);
    // Rows added or changed between these two are laid out together at the
    // end, in one pass; the calls nest. Between them, acceptMessage adds or
    // updates a message (its id read already) as buildRow does.
    void beginRows();
    void endRows();
    void acceptMessage(const QJsonObject &message, int id, const QByteArray &media);
    // Makes room for this many more messages at once.
    void reserveEntries(int more);
    // Makes rows for up to one batch of the older messages that have none
    // yet, above the oldest row, keeping the view where it was.
    void buildOlderRows();
    // Messages the window holds, with or without a row, and those below the
    // rows made (the new ones still waiting for theirs, or those let go
    // while the reader is far up).
    int shownMessages() const { return int(m_entries.size()); }
    int pendingRows() const { return int(m_entries.size()) - m_builtEnd; }
    // Messages with a row at the moment.
    int builtRows() const { return m_builtEnd - m_firstBuilt; }
    // The newest message has its row.
    bool newestBuilt() const { return m_builtEnd == int(m_entries.size()); }
    // Makes the row of a message the window holds (moving the rows made to
    // it when it is far from them) and lays it out; null for a message the
    // window does not hold.
    QWidget *revealRow(int id);
    // Shows the newest messages, their rows made, the view at the end.
    void showNewest();
    // No row work is waiting: every row asked for so far is made.
    bool rowsSettled() const;
    // How near the top or bottom (in pixels) the view must come for more rows.
    static constexpr int OlderRowsMargin = 120;
    // Most messages taken from one answer (the newest), most kept by an open
    // window (the oldest without rows go first), and the number of rows
    // above which rows far from the view are let go.
    static constexpr int AnswerMessages = 10000;
    static constexpr int KeptMessages = 20000;
    static constexpr int KeptRows = 240;
    // The side of a picture bubble.
    static constexpr int PictureSide = 172;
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
    ChatJumpButton *jumpButton = nullptr;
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
    ChatRowMap rows = std::make_shared<ChatRowIndex>();
    QHash<int, QPointer<QLabel>> readMarks;
    QHash<int, bool> rowFromMe;       // whose message each shown message id is
    QMap<int, QJsonObject> messages;  // shown messages that are not recalled
    QJsonObject currentMessage;       // the message the row builder is handling
    ChatPictureCache *pictures = nullptr;  // picture bubbles as shown, by message id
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
        QByteArray media;          // the bytes just sent, until the row is first made
        QString recallText;        // a recall reported after it arrived
        QPointer<QWidget> row;     // while it has a row
        QPointer<QWidget> divider; // the time divider above the row, when it has one
        int id = 0;
        bool fromMe = false;
        bool timed = false;        // not recalled when it came: its time places dividers
        qint8 timeKnown = 0;       // 0: not read yet, 1: valid, -1: none
        qint64 time = 0;           // "createdAt" in ms since the epoch, when valid
        quint32 readSeq = 0;       // when a delivery last set its read state
    };

    // Where a row stood in the view, to put it back there after rows above
    // it came or went.
    struct Anchor
    {
        QPointer<QWidget> row;
        int offset = 0;
        bool atEnd = false;
    };

    // Makes the row (and divider) of an entry at a layout position; returns
    // the number of layout items added.
    int materialise(int index, int position);
    // Lets the row of an entry go; all of them.
    void release(int index);
    void releaseAll();
    // Makes rows below the last one up to an entry, or above the first one
    // down to an entry; budgeted: as far as this turn's time allows.
    void buildNewer(int upTo, bool budgeted);
    void buildOlder(int downTo, bool budgeted);
    // Lets every row go and starts again with the newest ones.
    void restartAtNewest();
    // Lets rows far above or below the view go while more than KeptRows are made.
    void trimRows();
    // Forgets the oldest messages without rows beyond KeptMessages.
    void forgetOldest();
    // The divider text placed before an entry; empty: none.
    QString dividerFor(int index);
    qint64 timeOf(int index, bool *valid);
    bool readNow(const Entry &entry) const;
    Anchor anchor() const;
    void keep(const Anchor &anchor);
    bool turnSpent() const;
    // Takes the messages of a load's answer from `from` on, a slice a turn
    // (chatwindow.cpp).
    void takeMessages(const QJsonObject &reply, const QJsonArray &list, qsizetype from);
    // Runs the column's layout and the scroll area's now, so positions are right.
    void layoutNow();
    void scheduleRowWork();
    // Makes the rows still wanted, as far as the turn allows, and lets far
    // ones go; newTurn: a turn of its own begins.
    void rowWork(bool newTurn);
    QWidget *makeMessageRow(const ChatMessageFields &message, const QByteArray &media);
    QWidget *makePictureBubble(QWidget *row, const ChatMessageFields &message, const QByteArray &media);
    void buildLayout();
    void buildStickerPanel(QVBoxLayout *layout);
    void buildComposer(QVBoxLayout *layout);
    void onFinished();
    void applyScrollRule(bool own);
    QWidget *makeFileCard(QWidget *row, const ChatMessageFields &message, const std::shared_ptr<QByteArray> &buffer);

    std::unique_ptr<ChatConversation> m_conversation;
    QList<Entry> m_entries;
    QHash<int, qint64> m_entryIndex;  // message id to its entry's place counted from the first one ever kept
    qint64 m_forgotten = 0;           // entries let go from the front
    int m_firstBuilt = 0;             // entries from here to m_builtEnd have rows
    int m_builtEnd = 0;
    int m_fillTo = 0;                 // rows wanted from here on, made from the bottom up
    bool m_catchUp = false;           // new messages at the end want their rows
    int m_rowBatch = 0;
    int m_arrived = 0;                // new entries since the batch began
    bool m_arrivedOwn = false;        // one of them is the user's own
    bool m_rowWorkPending = false;
    QElapsedTimer m_turn;             // since this turn's row work began
    bool m_followEnd = false;         // the next range change scrolls to the end
    bool m_atEnd = true;              // the view is at the end: range changes keep it there
    QSet<int> m_readIds;              // the last chat state's read ids
    quint32 m_readIdsSeq = 0;         // when they came
    quint32 m_seq = 0;
};
