#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;
class QVBoxLayout;
class StoryPortraits;

// What the dossier column is drawn from.
struct DossierInputs
{
    QJsonObject state;    // the story state
    QString playerName;
    QString persona;
    QString gender;       // the set-up's gender, used when the state names none
    int sessionId = -1;   // seeds the player's portrait
    bool stateFailed = false;
    QString themeId;      // colours of the initials avatars
};

// The left pane of the game page: a column of cards for the player, the world's
// terms and every character the story has established. Each render throws the
// previous column away and builds it anew; the new widgets then appear one at a
// time, one every 26 ms, from the top down.
class DossierPanel : public QWidget
{
    Q_OBJECT

public:
    explicit DossierPanel(QWidget *parent = nullptr);

    // The portraits of the open story: pictures are chosen and recorded there.
    // Without them the cards keep their initials.
    void setPortraits(StoryPortraits *portraits) { m_portraits = portraits; }

    void render(const DossierInputs &inputs);

    // Whether the world-terms list is open; kept across renders and stories.
    bool worldTermsExpanded() const { return m_worldTermsExpanded; }
    // Widgets still waiting to be revealed.
    int pendingReveals() const;
    // Story portraits the last render loaded into its cards (the pictures are
    // compiled in, so each load is finished when the render returns).
    int portraitLoads() const { return m_portraitLoads; }

signals:
    // A card recorded a different transcript picture for a speaker: the
    // transcript should be rebuilt. Emitted at most once per render.
    void portraitsChanged();

private:
    struct Card;

    void clearColumn();
    Card makeCard(const QString &name);
    void addTextBlock(Card &card, const QString &title, const QString &text);
    QWidget *buildPlayerCard(const DossierInputs &inputs, bool &portraitChanged);
    QWidget *buildCharacterCard(const QJsonObject &dossier, const QString &themeId, bool &portraitChanged);
    void buildWorldTerms(const QJsonArray &terms);
    void startReveal();
    void revealNext();

    QVBoxLayout *m_layout = nullptr;
    StoryPortraits *m_portraits = nullptr;
    bool m_worldTermsExpanded = false;
    QTimer *m_revealTimer = nullptr;
    QList<QPointer<QWidget>> m_revealQueue;
    QList<QWidget *> m_revealList;  // built by the render in progress
    int m_portraitLoads = 0;
};
