// The start page: the story card (cover, title, backdrop, presets, story
// length), the set-up card (gender, age, who, world, goal), the player's
// name, the continue-last and start buttons, its top bar and navigation bar,
// and the small change handlers that keep the cover and the draft current.
#include "app/mainwindow.h"

#include "app/navbar.h"
#include "story/setup/modeltitle.h"
#include "story/setup/playername.h"
#include "story/setup/setupbuttons.h"
#include "story/setup/setupdraft.h"
#include "story/setup/storypresets.h"
#include "tutorial/tutorialoverlay.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Plain text keeps what a player typed as it is: a title "<b>x</b>" shows its tags, where the
// label's default format would take it for markup and print a bold x.
QLabel *newLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Object names are shared by buttons of one look, so a style rule for "presetButton" reaches them
// all. A button stays a plain push button unless the caller asks for a checkable one.
QPushButton *newButton(const QString &text, const QString &objectName, QWidget *parent, bool checkable = false)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setCheckable(checkable);
    return button;
}

// A horizontal row of the form: a "setupRow" widget with a layout without margins.
QHBoxLayout *newRow(QWidget *parent, QBoxLayout *into, int spacing)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("setupRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Widgets added to the returned layout become children of the row widget, so callers may
    // create them with the card as parent.
    into->addWidget(row);
    return layout;
}

QPlainTextEdit *newSetupEdit(const QString &name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    // The visible caption is a separate label with no link to the edit, so the edit carries the
    // name itself for screen readers.
    edit->setAccessibleName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(62);
    return edit;
}

void restartDraftTimer(MainWindow *window)
{
    // start() on a running timer begins its interval again, so a run of keystrokes keeps pushing
    // the timeout back instead of causing one save per key.
    if (window->m_draftTimer)
        window->m_draftTimer->start();
}

// The player edited who, world, goal or age: the form no longer shows a
// preset or a built-in seed.
void onSetupEdited(MainWindow *window)
{
    // restoreDraft(), loadPreset() and randomizeSetup() set the flag while they write the fields.
    // They choose preset and seed themselves and refresh the preview once at the end.
    if (window->m_fillingForm)
        return;
    // Typing into the glass preset makes it custom and redraws the preset buttons. After a random
    // story the preset is custom already, so an edit there just takes the seed index, say 4, back
    // to -1.
    if (window->m_preset == QLatin1String(kPresetGlass) || window->m_preset == QLatin1String(kPresetBlank)) {
        window->m_preset = QString::fromLatin1(kPresetCustom);
        checkPresetButtons(*window, window->m_preset);
    }
    window->m_seedIndex = -1;
    window->updateStoryPreview();
    restartDraftTimer(window);
}

}  // namespace

