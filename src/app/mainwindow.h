#pragma once

#include "account/avatardownloads.h"
#include "services/communityclient.h"
#include "services/databasemanager.h"
#include "services/llmmanager.h"
#include "services/storyrecords.h"
#include "story/setup/storybackdrop.h"
#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptdocument.h"
#include "story/turn/unreadhistory.h"
#include "app/updatecheck.h"
#include "community/communitypage.h"
#include "community/postpictures.h"
#include "messages/chatrowmap.h"
#include "messages/messagespagestate.h"
#include "messages/notificationrules.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSize>
#include <QSet>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDialog;
class QEvent;
class QFile;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QStatusBar;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QTimerEvent;
class QToolButton;
class QVBoxLayout;
class QWidget;
class TutorialOverlay;
class DossierPanel;
struct PostView;

// The window's fixed skeleton: a central widget whose only child is the page stack.
struct MainWindowForm
{
    QWidget *centralwidget = nullptr;
    QVBoxLayout *rootLayout = nullptr;
    QStackedWidget *stack = nullptr;
    QStatusBar *statusbar = nullptr;
};

// ---- Story presentation: file-scope values (story/presentation/) ----
// The player's transcript picture source; empty until one is chosen.
extern QString g_playerPortrait;
// m_selfAvatar holds the own avatar (written by the account code).
extern bool g_selfAvatarReady;

// The one main window. Its methods are spread over one source file per topic,
// each in the folder of the feature that owns it; the members below are grouped
// the same way. Widget members stay null until their page builder has run.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // ---- Frame: navigation (app/mainwindow_navigation.cpp) ----
    void fadeToPage(QWidget *page);
    void syncNavCheckedToPage();
    void goHome();
    void showAuthPage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public slots:
    void onStartClicked();
    void onSendClicked();
    void onNewChatClicked();
    void onHomeClicked();
    void onMeSaveMenu(const QPoint &pos);
    void exportSessionToFile(int sessionId);
    void importSessionFromFile();
    void onLlmChunk(const QString &delta);
    void onLlmFinished(const QString &full);
    void onLlmFailed(const QString &reason);
    void onAiTitleFinished(const QString &full);
    void onAiTitleFailed(const QString &reason);

