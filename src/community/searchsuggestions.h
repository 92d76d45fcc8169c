#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CommunityClient;
class QCompleter;
class QLineEdit;
class QStringListModel;
class QTimer;

// The community search box's memory of this run's searches and its list of
// suggestions: the recent searches that contain the typed text at once, the
// service's suggestions 250 ms after the last edit.

// Puts text at the front of the recent searches: earlier copies go, and the
// list keeps its newest 8.
void rememberSearch(QStringList &recent, const QString &text);

// The recent searches that contain q in any letter case, in order, each text once.
QStringList recentMatches(const QStringList &recent, const QString &q);

// recentMatches followed by the service's suggestions (strings, trimmed, not
// blank, not already listed), 12 entries at most.
QStringList mergeSuggestions(const QStringList &recent, const QString &q, const QJsonArray &suggestions);

// Drives the search box's completer. It lives as a child of the box; the
// page asks it for the text of a search (takeSearch) and hears of a chosen
// suggestion through suggestionChosen.
class SearchSuggester : public QObject
{
    Q_OBJECT
public:
    static constexpr int DebounceMs = 250;
    static constexpr int MaxSuggestions = 12;
    static constexpr int MaxRecent = 8;

    SearchSuggester(QLineEdit *box, CommunityClient *client);

    // A search starts: pending suggestions are dropped, the popup closes and
    // a non-blank text joins the recent searches. Returns the text trimmed.
    QString takeSearch();
    void hidePopup();

    const QStringList &recentSearches() const { return m_recent; }
    QCompleter *completer() const { return m_completer; }
    QStringListModel *model() const { return m_model; }
    QTimer *timer() const { return m_timer; }

signals:
    // A suggestion was picked; the box already holds its text.
    void suggestionChosen();

private:
    void onEdited(const QString &text);
    void onChanged(const QString &text);
    void askService();
    void showList(const QStringList &list, const QString &q);

    QLineEdit *m_box = nullptr;
    QPointer<CommunityClient> m_client;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    QStringList m_recent;
    int m_generation = 0;
};