// Builds the page in a fixed order: widgets first, then their starting values, then most of the
// connections, so that filling the fields does not count as an edit. m_ui->stack must exist by
// now, since the page goes into it at the end. The edits that restoreDraft() and loadPreset() need
// are created here, so those two do nothing before this has run.
void MainWindow::buildStartPage()
{
    // Created without a parent; the stack takes ownership when the page is added to it.
    m_startPage = new QWidget;
    m_startPage->setObjectName(QStringLiteral("startPage"));
    auto *pageLayout = new QVBoxLayout(m_startPage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    // Top bar.
    auto *topBar = new QWidget(m_startPage);
    topBar->setObjectName(QStringLiteral("pageTopBar"));
    topBar->setFixedHeight(42);
    auto *topLayout = new QHBoxLayout(topBar);
    topLayout->setContentsMargins(24, 10, 24, 0);
    topLayout->addStretch(1);
    m_startThemeButton = newButton(QStringLiteral("主题"), QStringLiteral("ghostButton"), topBar);
    m_startTutorialButton = newButton(QStringLiteral("教程"), QStringLiteral("ghostButton"), topBar);
    topLayout->addWidget(m_startThemeButton);
    topLayout->addWidget(m_startTutorialButton);
    pageLayout->addWidget(topBar);

    // The scrolling content.
    m_startScroll = new QScrollArea(m_startPage);
    // The content follows the width of the viewport, so long labels wrap. This matters because the
    // horizontal scroll bar is switched off and could not reach text that runs past the edge.
    m_startScroll->setWidgetResizable(true);
    m_startScroll->setFrameShape(QFrame::NoFrame);
    m_startScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("startContent"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 8, 24, 30);
    contentLayout->setSpacing(12);
    // Together with the stretch at the end of this layout, it keeps the content vertically centred
    // in a window taller than the form.
    contentLayout->addStretch(1);

    QLabel *appTitle = newLabel(QStringLiteral("栎 湾 扮 演 者"), QStringLiteral("appTitle"), content);
    appTitle->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(appTitle);
    QLabel *appSub = newLabel(QStringLiteral("一个由你的选择长出来的小说世界"), QStringLiteral("appSub"), content);
    appSub->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(appSub);
    contentLayout->addSpacing(16);

    // The story card.
    auto *storyCard = new QWidget(content);
    storyCard->setObjectName(QStringLiteral("storyCard"));
    auto *storyLayout = new QVBoxLayout(storyCard);
    storyLayout->setContentsMargins(18, 14, 18, 14);
    storyLayout->setSpacing(8);
    storyLayout->addWidget(newLabel(QStringLiteral("故事背景"), QStringLiteral("cardCap"), storyCard));

    m_storyCover = new QWidget(storyCard);
    m_storyCover->setObjectName(QStringLiteral("storyCover"));
    m_storyCover->setMinimumHeight(118);
    // Has a plain QWidget paint its background from a style sheet, the kind of rule
    // coverStyleSheet() writes for this object name.
    m_storyCover->setAttribute(Qt::WA_StyledBackground, true);
    auto *coverLayout = new QVBoxLayout(m_storyCover);
    coverLayout->setContentsMargins(24, 18, 24, 18);
    coverLayout->setSpacing(4);
    m_coverEyebrow = newLabel(QStringLiteral("栎 湾 · 故 事 背 景"), QStringLiteral("coverEyebrow"), m_storyCover);
    m_coverTitle = newLabel(QString(), QStringLiteral("coverTitle"), m_storyCover);
    m_coverTitle->setWordWrap(true);
    m_coverTags = newLabel(QString(), QStringLiteral("coverTags"), m_storyCover);
    coverLayout->addWidget(m_coverEyebrow);
    coverLayout->addSpacing(2);
    coverLayout->addWidget(m_coverTitle);
    coverLayout->addWidget(m_coverTags);
    coverLayout->addStretch(1);
    storyLayout->addWidget(m_storyCover);

    QHBoxLayout *titleRow = newRow(storyCard, storyLayout, 8);
    titleRow->addWidget(newLabel(QStringLiteral("小说名字"), QStringLiteral("fieldCap"), storyCard));
    m_titleInput = new QLineEdit(storyCard);
    m_titleInput->setObjectName(QStringLiteral("storyTitleInput"));
    m_titleInput->setAccessibleName(QStringLiteral("小说名字"));
    m_titleInput->setPlaceholderText(QStringLiteral("自己写书名，或点「AI 起名」按设定取一个"));
    // The limit holds for setText() too, so a title from the model or one derived from the set-up
    // is also cut to 30 characters.
    m_titleInput->setMaxLength(30);
    m_titleInput->setClearButtonEnabled(true);
    titleRow->addWidget(m_titleInput, 1);
    // requestAiTitle() disables this button and changes its text while an answer is awaited;
    // settleTitleRequest() gives both back.
    m_aiTitleButton = newButton(QStringLiteral("AI 起名"), QStringLiteral("ghostButton"), storyCard);
    titleRow->addWidget(m_aiTitleButton);

    // The same label later tells how a title request is going: waiting, done, empty answer or
    // failed.
    m_titleHint = newLabel(TitleTexts::hintIdle(), QStringLiteral("titleHint"), storyCard);
    m_titleHint->setWordWrap(true);
    storyLayout->addWidget(m_titleHint);

    m_backdropLabel = newLabel(QString(), QStringLiteral("storyBackdrop"), storyCard);
    m_backdropLabel->setWordWrap(true);
    // Lets the player select and copy the backdrop text, which a label does not allow by default.
    m_backdropLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    storyLayout->addWidget(m_backdropLabel);
    storyLayout->addSpacing(2);

    QHBoxLayout *presetRow = newRow(storyCard, storyLayout, 8);
    presetRow->addWidget(newLabel(QStringLiteral("预设"), QStringLiteral("fieldCap"), storyCard));
    // The two presets are in no button group. A click toggles the button by itself, then
    // loadPreset() calls checkPresetButtons() with the preset now in force, and onSetupEdited()
    // does so when an edit makes the form custom.
    m_glassPresetButton = newButton(QStringLiteral("玻璃 · 两个人的出租屋"), QStringLiteral("presetButton"), storyCard, true);
    m_blankPresetButton = newButton(QStringLiteral("空白世界 · 自己写"), QStringLiteral("presetButton"), storyCard, true);
    m_shuffleButton = newButton(QStringLiteral("换一个故事"), QStringLiteral("subtleButton"), storyCard);
    // The presets share the free width equally, while the shuffle button keeps its natural size.
    presetRow->addWidget(m_glassPresetButton, 1);
    presetRow->addWidget(m_blankPresetButton, 1);
    presetRow->addWidget(m_shuffleButton);

    QHBoxLayout *lengthRow = newRow(storyCard, storyLayout, 8);
    lengthRow->addWidget(newLabel(QStringLiteral("篇幅"), QStringLiteral("fieldCap"), storyCard));
    // Takes the member by reference to the pointer, so one call creates the button, stores it in
    // the window and connects it.
    const auto lengthButton = [this, storyCard, lengthRow](QPushButton *&member, const QString &text,
                                                            const char *key) {
        member = newButton(text, QStringLiteral("presetButton"), storyCard, true);
        lengthRow->addWidget(member, 1);
        // Copied into a QString that the click handler captures by value, because the handler
        // outlives this call.
        const QString length = QString::fromLatin1(key);
        connect(member, &QPushButton::clicked, this, [this, length] { setStoryLength(length); });
    };
    lengthButton(m_shortButton, QStringLiteral("短篇 · 2~3 幕"), kLengthShort);
    lengthButton(m_mediumButton, QStringLiteral("中篇 · 3~5 幕"), kLengthMedium);
    lengthButton(m_longButton, QStringLiteral("长篇 · 5 幕以上"), kLengthLong);
    contentLayout->addWidget(storyCard);

    // The stored length checks its button now; nothing else is saved.
    setStoryLength(readStoryLength());

    // The set-up card.
    auto *setupCard = new QWidget(content);
    // Same object name as the first card, so one style rule covers both.
    setupCard->setObjectName(QStringLiteral("storyCard"));
    auto *setupLayout = new QVBoxLayout(setupCard);
    setupLayout->setContentsMargins(18, 14, 18, 14);
    setupLayout->setSpacing(6);
    setupLayout->addWidget(newLabel(QStringLiteral("你的设定"), QStringLiteral("cardCap"), setupCard));

    QHBoxLayout *genderRow = newRow(setupCard, setupLayout, 8);
    QLabel *genderCap = newLabel(QStringLiteral("性别"), QStringLiteral("fieldCap"), setupCard);
    // The same fixed width as the age caption, so that the controls of both rows begin at the same
    // place.
    genderCap->setFixedWidth(48);
    genderRow->addWidget(genderCap);
    m_maleButton = newButton(QStringLiteral("男"), QStringLiteral("presetButton"), setupCard, true);
    m_femaleButton = newButton(QStringLiteral("女"), QStringLiteral("presetButton"), setupCard, true);
    genderRow->addWidget(m_maleButton, 1);
    genderRow->addWidget(m_femaleButton, 1);
    m_genderGroup = new QButtonGroup(this);
    // Checking one button unchecks the other, and a click on the checked one leaves it checked, so
    // a gender stays selected.
    m_genderGroup->setExclusive(true);
    m_genderGroup->addButton(m_maleButton);
    m_genderGroup->addButton(m_femaleButton);
    // Sets the button alone. m_gender is written by the group's click handler further down and by
    // restoreDraft().
    m_maleButton->setChecked(true);

    QHBoxLayout *ageRow = newRow(setupCard, setupLayout, 8);
    QLabel *ageCap = newLabel(QStringLiteral("年龄"), QStringLiteral("fieldCap"), setupCard);
    ageCap->setFixedWidth(48);
    ageRow->addWidget(ageCap);
    // The age may stay empty; randomizeSetup() draws one just when the field is blank and keeps an
    // age that is already there.
    m_ageInput = new QLineEdit(setupCard);
    m_ageInput->setObjectName(QStringLiteral("nameInput"));
    m_ageInput->setAccessibleName(QStringLiteral("年龄"));
    m_ageInput->setPlaceholderText(QStringLiteral("可不填，随机时补"));
    m_ageInput->setMaxLength(3);
    m_ageInput->setFixedWidth(180);
    ageRow->addWidget(m_ageInput);
    ageRow->addStretch(1);

    setupLayout->addWidget(newLabel(QStringLiteral("你是谁"), QStringLiteral("fieldCap"), setupCard));
    m_personaEdit = newSetupEdit(QStringLiteral("你是谁"),
                                 QStringLiteral("职业、年纪、欠了谁的钱、身上有什么旧伤……写具体的，故事才像真的。"), setupCard);
    setupLayout->addWidget(m_personaEdit);
    setupLayout->addWidget(newLabel(QStringLiteral("世界"), QStringLiteral("fieldCap"), setupCard));
    m_worldEdit = newSetupEdit(QStringLiteral("世界"),
                               QStringLiteral("一座什么样的城、什么年代、天气、规矩、哪里不对劲。"), setupCard);
    setupLayout->addWidget(m_worldEdit);
    setupLayout->addWidget(newLabel(QStringLiteral("你放不下的事"), QStringLiteral("fieldCap"), setupCard));
    m_goalEdit = newSetupEdit(QStringLiteral("你放不下的事"),
                              QStringLiteral("现在最想做成、最怕搞砸的一件具体的事。"), setupCard);
    setupLayout->addWidget(m_goalEdit);
    contentLayout->addWidget(setupCard);

    QHBoxLayout *nameRow = newRow(content, contentLayout, 10);
    nameRow->addWidget(newLabel(QStringLiteral("你的名字"), QStringLiteral("fieldCap"), content));
    m_nameInput = new QLineEdit(content);
    m_nameInput->setObjectName(QStringLiteral("nameInput"));
    m_nameInput->setAccessibleName(QStringLiteral("你的名字"));
    m_nameInput->setMaxLength(kPlayerNameMaxLength);
    nameRow->addWidget(m_nameInput, 1);

    m_continueButton = newButton(QString(), QStringLiteral("ghostButton"), content);
    // Hidden and without text until refreshSessionList() finds a saved story and puts its title on
    // the button.
    m_continueButton->hide();
    contentLayout->addWidget(m_continueButton);
    contentLayout->addSpacing(4);
    m_startButton = newButton(QStringLiteral("开 始"), QStringLiteral("startButton"), content);
    m_startButton->setMinimumHeight(48);
    contentLayout->addWidget(m_startButton);

    QLabel *rules = newLabel(QStringLiteral("故事会自动向前走，也会在该结束的时候结束。\n"
                                            "台词直接写；动作和心理写在（）里，用 / 分开：动作/心理。\n"
                                            "例：我回来了（把外套挂在门后/她果然还在）。"),
                             QStringLiteral("ruleText"), content);
    rules->setWordWrap(true);
    rules->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(rules);
    contentLayout->addStretch(1);

    // The scroll area owns the content from here on. The content's layout has to be in place
    // before this call, or the content would not be shown properly.
    m_startScroll->setWidget(content);
    pageLayout->addWidget(m_startScroll, 1);

    // Navigation bar.
    NavBar nav = buildNavBar(m_startPage);
    m_startNavStory = nav.story;
    m_startNavMe = nav.me;
    m_startNavCommunity = nav.community;
    m_startNavMessages = nav.messages;
    // This page belongs to the story tab, so that tab starts out checked.
    m_startNavStory->setChecked(true);
    pageLayout->addWidget(nav.bar);

    // The first name: the signed-in nickname when it cleans to something,
    // otherwise a drawn one. Set before the handlers are connected.
    {
        const QSettings settings;
        // The name written here is a fallback that a draft can replace: restoreDraft() overwrites
        // it when the stored name is not blank. Since it is set by setText(), it does not count as
        // typed by the player.
        QString name = sanitizeName(settings.value(QStringLiteral("community/nickname")).toString());
        if (name.isEmpty())
            name = randomName();
        m_nameInput->setText(name);
    }

    connect(m_startThemeButton, &QPushButton::clicked, this, &MainWindow::openThemeDialog);
    connect(m_startTutorialButton, &QPushButton::clicked, this, &MainWindow::showStartTutorial);
    connect(m_aiTitleButton, &QPushButton::clicked, this, &MainWindow::requestAiTitle);
    connect(m_glassPresetButton, &QPushButton::clicked, this, [this] { loadPreset(QString::fromLatin1(kPresetGlass)); });
    connect(m_blankPresetButton, &QPushButton::clicked, this, [this] { loadPreset(QString::fromLatin1(kPresetBlank)); });
    connect(m_shuffleButton, &QPushButton::clicked, this, &MainWindow::randomizeSetup);
    // buttonClicked comes from clicks and not from setChecked(), so checking a button in code
    // saves nothing. A click is one finished change, so the draft is written at once and not
    // through the timer.
    connect(m_genderGroup, &QButtonGroup::buttonClicked, this, [this](QAbstractButton *button) {
        m_gender = button == m_femaleButton ? QStringLiteral("女") : QStringLiteral("男");
        saveDraft();
    });
    connect(m_continueButton, &QPushButton::clicked, this, [this] {
        // Read again at the click, since stories may have been added or deleted after the button
        // got its text. Taking the first entry matches refreshSessionList(), which names the first
        // story of the same list.
        const QList<SessionInfo> sessions = m_db.listSessions();
        if (!sessions.isEmpty())
            openSession(sessions.first().id);
    });
    connect(m_startButton, &QPushButton::clicked, this, &MainWindow::onStartClicked);
    // Enter in the name field does the same as the start button.
    connect(m_nameInput, &QLineEdit::returnPressed, this, &MainWindow::onStartClicked);
    // textChanged also fires for setPlainText() and clear(), which is why onSetupEdited() has to
    // test m_fillingForm.
    for (QPlainTextEdit *edit : {m_personaEdit, m_worldEdit, m_goalEdit})
        connect(edit, &QPlainTextEdit::textChanged, this, [this] { onSetupEdited(this); });
    connect(m_ageInput, &QLineEdit::textChanged, this, [this] { onSetupEdited(this); });
    // A new name leaves preset and seed index alone, unlike an edit of the texts or the age: the
    // glass preset under another name is still the glass preset.
    connect(m_nameInput, &QLineEdit::textChanged, this, [this] {
        if (m_fillingForm)
            return;
        updateStoryPreview();
        restartDraftTimer(this);
    });
    // textEdited fires for the player's typing and not for setText(), so a drawn name leaves the
    // flag as it is. randomizeSetup() relies on this: it keeps a typed name that is not blank and
    // replaces a drawn one.
    connect(m_nameInput, &QLineEdit::textEdited, this, [this] { m_nameTouched = true; });
    // Also for titles written by the program: the cover follows and the
    // draft is saved a little later.
    connect(m_titleInput, &QLineEdit::textChanged, this, [this] {
        updateStoryPreview();
        restartDraftTimer(this);
    });
    // A click on the tab of the page that already shows must not leave it unchecked.
    connect(m_startNavStory, &QPushButton::clicked, this, &MainWindow::syncNavCheckedToPage);
    connect(m_startNavMe, &QPushButton::clicked, this, &MainWindow::openMePage);
    connect(m_startNavCommunity, &QPushButton::clicked, this, &MainWindow::openCommunityPage);
    connect(m_startNavMessages, &QPushButton::clicked, this, &MainWindow::openMessagesPage);

    // The stack becomes the owner of the page. Making it current explicitly matters when the stack
    // already holds another page, since adding a page does not switch to it.
    m_ui->stack->addWidget(m_startPage);
    m_ui->stack->setCurrentWidget(m_startPage);

    m_startTutorial = new TutorialOverlay(m_startPage);
    // A child of the stack and not of the start page, so that switching to another page does not
    // hide it along with this one.
    m_tourOverlay = new TutorialOverlay(m_ui->stack);
    // Wherever the page stands when the tutorial ends, it goes back to the top. The tour overlay
    // gets no such handler here.
    connect(m_startTutorial, &TutorialOverlay::finished, this, [this] {
        if (m_startScroll)
            m_startScroll->verticalScrollBar()->setValue(0);
    });
}