public:
    // ---- Frame: event routing (app/mainwindow_events.cpp) ----
    void showConversationMenu(const QPoint &globalPos, int id, const QString &name, bool group);
    void onChatBannerClicked();
    void applyResizeFixes(QObject *watched);

    // ---- Theme (theme/mainwindow_theme.cpp) ----
    void applyTheme(const QString &themeId);
    void openThemeDialog();

    // ---- Tutorials (tutorial/mainwindow_tutorial.cpp) ----
    void showFirstRunPrompt();
    void showStartTutorial();
    bool tutorialFlag(const QString &key) const;
    void setTutorialFlag(const QString &key);
    void maybeShowTutorial();
    void showTutorial();
    void hidePageTutorials();

    // ---- Update (app/mainwindow_update.cpp) ----
    void checkForUpdates();
    void promptUpdate(const QString &latest, const QString &notes, const QString &url);
    void startUpdateDownload(const QString &url, const QString &version);
    void handOverUpdate(QNetworkReply *reply, QFile *partFile, const QString &programPath);

    // ---- Story setup and saves (story/setup/) ----
    void buildStartPage();
    void saveDraft();
    bool restoreDraft();
    void randomizeSetup();
    void setStoryLength(const QString &length);
    void updateStoryPreview();
    void refreshSessionList();
    void openSession(int sessionId);
    QString storyTitle() const;
    void loadPreset(const QString &key);
    QString randomName() const;
    Content::StoryBackdrop backdropForCurrentSetup() const;
    void applyCoverTone(const QString &tags);
    void requestAiTitle();
    void startNewSession(const QString &name);
    // Drops everything of the open story (running requests, turn flags,
    // history, rewind record, gates, portraits); start, open and deleting
    // the open story call it first.
    void resetOpenStory();
    void showSessionInfo(int sessionId);
    void deleteSessionWithConfirm(int sessionId);

    // ---- Story turn engine (story/turn/) ----
    void updateSendState();
    void rewriteLastTurn();
    void abortStateRequest();
    void generateOpening();
    void saveMessage(const QString &role, const QString &content);
    void markStoryFinished();
    void markStoryDead();
    int minActsForEnding() const;
    bool mustCloseThisTurn() const;
    QString buildSystemPrompt(const QString &extra) const;
    QString statePromptBlock() const;
    QString pacingBlock() const;
    QString continuityIssue(const QString &reply) const;
    bool retryTurnForContinuity(const QString &issue);
    void requestStoryState();
    void postStoryState(const QByteArray &body, int generation, int attempt);
    void clearStoryState();
    void applyStoryState(const QString &text, bool persist);
    void updateSpeakerFromState();
    void applyStoryTime(const QJsonObject &state, bool persist);
    QString clockText() const;
    QString periodText() const;
    // Abandons whatever the turn engine still has pending for the open story
    // (narrator request, opening re-asks, story-state request and retries)
    // and raises m_storyGeneration. Starting or opening a story and deleting
    // the open one call it before anything of the next story is asked.
    void beginNewStoryGeneration();

    // ---- Story presentation (story/presentation/) ----
    void buildGamePage();
    void appendHtml(const QString &html);
    void appendSystemNote(const QString &text);
    void rebuildChatWithPortraits();
    // Wires the transcript document to the view, the history and the turn
    // engine's anchors; the game page's builder calls it.
    void setUpTranscript();
    // Draws the open story's transcript from m_history in one go (opening a
    // saved story) and places the rewind and reply marks.
    void drawTranscriptFromHistory();
    void renderStatePanel();
    void updateHeader();
    void appendPlayerLine(const QString &line);
    void beginAssistantStream();
    QString renderAssistantHtml(const QString &reply) const;
    void replaceStreamPreview(const QString &html);
    void renderStreamPreview();
    void appendDayEndNote(int day);
    void appendChapterCard(int act, const QString &chapter, const QString &chapterGoal, const QStringList &events);
    void appendCompletionNote();
    void beginWorldGate();
    void endWorldGate();
    void beginAvatarGate();
    void appendPrelude();
    void preparePlayerPortrait();
    void scheduleChatRebuild();
    void registerSelfAvatarResource();
    void registerPortraitResources();
    QString storyPortraitUrl(const QString &key, const QString &name, const QString &gender, const QString &age,
                             const QString &look, const QString &seed);
    QString portraitSrc(const QString &name) const;
    void loadGeneratedAvatar(const QString &key, const QString &source, QLabel *label, int size, bool isPlayer);
    void renderGameDossiers();
    static QString htmlText(const QString &text);

    // ---- Account and profile (account/) ----
    void buildAuthPage();
    void buildMePage();
    void loadCachedSelfAvatar();
    void restoreSession();
    bool ensureCommunityLogin();
    void setAuthMode(bool login);
    void submitAuth();
    void showAuthError(const QString &text);
    void refreshAuthPrimary();
    void enterApp();
    void applyCommunityUser(const CommunityUser &user);
    void refetchCommunityUser();
    void applyOwnUserAnswer(const QJsonObject &reply);
    void logoutCommunity();
    void resetAccountState();
    // Own avatar and the avatar cache (account/mainwindow_avatar.cpp). Every
    // page shows a community user's picture through refreshAvatar: draw the
    // initials of the name into the label first, then call it; the picture
    // of (userId, version) is downloaded once and kept for the session.
    void applySelfAvatar(const QPixmap &picture);
    void refreshAvatar(int userId, bool hasAvatar, int version, QLabel *label, int size);
    void changeAvatar();
    // Profile banners (account/mainwindow_background.cpp): the Me page's and
    // the profile dialog's, painted at once from the record's preset and
    // replaced by the user's picture when it arrives.
    QPixmap backgroundPixmap(const QString &key, const QSize &size, double devicePixelRatio) const;
    void applyProfileBackground(QLabel *label, int userId, bool hasBackground, int version, const QString &preset);
    void changeProfileBackground();
    // Names (account/mainwindow_nickname.cpp)
    void editNickname();
    void saveNickname(const QString &name);
    // The Me page (account/mainwindow_mepage.cpp)
    void openMePage();
    void refreshMePage();

    // ---- Community page and feed (community/mainwindow_communitypage.cpp) ----
    void buildCommunityPage();
    void openCommunityPage();
    // The Me page's favourites entry: the community page showing the favourites.
    void openCommunityFavorites();
    void refreshCommunityFeed();
    void showCommunityUnavailable(const QString &reason);
    // Adds a card for every post of m_feedPage.feedPosts, then the closing stretch.
    void addFeedCards();
    void runSearch();
    void leaveSearch();
    void selectFeedTab(FeedTab tab);

    // ---- Community cards (community/mainwindow_communitycards.cpp) ----
    QWidget *buildCommunityCard(const CommunityPost &post);
    QWidget *buildCommunityUserCard(const CommunityUser &user);
    void makeProfileClickable(QWidget *widget, int userId);

    // ---- Post view (community/mainwindow_communitypost.cpp) ----
    void openCommunityPost(int postId);
    void deleteCommunityPost(int postId, QDialog *dialog);
    // The comment thread of an open post view: its first load and its
    // controls (community/mainwindow_comments.cpp).
    void startCommentThread(PostView &view);

    // ---- Post composer and story sharing (community/mainwindow_composer.cpp,
    //      community/mainwindow_storyshare.cpp) ----
    void openCommunityComposer();
    void openShareStoryDialog();

    // ---- Moderation queue (community/mainwindow_moderation.cpp) ----
    // Administrators only; runs modally and reloads the feed afterwards when
    // the community page is showing.
    void openModerationDialog();

    // ---- User profiles (community/mainwindow_profile.cpp) ----
    // Another user's profile, shown without blocking the caller; the own id
    // opens the Me page.
    void openUserProfileDialog(int userId);

    // ---- Follow lists (community/mainwindow_followlists.cpp) ----
    // The users who follow the signed-in user (true) or whom they follow; runs modally.
    void openFollowListDialog(bool followers);

    // ---- Inbox and notifications (messages/) ----
    void buildMessagesPage();
    void openMessagesPage();
    void refreshMessagesPage();
    void performMessageSearch(const QString &query, QWidget *resultsBox);
    void performChatHistorySearch(const QString &query, QWidget *resultsBox);
    void openChatSearchDialog(int peerId, const QString &peerName, const ChatRowMap &rows, QScrollArea *scrollArea,
                              QWidget *column);

    // ---- Chat notifications and banner (messages/mainwindow_chatnotify.cpp) ----
    void startChatNotifications();
    void pollChatNotifications();
    void pollGroupChatNotifications();
    void showChatBanner(int id, const QString &name, const QString &body, bool isGroup);
    void positionChatBanner();

    // ---- Badge, moderation toast, notifications dialog (messages/mainwindow_badge.cpp) ----
    void refreshMessageBadge();
    void applyMessageBadge();  // writes the counters into the four "消息" tabs
    void showNotifyToast(int count);
    void positionNotifyToast();
    void openNotificationsDialog();
    // A change of account or a logout: the unread tables, the counters and
    // the moderation mark start afresh, answers on their way are dropped,
    // banner and toast go away and the tabs are redrawn.
    void resetInboxNotifications();

    // ---- Chats (chat/) ----
    // Each open chat is a ChatWindow (chat/chatwindow.h) that keeps its own
    // state and deletes itself when closed; the main window keeps none of it.
    // A private chat talks to one peer (chat/privateconversation.h), a group
    // chat to a group (chat/groupconversation.h, chat/mainwindow_groupchat.cpp).
    // The chats need the community: a client holding a token, and not the
    // offline writing mode. Otherwise "社区未连接" with the refusal, and false.
    bool chatCommunityReady(const QString &refusal);
    void openChatDialog(int peerId, const QString &nickname);
    void showMergedForward(QWidget *parent, const QString &text);
    void openGroupChat(int groupId, const QString &groupName);
    // Names a new group and picks its members from the people one follows
    // and is followed by (chat/creategroupdialog.h); it opens once made.
    void openCreateGroupDialog();

