#pragma once

#include <QString>

class DossierPanel;
class GameHeaderBar;
class GameHeaderLabel;
class LoadingOverlay;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTextBrowser;
class QWidget;

// The widgets of the game page, for the window to keep and connect.
struct GamePageWidgets
{
    QWidget *page = nullptr;            // "gamePage"
    QSplitter *splitter = nullptr;
    DossierPanel *dossierPane = nullptr;  // the left pane's scrolling column
    QPushButton *homeButton = nullptr;
    QPushButton *newStoryButton = nullptr;
    QPushButton *rewindButton = nullptr;  // disabled at first
    GameHeaderBar *headerBar = nullptr;   // the buttons and the header label
    GameHeaderLabel *chatHeader = nullptr;  // empty until the header is set
    QTextBrowser *chatView = nullptr;     // the transcript
    QLabel *inputHint = nullptr;
    QPlainTextEdit *inputEdit = nullptr;
    QPushButton *sendButton = nullptr;
    QTextBrowser *stateView = nullptr;    // the "此 刻" panel
    LoadingOverlay *loadOverlay = nullptr;  // hidden; covers the page while shown
};

// Builds the three-pane game page (dossiers, transcript with header and input,
// state panel) with the loading overlay over it. The two browsers get the given
// default style sheets. Nothing is connected: the caller wires the buttons, the
// input's event filter and the page into its stack.
GamePageWidgets buildGamePageWidgets(QWidget *parent, const QString &chatStyleSheet,
                                     const QString &stateStyleSheet);
