/*
 * Creates the widget tree of the game page and hands back plain pointers to the parts the caller
 * needs. Three local helpers make the pieces that occur more than once: text browsers, header
 * buttons and side panes. A horizontal splitter holds the panes, and the middle one stacks header,
 * transcript, hint and input. Qt parents own all the widgets, so the pointers in the returned
 * struct are valid only as long as the page lives.
 */
#include "story/presentation/gamepage.h"

#include "story/presentation/dossierpanel.h"
#include "story/presentation/gameheader.h"
#include "story/presentation/loadingoverlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QTextBrowser *makeBrowser(const QString &objectName, const QString &name, const QString &styleSheet,
                          QWidget *parent)
{
    auto *browser = new QTextBrowser(parent);
    browser->setObjectName(objectName);
    browser->setAccessibleName(name);
    browser->setReadOnly(true);
    // Without this a click on a link would make the browser load the target in place of its text;
    // now it only emits anchorClicked().
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // The user cannot edit these documents, so an undo history would only take memory.
    browser->document()->setUndoRedoEnabled(false);
    // Qt applies this sheet to HTML inserted afterwards and does not restyle what is already
    // there, so it is set while the document is empty.
    browser->document()->setDefaultStyleSheet(styleSheet);
    return browser;
}

QPushButton *makeGhostButton(const QString &text, const QString &tip, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    // The header buttons share this object name, so it picks out a kind of button and not a single
    // one.
    button->setObjectName(QStringLiteral("ghostButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tip);
    return button;
}

// Returns a pane that already holds its two heading labels; the caller adds the content below them
// through layoutOut, which must not be null. minWidth has to stay within the fixed maximum of 380.
QWidget *makeSidePane(const QString &title, const QString &subtitle, int minWidth, QWidget *parent,
                      QVBoxLayout **layoutOut)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("statePanel"));
    pane->setMinimumWidth(minWidth);
    pane->setMaximumWidth(380);
    auto *layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    auto *titleLabel = new QLabel(title, pane);
    titleLabel->setObjectName(QStringLiteral("panelTitle"));
    auto *subLabel = new QLabel(subtitle, pane);
    subLabel->setObjectName(QStringLiteral("panelSub"));
    layout->addWidget(titleLabel);
    layout->addWidget(subLabel);
    *layoutOut = layout;
    return pane;
}

}  // namespace

