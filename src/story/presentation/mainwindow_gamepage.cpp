// The game page: the dossiers on the left, the transcript with its header and
// input in the middle, the state panel on the right and the loading overlay
// over all of it; and the header line above the transcript.
#include "app/mainwindow.h"

#include "story/presentation/dossierpanel.h"
#include "story/presentation/gameheader.h"
#include "story/presentation/gamepage.h"
#include "story/presentation/loadingoverlay.h"
#include "theme/themestyle.h"
#include "tutorial/tutorialoverlay.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTextDocument>

void MainWindow::buildGamePage()
{
    const GamePageWidgets w =
        buildGamePageWidgets(this, chatStyleForTheme(m_theme), stateStyleForTheme(m_theme));
    m_gamePage = w.page;
    m_dossierPane = w.dossierPane;
    m_homeButton = w.homeButton;
    m_newStoryButton = w.newStoryButton;
    m_rewindButton = w.rewindButton;
    m_chatHeader = w.chatHeader;
    m_chatView = w.chatView;
    m_inputHint = w.inputHint;
    m_inputEdit = w.inputEdit;
    m_sendButton = w.sendButton;
    m_stateView = w.stateView;
    m_loadOverlay = w.loadOverlay;
    m_loadTitle = w.loadOverlay->titleLabel();
    m_loadSub = w.loadOverlay->subLabel();
    m_loadProgress = w.loadOverlay->progressBar();

    // The hint is written from the turn state; it never holds markup.
    m_inputHint->setTextFormat(Qt::PlainText);

    connect(m_homeButton, &QPushButton::clicked, this, &MainWindow::onHomeClicked);
    connect(m_newStoryButton, &QPushButton::clicked, this, &MainWindow::onNewChatClicked);
    connect(m_rewindButton, &QPushButton::clicked, this, &MainWindow::rewriteLastTurn);
    connect(m_sendButton, &QPushButton::clicked, this, &MainWindow::onSendClicked);
    m_inputEdit->installEventFilter(this);

    setUpTranscript();

    m_dossierPane->setPortraits(&m_portraitBook);
    connect(m_dossierPane, &DossierPanel::portraitsChanged, this, &MainWindow::scheduleChatRebuild);

    m_ui->stack->addWidget(m_gamePage);
    m_gamePage->installEventFilter(this);
    m_gameTutorial = new TutorialOverlay(m_gamePage);

    updateSendState();
    renderStatePanel();
}

void MainWindow::updateHeader()
{
    if (!m_chatHeader)
        return;
    GameHeaderValues values;
    values.title = storyTitle();
    values.preset = m_preset;
    values.playerName = m_playerName;
    values.day = m_day;
    values.period = periodText();
    values.clock = clockText();
    values.finished = m_storyFinished;
    values.dead = m_storyDead;
    if (auto *header = qobject_cast<GameHeaderLabel *>(m_chatHeader))
        header->setHeader(gameHeaderParts(values));
    else
        m_chatHeader->setText(gameHeaderText(values));
}
