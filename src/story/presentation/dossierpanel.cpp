/*
 * Builds the dossier column from the story state and uncovers it step by step. render() clears the
 * old column, then adds the player's card, the world terms and the character cards; each builder
 * puts its widgets into m_layout and also notes in m_revealList what is to appear gradually.
 * startReveal() hides those widgets and moves them into m_revealQueue, from which a timer shows
 * one per tick. The card builders also choose portraits and report through a shared flag whether
 * the transcript's pictures changed, which render() signals once at its end.
 */
#include "story/presentation/dossierpanel.h"

#include "app/modal.h"
#include "story/presentation/portraitloading.h"
#include "story/presentation/statereading.h"
#include "story/presentation/storyportraits.h"
#include "story/presentation/transcriptcards.h"
#include "ui/avatars.h"
#include "ui/textescape.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kAvatarSize = 48;
constexpr int kFoldLength = 80;
constexpr int kRevealIntervalMs = 26;

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // QLabel otherwise guesses the format and would render text that looks like HTML, while names
    // and state texts must appear literally.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setObjectName(objectName);
    return label;
}

// The first 80 code units of a long text, never ending inside a surrogate pair.
QString foldedText(const QString &text)
{
    // The text must have at least 80 code units, or at() reads past its end; addTextBlock() calls
    // this only for longer ones. If unit 80 is the first half of a surrogate pair, the cut moves
    // to 79 and the whole character is left out.
    int cut = kFoldLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("…");
}

bool sameIgnoringCase(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString worldToggleText(bool expanded)
{
    return expanded ? QStringLiteral("世 界 ▾") : QStringLiteral("世 界 ▸");
}

}  // namespace

// Handles to the parts of a card being built. It owns nothing: the widgets belong to their Qt
// parents, so the struct can be copied and dropped freely. blockWidgets gathers the text blocks'
// widgets for the reveal list.
struct DossierPanel::Card
{
    QWidget *widget = nullptr;
    QVBoxLayout *layout = nullptr;
    QVBoxLayout *info = nullptr;
    QLabel *avatar = nullptr;
    QList<QWidget *> blockWidgets;
};

DossierPanel::DossierPanel(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
}

int DossierPanel::pendingReveals() const
{
    // Entries whose widget has been destroyed have become null and are not counted.
    int count = 0;
    for (const QPointer<QWidget> &widget : m_revealQueue) {
        if (widget)
            ++count;
    }
    return count;
}