GamePageWidgets buildGamePageWidgets(QWidget *parent, const QString &chatStyleSheet,
                                     const QString &stateStyleSheet)
{
    GamePageWidgets w;
    w.page = new QWidget(parent);
    w.page->setObjectName(QStringLiteral("gamePage"));
    auto *pageLayout = new QVBoxLayout(w.page);
    pageLayout->setContentsMargins(12, 12, 12, 12);
    pageLayout->setSpacing(0);

    w.splitter = new QSplitter(Qt::Horizontal, w.page);
    // A pane dragged smaller stops at its minimum width and does not snap shut.
    w.splitter->setChildrenCollapsible(false);
    pageLayout->addWidget(w.splitter);

    // Left: the dossiers.
    QVBoxLayout *leftLayout = nullptr;
    QWidget *left = makeSidePane(QStringLiteral("档 案"), QStringLiteral("我 · 世界 · 人物"), 230, w.splitter,
                                 &leftLayout);
    auto *scroll = new QScrollArea(left);
    // The column takes the width of the viewport, which is what lets the horizontal scroll bar
    // stay off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() takes ownership.
    w.dossierPane = new DossierPanel;
    scroll->setWidget(w.dossierPane);
    leftLayout->addWidget(scroll, 1);

    // Middle: header, transcript, hint and input.
    auto *center = new QWidget(w.splitter);
    center->setObjectName(QStringLiteral("centerPanel"));
    auto *centerLayout = new QVBoxLayout(center);
    centerLayout->setContentsMargins(0, 0, 0, 0);
    centerLayout->setSpacing(8);

    // The header row: the buttons, then the header line in the rest of the
    // row (on a line of its own where the rest is too narrow).
    w.headerBar = new GameHeaderBar(center);
    w.homeButton = makeGhostButton(QStringLiteral("← 主页"), QStringLiteral("回到开场页，换一个世界"), w.headerBar);
    w.newStoryButton =
        makeGhostButton(QStringLiteral("+ 新故事"), QStringLiteral("回到开场页，重新写一个故事"), w.headerBar);
    w.rewindButton = makeGhostButton(QStringLiteral("↺ 回溯"), QStringLiteral("回到你上一句说话之前，时间也会退回去"),
                                     w.headerBar);
    w.rewindButton->setEnabled(false);
    w.chatHeader = new GameHeaderLabel(w.headerBar);
    w.chatHeader->setObjectName(QStringLiteral("chatHeader"));
    // The order of this list is the order of the buttons from left to right.
    for (QPushButton *button : {w.homeButton, w.newStoryButton, w.rewindButton})
        w.headerBar->addButton(button);
    w.headerBar->setLabel(w.chatHeader);
    centerLayout->addWidget(w.headerBar);

    w.chatView = makeBrowser(QStringLiteral("chatView"), QStringLiteral("故事"), chatStyleSheet, center);
    // The stretch of 1 gives the transcript all spare height; header, hint and input keep to their
    // own.
    centerLayout->addWidget(w.chatView, 1);

    w.inputHint = new QLabel(center);
    w.inputHint->setObjectName(QStringLiteral("inputHint"));
    w.inputHint->setWordWrap(true);
    centerLayout->addWidget(w.inputHint);

    // The row needs no parent here, since addLayout() below hands it to centerLayout.
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    w.inputEdit = new QPlainTextEdit(center);
    w.inputEdit->setObjectName(QStringLiteral("inputEdit"));
    w.inputEdit->setAccessibleName(QStringLiteral("说点什么"));
    w.inputEdit->setFixedHeight(76);
    w.inputEdit->setPlaceholderText(
        QStringLiteral("说点什么……动作或心理写在（）里，用 / 分开，例如：我回来了（挂外套/她还在）"));
    // Tab moves on to the next widget and types no tab character, so the keyboard can leave the
    // input.
    w.inputEdit->setTabChangesFocus(true);
    w.sendButton = new QPushButton(QStringLiteral("说"), center);
    w.sendButton->setObjectName(QStringLiteral("sendButton"));
    w.sendButton->setCursor(Qt::PointingHandCursor);
    w.sendButton->setMinimumWidth(92);
    inputRow->addWidget(w.inputEdit, 1);
    // The button keeps its own height and lines up with the lower edge of the taller input.
    inputRow->addWidget(w.sendButton, 0, Qt::AlignBottom);
    centerLayout->addLayout(inputRow);

    // Right: the state panel.
    QVBoxLayout *rightLayout = nullptr;
    QWidget *right = makeSidePane(QStringLiteral("此 刻"), QStringLiteral("场景 · 目标 · 关系"), 280, w.splitter,
                                  &rightLayout);
    w.stateView = makeBrowser(QStringLiteral("stateView"), QStringLiteral("故事状态"), stateStyleSheet, right);
    rightLayout->addWidget(w.stateView, 1);

    // addWidget() moves a pane to the end even if the splitter already holds it, so these calls
    // fix the order from left to right, and the stretch indexes below rely on it.
    w.splitter->addWidget(left);
    w.splitter->addWidget(center);
    w.splitter->addWidget(right);
    w.splitter->setStretchFactor(0, 0);
    // Only the middle pane stretches, so a wider window goes to the transcript first.
    w.splitter->setStretchFactor(1, 1);
    w.splitter->setStretchFactor(2, 0);
    // These act as proportions when the splitter is not exactly as wide as their sum.
    w.splitter->setSizes({300, 660, 300});

    // The overlay is in no layout; it follows the page's size through its own event filter.
    w.loadOverlay = new LoadingOverlay(w.page);
    return w;
}