public:
    // ---- Frame members ----
    MainWindowForm *m_ui = nullptr;
    LLMManager m_storyLlm;
    LLMManager m_titleLlm;
    DatabaseManager m_db;
    QNetworkAccessManager *m_network = nullptr;
    CommunityClient *m_community = nullptr;
    CommunityUser m_currentUser;
    bool m_offlineMode = false;
    QString m_theme = QStringLiteral("mist");
    QTimer *m_draftTimer = nullptr;
    int m_updateAttempts = 0;
    UpdateOptions m_updateOptions;
    bool m_closing = false;  // a close is waiting for the presence answer

    // ---- Open story (set-up copy and turn state) ----
    int m_sessionId = -1;
    QString m_playerName;
    QString m_persona;
    QString m_world;
    QString m_goal;
    QString m_preset;
    QString m_speaker;
    QString m_storyTitle;
    QString m_storyLength = QStringLiteral("medium");
    QString m_gender = QStringLiteral("男");
    int m_clock = 1170;
    int m_day = 1;
    int m_act = 1;
    // The story's history from its newest part back as far as it was read;
    // m_unreadHistory knows the entries before it, still in the store.
    QList<ChatMessage> m_history;
    UnreadHistory m_unreadHistory{m_db};
    QJsonObject m_storyState;
    bool m_busy = false;
    bool m_stateInFlight = false;
    bool m_stateFailed = false;
    int m_stateGeneration = 0;
    QNetworkReply *m_stateReply = nullptr;
    QString m_streamText;
    int m_replyBlockPos = -1;
    int m_replyInsertPos = -1;
    int m_rewindPos = -1;
    int m_rollbackAct = 1;
    int m_rollbackDay = 1;
    int m_rollbackClock = 1170;
    int m_stalledTurns = 0;
    bool m_storyFinished = false;
    bool m_storyDead = false;

    // ---- Story turn engine ----
    bool m_previewScheduled = false;  // a stream preview redraw is pending
    bool m_openingPending = false;    // the running narrator request is the opening
    int m_openingRetries = 0;         // opening re-asks so far, 0 to 3
    int m_continuityRetries = 0;      // continuity re-asks in this player turn, 0 or 1
    bool m_sessionTitled = false;     // the session got its title from a first line
    QJsonObject m_rollbackState;      // the state before the last line; empty: no snapshot
    int m_rollbackStalled = 0;
    bool m_rollbackFinished = false;
    bool m_rollbackDead = false;
    QString m_rollbackPlayerText;
    int m_storyGeneration = 0;        // raised by beginNewStoryGeneration(); late timers compare it
    int m_retryDelayPercent = 100;    // scales the opening and story-state retry pauses (tests shorten them)

    // ---- Start page ----
    QWidget *m_startPage = nullptr;
    QPushButton *m_startNavStory = nullptr;
    QPushButton *m_startNavMe = nullptr;
    QPushButton *m_startNavCommunity = nullptr;
    QPushButton *m_startNavMessages = nullptr;
    QLineEdit *m_nameInput = nullptr;
    QPlainTextEdit *m_personaEdit = nullptr;
    QPlainTextEdit *m_worldEdit = nullptr;
    QPlainTextEdit *m_goalEdit = nullptr;
    QPushButton *m_glassPresetButton = nullptr;
    QPushButton *m_blankPresetButton = nullptr;
    bool m_fillingForm = false;
    int m_seedIndex = -1;
    int m_lastSeedIndex = -1;
    TutorialOverlay *m_startTutorial = nullptr;
    QPushButton *m_startThemeButton = nullptr;
    QPushButton *m_startTutorialButton = nullptr;
    QScrollArea *m_startScroll = nullptr;
    QWidget *m_storyCover = nullptr;
    QLabel *m_coverEyebrow = nullptr;
    QLabel *m_coverTitle = nullptr;
    QLabel *m_coverTags = nullptr;
    QLineEdit *m_titleInput = nullptr;
    QPushButton *m_aiTitleButton = nullptr;
    QLabel *m_titleHint = nullptr;
    QLabel *m_backdropLabel = nullptr;
    QPushButton *m_shuffleButton = nullptr;
    QPushButton *m_shortButton = nullptr;
    QPushButton *m_mediumButton = nullptr;
    QPushButton *m_longButton = nullptr;
    QPushButton *m_maleButton = nullptr;
    QPushButton *m_femaleButton = nullptr;
    QButtonGroup *m_genderGroup = nullptr;
    QLineEdit *m_ageInput = nullptr;
    QPushButton *m_continueButton = nullptr;
    QPushButton *m_startButton = nullptr;
    TutorialOverlay *m_tourOverlay = nullptr;  // over the whole page stack, for the full tour
    bool m_nameTouched = false;  // the player typed in the name field
    bool m_aiTitlePending = false;
    QString m_aiTitlePrevious;    // the title field when the title was asked for
    int m_aiTitleStoryGeneration = 0;  // m_storyGeneration when the title was asked for

    // ---- Game page ----
    QWidget *m_gamePage = nullptr;
    QTextBrowser *m_chatView = nullptr;
    QPlainTextEdit *m_inputEdit = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_rewindButton = nullptr;
    QPushButton *m_homeButton = nullptr;
    QPushButton *m_newStoryButton = nullptr;
    QLabel *m_inputHint = nullptr;
    QTextBrowser *m_stateView = nullptr;
    QWidget *m_loadOverlay = nullptr;
    QLabel *m_loadTitle = nullptr;
    TutorialOverlay *m_gameTutorial = nullptr;
    QHash<QString, QString> m_fixedPortraits;
    QHash<QString, QString> m_speakerPortraits;
    QHash<QString, QString> m_storyPortraits;
    bool m_chatRebuildPending = false;
    bool m_gateShown = false;
    bool m_worldPending = false;
    bool m_avatarPending = false;
    bool m_awaitingFirstState = false;
    int m_gateTimerId = 0;
    int m_portraitJobsQueued = 0;
    int m_portraitJobsDone = 0;
    QLabel *m_chatHeader = nullptr;
    QLabel *m_loadSub = nullptr;
    QProgressBar *m_loadProgress = nullptr;
    DossierPanel *m_dossierPane = nullptr;
    bool m_chatRebuildWaiting = false;  // a rebuild waits for the streaming reply
    // The transcript's blocks (a window of the story's most recent entries)
    // and the cards kept for rebuilds; the cards belong to the story of
    // m_transcriptGeneration (a value of m_storyGeneration).
    TranscriptDocument m_transcript;
    int m_transcriptGeneration = 0;
    // Works on m_storyPortraits, m_speakerPortraits, m_fixedPortraits and g_playerPortrait.
    StoryPortraits m_portraitBook{StoryPortraitMaps{&m_storyPortraits, &m_speakerPortraits, &m_fixedPortraits,
                                                    &g_playerPortrait}};

    // ---- Sign-in page and Me page ----
    QWidget *m_authPage = nullptr;
    QLineEdit *m_loginAccountEdit = nullptr;
    QWidget *m_mePage = nullptr;
    QPushButton *m_meNavStory = nullptr;
    QPushButton *m_meNavMe = nullptr;
    QPushButton *m_meNavCommunity = nullptr;
    QPushButton *m_meNavMessages = nullptr;
    QListWidget *m_sessionList = nullptr;
    QPushButton *m_meThemeButton = nullptr;
    QLabel *m_meHero = nullptr;
    QLabel *m_heroAvatar = nullptr;
    TutorialOverlay *m_meTutorial = nullptr;
    QWidget *m_meProfileCard = nullptr;
    QPushButton *m_followingViewButton = nullptr;
    QLabel *m_savesEmpty = nullptr;
    int m_importProgressDelayMs = 500;  // a save-file import lasting longer shows its progress (tests shorten it)
    QPushButton *m_shareStoryMeButton = nullptr;
    QPixmap m_selfAvatar;
    int m_meDossierSelection = -1;
    QPushButton *m_loginTab = nullptr;
    QPushButton *m_registerTab = nullptr;
    QStackedWidget *m_authForms = nullptr;  // page 0 login, page 1 registration
    QLineEdit *m_loginPasswordEdit = nullptr;
    QLineEdit *m_registerAccountEdit = nullptr;
    QLineEdit *m_registerNicknameEdit = nullptr;
    QLineEdit *m_registerPasswordEdit = nullptr;
    QLineEdit *m_registerConfirmEdit = nullptr;
    QLabel *m_authError = nullptr;
    QLabel *m_authHint = nullptr;
    QPushButton *m_authPrimary = nullptr;
    QPushButton *m_authLink = nullptr;
    QPushButton *m_offlineButton = nullptr;
    enum class AuthRequest { None, Restore, Login, Registration };
    AuthRequest m_authRequest = AuthRequest::None;  // the sign-in page's request in flight
    int m_accountGeneration = 0;  // raised whenever the signed-in user changes; late answers compare it
    bool m_appEntered = false;
    int m_followersCount = 0;
    int m_followingCount = 0;
    QLabel *m_heroName = nullptr;
    QHash<int, QPixmap> m_avatarCache;
    QHash<int, int> m_avatarCacheVersion;
    AvatarDownloads m_avatarDownloads;  // downloads under way and the labels waiting for them
    QHash<int, QPixmap> m_backgroundCache;
    QHash<int, int> m_backgroundCacheVersion;
    QLabel *m_levelBadge = nullptr;
    QLabel *m_adminBadge = nullptr;
    QPushButton *m_editNameButton = nullptr;
    QLabel *m_heroMeta = nullptr;
    QLabel *m_heroLevel = nullptr;
    QPushButton *m_heroAction = nullptr;  // "更换主页背景"
    QPushButton *m_changeAvatarButton = nullptr;
    QPushButton *m_meLoginButton = nullptr;
    QLabel *m_statStories = nullptr;
    QLabel *m_statTurns = nullptr;
    QLabel *m_statLastPlayed = nullptr;
    QLabel *m_statFollowing = nullptr;
    QLabel *m_statFollowers = nullptr;
    QLabel *m_statFavorites = nullptr;
    QPushButton *m_followersViewButton = nullptr;
    QPushButton *m_favoritesViewButton = nullptr;
    QPushButton *m_logoutButton = nullptr;
    QPushButton *m_meModerationButton = nullptr;
    QLabel *m_savesTitle = nullptr;

    // ---- Community page ----
    // The page, its tabs and its tour overlay, which the frame switches to;
    // everything else of the page and the feed's state is in m_feedPage.
    QWidget *m_communityPage = nullptr;
    QPushButton *m_communityNavStory = nullptr;
    QPushButton *m_communityNavMe = nullptr;
    QPushButton *m_communityNavCommunity = nullptr;
    QPushButton *m_communityNavMessages = nullptr;
    TutorialOverlay *m_communityTutorial = nullptr;
    CommunityPage m_feedPage;
    PostPictures m_postPictures;  // post pictures drawn once, by post (community/communityactions.cpp)

    // ---- Messages page ----
    // What other parts of the window reach: the page, the content that holds
    // its cards (the tour points at it), the cards' layout (a chat window
    // that closes refreshes the page when it exists) and the tabs.
    QWidget *m_messagesPage = nullptr;
    QWidget *m_messagesContent = nullptr;
    QVBoxLayout *m_messagesLayout = nullptr;
    QPushButton *m_messagesNavStory = nullptr;
    QPushButton *m_messagesNavMe = nullptr;
    QPushButton *m_messagesNavCommunity = nullptr;
    QPushButton *m_messagesNavMessages = nullptr;
    // The page's own state: the search boxes and their last queries, the badge timer.
    MessagesPageState m_messagesState;

    // ---- Badge, banner and toast ----
    // The poll of conversations and groups, and the counts of its previous answers.
    QTimer *m_chatPollTimer = nullptr;  // every 7 s; null until started
    QHash<int, int> m_peerUnread;       // peer id -> unread count at the previous poll
    bool m_peerUnreadPrimed = false;    // a private answer was recorded; nothing is announced before
    QHash<int, int> m_groupUnreadSeen;  // group id -> unread count at the previous poll
    bool m_groupUnreadPrimed = false;
    // The banner (a tool window over the main window or its modal dialog) and
    // what it announces.
    QWidget *m_chatBanner = nullptr;  // a QFrame
    QLabel *m_chatBannerAvatar = nullptr;
    QLabel *m_chatBannerTitle = nullptr;
    QLabel *m_chatBannerBody = nullptr;
    QTimer *m_chatBannerTimer = nullptr;  // slides the banner out 5 s after the last announcement
    int m_bannerPeerId = 0;               // 0 for a group
    int m_bannerGroupId = 0;              // 0 for a private conversation
    bool m_bannerIsGroup = false;
    QString m_bannerName;
    // The badge's counters, never negative, and the moderation toast.
    int m_privateUnreadTotal = 0;
    int m_groupUnreadTotal = 0;
    int m_moderationUnread = 0;  // unread moderation notifications
    int m_moderationSeen = -1;   // the count of the previous unread answer; -1 before the first
    QLabel *m_notifyToast = nullptr;
    QTimer *m_notifyToastTimer = nullptr;  // fades the toast out 6 s after it was shown
    NotificationAnswerOrders m_notifyOrder;  // late answers of the polls and the badge are dropped
};