void DossierPanel::clearColumn()
{
    // takeAt() hands over the item but not its widget, so both are disposed of here. Deletion
    // waits for the event loop, and hiding keeps the old widget from showing beside the new column
    // until then. The stretch at the end is an item without a widget.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

// Creates the frame common to player and character cards: an avatar at the left, an info column
// beside it, and room below for text blocks. The card is not yet in the panel's layout; the caller
// fills it and adds it.
DossierPanel::Card DossierPanel::makeCard(const QString &name)
{
    Card card;
    card.widget = new QWidget(this);
    card.widget->setObjectName(QStringLiteral("communityCard"));
    card.layout = new QVBoxLayout(card.widget);
    card.layout->setContentsMargins(8, 8, 8, 8);
    card.layout->setSpacing(3);

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    card.avatar = new QLabel(card.widget);
    card.avatar->setObjectName(QStringLiteral("commAvatar"));
    card.avatar->setFixedSize(kAvatarSize, kAvatarSize);
    card.avatar->setAlignment(Qt::AlignCenter);
    card.avatar->setTextFormat(Qt::PlainText);
    card.avatar->setText(avatarInitials(name));
    head->addWidget(card.avatar, 0, Qt::AlignTop);
    card.info = new QVBoxLayout;
    card.info->setSpacing(1);
    head->addLayout(card.info, 1);
    card.layout->addLayout(head);
    return card;
}

// Adds a caption and a text to the card, or nothing at all when the text is blank, so callers can
// pass state fields unchecked. Up to 80 code units are shown whole; a text of 81 is cut to 80 plus
// an ellipsis and gets a button that switches between both forms.
void DossierPanel::addTextBlock(Card &card, const QString &title, const QString &text)
{
    const QString whole = text.trimmed();
    if (whole.isEmpty())
        return;

    QLabel *caption = plainLabel(title, QStringLiteral("dossierCap"), card.widget);
    card.layout->addWidget(caption);
    card.blockWidgets.append(caption);

    QLabel *body = plainLabel(QString(), QStringLiteral("dossierText"), card.widget);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    card.layout->addWidget(body);
    card.blockWidgets.append(body);

    if (whole.size() <= kFoldLength) {
        body->setText(whole);
        return;
    }
    const QString folded = foldedText(whole);
    body->setText(folded);
    auto *fold = new QPushButton(QStringLiteral("展开全文"), card.widget);
    fold->setObjectName(QStringLiteral("foldButton"));
    fold->setCursor(Qt::PointingHandCursor);
    card.layout->addWidget(fold);
    card.blockWidgets.append(fold);

    // The fold state lives as long as the block's widgets.
    auto open = std::make_shared<bool>(false);
    QPointer<QLabel> guardedBody(body);
    // The button is the connection's context, so the handler goes away with it. Both texts are
    // captured by value and outlive the inputs of the render; the body is a separate widget that
    // may be destroyed first, hence the guarded pointer.
    connect(fold, &QPushButton::clicked, fold, [open, guardedBody, fold, whole, folded] {
        *open = !*open;
        if (guardedBody)
            guardedBody->setText(*open ? whole : folded);
        fold->setText(*open ? QStringLiteral("收起") : QStringLiteral("展开全文"));
    });
}

// Sets portraitChanged to true when a picture was newly recorded, but never back to false, because
// render() passes the same flag on to the character cards.
QWidget *DossierPanel::buildPlayerCard(const DossierInputs &inputs, bool &portraitChanged)
{
    const QJsonObject player = inputs.state.value(QStringLiteral("player")).toObject();
    const QString displayName = playerNameOrYou(inputs.playerName);

    Card card = makeCard(displayName);
    drawInitialAvatar(card.avatar, kAvatarSize, inputs.themeId);
    card.info->addWidget(plainLabel(displayName, QStringLiteral("playerName"), card.widget));
    card.info->addWidget(plainLabel(QStringLiteral("我"), QStringLiteral("savesHint"), card.widget));

    const QString persona = inputs.persona.trimmed();
    const QString personality = stateText(player, QStringLiteral("personality"));
    const QString appearance = stateText(player, QStringLiteral("appearance"));
    addTextBlock(card, QStringLiteral("身份"), persona);
    // A personality that merely repeats the persona, such as "Quiet" after "quiet", would show the
    // same text twice.
    if (!sameIgnoringCase(personality, persona))
        addTextBlock(card, QStringLiteral("性格"), personality);
    addTextBlock(card, QStringLiteral("外貌"), appearance);
    addTextBlock(card, QStringLiteral("眼下"), stateText(player, QStringLiteral("status")));

    if (m_portraits) {
        // A portrait fixed for this name takes precedence over a story portrait. If its picture
        // can't be loaded, the initials stay and nothing is recorded; it doesn't count in
        // m_portraitLoads either.
        const auto fixed = m_portraits->fixedPortraits().constFind(displayName);
        if (fixed != m_portraits->fixedPortraits().constEnd()) {
            const QPixmap picture = portraitPicture(fixed.value(), kAvatarSize, card.avatar->devicePixelRatioF());
            if (!picture.isNull()) {
                setAvatarPixmap(card.avatar, picture, kAvatarSize);
                if (m_portraits->recordSpeakerPortrait(kPlayerPortraitKey, fixed.value()))
                    portraitChanged = true;
            }
        } else {
            // The look that guides the choice of picture falls back to the persona when the state
            // describes no appearance.
            const QString look = appearance.isEmpty() ? persona : appearance;
            QString gender = stateText(player, QStringLiteral("gender"));
            if (gender.isEmpty())
                gender = inputs.gender;
            const QString age = stateText(player, QStringLiteral("age"));
            const QString source = m_portraits->storyPortraitUrl(kPlayerPortraitKey, displayName, gender, age, look,
                                                                 QString::number(inputs.sessionId));
            ++m_portraitLoads;
            // The key joins name, gender and look, as in "Mira|female|tall", so a change in one of
            // them gives a different key. Age influences the source but is not part of the key.
            if (showStoryPortrait(*m_portraits, displayName + QLatin1Char('|') + gender + QLatin1Char('|') + look,
                                  source, card.avatar, kAvatarSize, true))
                portraitChanged = true;
        }
    }

    m_layout->addWidget(card.widget);
    // The blocks go in before their card, so their ticks pass while the card is still hidden, and
    // it then appears with its text complete. Two short blocks make four widgets; with the card
    // that is 5 ticks, about 130 ms.
    m_revealList.append(card.blockWidgets);
    m_revealList.append(card.widget);
    return card.widget;
}

// Expects a dossier with a name, which render() checks beforehand: the name gives the initials,
// the heading and the portrait lookup.
QWidget *DossierPanel::buildCharacterCard(const QJsonObject &dossier, const QString &themeId, bool &portraitChanged)
{
    const QString name = stateText(dossier, QStringLiteral("name"));
    const QString role = stateText(dossier, QStringLiteral("role"));
    const QString gender = stateText(dossier, QStringLiteral("gender"));
    const QString age = stateText(dossier, QStringLiteral("age"));
    const QString appearance = stateText(dossier, QStringLiteral("appearance"));
    const QString personality = stateText(dossier, QStringLiteral("personality"));
    const QString profile = stateText(dossier, QStringLiteral("profile"));

    Card card = makeCard(name);
    drawInitialAvatar(card.avatar, kAvatarSize, themeId);

    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addWidget(plainLabel(name, QStringLiteral("commAuthor"), card.widget), 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    card.info->addLayout(nameRow);

    QStringList facts;
    // Unknown facts are left out along with their separator: without an age the line reads "female
    // · guard".
    for (const QString &fact : {gender, age, role}) {
        if (!fact.isEmpty())
            facts.append(fact);
    }
    if (!facts.isEmpty()) {
        QLabel *line = plainLabel(facts.join(QStringLiteral(" · ")), QStringLiteral("savesHint"), card.widget);
        line->setWordWrap(true);
        card.info->addWidget(line);
    }
    const QJsonValue affinity = dossier.value(QStringLiteral("affinity"));
    // Only a whole, non-negative number yields a line. A string such as "62" or a fraction such as
    // 62.5 becomes -1 and is hidden, while 0 is a real value and is shown.
    const int affinityValue = affinity.isDouble() ? affinity.toInt(-1) : -1;
    if (affinityValue >= 0) {
        card.info->addWidget(
            plainLabel(QStringLiteral("好感 %1 / 100").arg(affinityValue), QStringLiteral("dossierText"), card.widget));
    }

    addTextBlock(card, QStringLiteral("态度"), stateText(dossier, QStringLiteral("relation")));
    // Repeated texts appear once: the appearance wins over an equal personality, and the profile
    // further down is shown only if it equals neither.
    if (!sameIgnoringCase(personality, appearance))
        addTextBlock(card, QStringLiteral("性格"), personality);
    addTextBlock(card, QStringLiteral("外貌"), appearance);
    addTextBlock(card, QStringLiteral("背景"), stateText(dossier, QStringLiteral("background")));
    addTextBlock(card, QStringLiteral("我的想法"), stateText(dossier, QStringLiteral("impression")));
    if (!sameIgnoringCase(profile, appearance) && !sameIgnoringCase(profile, personality))
        addTextBlock(card, QStringLiteral("已知"), profile);

    if (m_portraits) {
        const auto fixed = m_portraits->fixedPortraits().constFind(name);
        if (fixed != m_portraits->fixedPortraits().constEnd()) {
            const QPixmap picture = portraitPicture(fixed.value(), kAvatarSize, card.avatar->devicePixelRatioF());
            if (!picture.isNull())
                setAvatarPixmap(card.avatar, picture, kAvatarSize);
        } else {
            // The look is taken from the first field that says something: appearance, then
            // profile, then role.
            QString look = appearance;
            if (look.isEmpty())
                look = profile;
            if (look.isEmpty())
                look = role;
            const QString source = m_portraits->storyPortraitUrl(name, name, gender, age, look, QString());
            ++m_portraitLoads;
            if (showStoryPortrait(*m_portraits, name + QLatin1Char('|') + gender + QLatin1Char('|') + look, source,
                                  card.avatar, kAvatarSize, false))
                portraitChanged = true;
        }
    }

    m_layout->addWidget(card.widget);
    m_revealList.append(card.blockWidgets);
    m_revealList.append(card.widget);
    return card.widget;
}

// Adds a toggle button and, below it, a list with one button per term. The open state lives in the
// panel rather than in these widgets, so the list built by the next render starts out the same
// way.
void DossierPanel::buildWorldTerms(const QJsonArray &terms)
{
    auto *toggle = new QPushButton(worldToggleText(m_worldTermsExpanded), this);
    toggle->setObjectName(QStringLiteral("sectionToggle"));
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setToolTip(QStringLiteral("点一下展开世界词条"));
    m_layout->addWidget(toggle);
    m_revealList.append(toggle);

    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(4);
    for (const QJsonValue &element : terms) {
        const QJsonObject entry = element.toObject();
        const QString term = stateText(entry, QStringLiteral("term"));
        if (term.isEmpty())
            continue;
        const QString desc = stateText(entry, QStringLiteral("desc"));
        // A button treats "&" as the mark of a keyboard shortcut, so one inside a term has to be
        // escaped to be displayed.
        auto *button = new QPushButton(escapeMnemonic(QStringLiteral("· %1").arg(term)), body);
        button->setObjectName(QStringLiteral("termButton"));
        button->setCursor(Qt::PointingHandCursor);
        bodyLayout->addWidget(button);
        // Term and description are copied into the handler, which therefore doesn't depend on the
        // state this render was given.
        connect(button, &QPushButton::clicked, this, [this, term, desc] {
            modal::information(window(), term, desc.isEmpty() ? QStringLiteral("这条设定还没展开。") : desc);
        });
    }
    // The list stays out of m_revealList, since revealNext() would call show() on it and open it
    // even when collapsed.
    body->setVisible(m_worldTermsExpanded);
    m_layout->addWidget(body);

    QPointer<QWidget> guardedBody(body);
    connect(toggle, &QPushButton::clicked, this, [this, toggle, guardedBody] {
        m_worldTermsExpanded = !m_worldTermsExpanded;
        if (guardedBody)
            guardedBody->setVisible(m_worldTermsExpanded);
        toggle->setText(worldToggleText(m_worldTermsExpanded));
    });
}

void DossierPanel::render(const DossierInputs &inputs)
{
    // The old column, its reveal list and the load count must go first, because the builders below
    // only append and count up.
    clearColumn();
    m_revealList.clear();
    m_portraitLoads = 0;

    QList<QJsonObject> dossiers;
    for (const QJsonValue &element : inputs.state.value(QStringLiteral("dossiers")).toArray())
        dossiers.append(element.toObject());
    // Without dossiers the plain character list stands in. Each named character becomes a minimal
    // dossier whose detail serves as the profile, so buildCharacterCard() needs no second form of
    // input.
    if (dossiers.isEmpty()) {
        for (const QJsonValue &element : inputs.state.value(QStringLiteral("characters")).toArray()) {
            const QJsonObject character = element.toObject();
            const QString name = stateText(character, QStringLiteral("name"));
            if (name.isEmpty())
                continue;
            QJsonObject dossier;
            dossier.insert(QStringLiteral("name"), name);
            dossier.insert(QStringLiteral("profile"), stateText(character, QStringLiteral("detail")));
            dossiers.append(dossier);
        }
    }

    bool portraitChanged = false;
    buildPlayerCard(inputs, portraitChanged);

    const QJsonArray terms = inputs.state.value(QStringLiteral("worldTerms")).toArray();
    if (!terms.isEmpty())
        buildWorldTerms(terms);

    QLabel *caption = plainLabel(QStringLiteral("人 物"), QStringLiteral("dossierCap"), this);
    m_layout->addWidget(caption);
    m_revealList.append(caption);

    if (dossiers.isEmpty()) {
        QLabel *note = plainLabel(inputs.stateFailed
                                      ? QStringLiteral("旁白这一轮没接上，人物档案还没生成。你接着往下走一轮，就会补上。")
                                      : QStringLiteral("故事里立住的人物会在这里留下档案。"),
                                  QStringLiteral("meEmpty"), this);
        note->setWordWrap(true);
        m_layout->addWidget(note);
        m_revealList.append(note);
    }
    for (const QJsonObject &dossier : std::as_const(dossiers)) {
        if (stateText(dossier, QStringLiteral("name")).isEmpty())
            continue;
        buildCharacterCard(dossier, inputs.themeId, portraitChanged);
    }
    // The stretch takes up spare height, which keeps the cards together at the top.
    m_layout->addStretch(1);

    // This has to follow the last builder, as it empties m_revealList; a widget added later would
    // not take part in the reveal.
    startReveal();
    // Signalled last, when the column is complete and the counters hold their final values for a
    // slot that reads them.
    if (portraitChanged)
        emit portraitsChanged();
}

// Starts the reveal over, discarding what a previous render still had waiting. One timer, made on
// first use, serves all renders. The first widget appears after one interval, not at once.
void DossierPanel::startReveal()
{
    if (!m_revealTimer) {
        m_revealTimer = new QTimer(this);
        m_revealTimer->setInterval(kRevealIntervalMs);
        connect(m_revealTimer, &QTimer::timeout, this, &DossierPanel::revealNext);
    }
    m_revealTimer->stop();
    m_revealQueue.clear();
    for (QWidget *widget : std::as_const(m_revealList)) {
        // An explicitly hidden widget stays hidden when its parent is shown, until its own show()
        // is called; without this the layout would bring up the whole column together.
        widget->hide();
        m_revealQueue.append(widget);
    }
    // From here on only the guarded pointers in the queue refer to the widgets, so a destroyed one
    // is noticed instead of dereferenced.
    m_revealList.clear();
    m_revealTimer->start();
}

void DossierPanel::revealNext()
{
    // Destroyed widgets are passed over within the same tick, so they cause no pause. The timer
    // stops on the tick that finds nothing left to show, one interval after the last widget
    // appeared.
    while (!m_revealQueue.isEmpty()) {
        const QPointer<QWidget> next = m_revealQueue.takeFirst();
        if (next) {
            next->show();
            return;
        }
    }
    m_revealTimer->stop();
}
