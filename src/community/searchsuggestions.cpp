/*
 * Feeds a line edit's completer from two sources: searches remembered in memory, offered at once
 * on each edit, and the service's suggestions, requested after a pause in typing. onEdited fills
 * the model and starts the timer, askService sends the request when it fires, and showList
 * presents the merged reply. Edits, emptying the box and takeSearch each raise m_generation, and a
 * reply that belongs to an older value is dropped.
 */
#include "community/searchsuggestions.h"

#include "services/communityclient.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QJsonValue>
#include <QLineEdit>
#include <QStringListModel>
#include <QTimer>

// Copies are compared with case, so "Qt" and "qt" are two entries. With [a, b, c], remembering c
// gives [c, a, b]. Blank text is not filtered here; takeSearch does that.
void rememberSearch(QStringList &recent, const QString &text)
{
    recent.removeAll(text);
    recent.prepend(text);
    while (recent.size() > SearchSuggester::MaxRecent)
        recent.removeLast();
}

QStringList recentMatches(const QStringList &recent, const QString &q)
{
    QStringList list;
    for (const QString &entry : recent) {
        if (entry.contains(q, Qt::CaseInsensitive) && !list.contains(entry))
            list.append(entry);
    }
    return list;
}

QStringList mergeSuggestions(const QStringList &recent, const QString &q, const QJsonArray &suggestions)
{
    // Recent matches come first and count towards the limit: after 3 of them, at most 9 service
    // entries fit.
    QStringList list = recentMatches(recent, q);
    for (const QJsonValue &value : suggestions) {
        if (list.size() >= SearchSuggester::MaxSuggestions)
            break;
        // A value that is not a string becomes an empty text here and is skipped below.
        const QString text = value.toString().trimmed();
        if (!text.isEmpty() && !list.contains(text))
            list.append(text);
    }
    while (list.size() > SearchSuggester::MaxSuggestions)
        list.removeLast();
    return list;
}

SearchSuggester::SearchSuggester(QLineEdit *box, CommunityClient *client) : QObject(box), m_box(box), m_client(client)
{
    m_model = new QStringListModel(box);
    m_completer = new QCompleter(m_model, box);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(8);
    m_completer->popup()->setObjectName(QStringLiteral("commSuggestPopup"));
    box->setCompleter(m_completer);

    m_timer = new QTimer(box);
    m_timer->setSingleShot(true);
    m_timer->setInterval(DebounceMs);

    connect(box, &QLineEdit::textEdited, this, &SearchSuggester::onEdited);
    connect(box, &QLineEdit::textChanged, this, &SearchSuggester::onChanged);
    connect(m_timer, &QTimer::timeout, this, &SearchSuggester::askService);
    // setText emits textChanged but not textEdited, so a pick does not start another round of
    // suggestions.
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &text) {
        m_box->setText(text);
        hidePopup();
        emit suggestionChosen();
    });
}

QString SearchSuggester::takeSearch()
{
    // A raised generation makes a reply already on its way stale; stopping the timer prevents a
    // request not yet sent.
    ++m_generation;
    m_timer->stop();
    const QString t = m_box->text().trimmed();
    if (!t.isEmpty())
        rememberSearch(m_recent, t);
    hidePopup();
    return t;
}

void SearchSuggester::hidePopup()
{
    m_completer->popup()->hide();
}

void SearchSuggester::onEdited(const QString &text)
{
    const QString q = text.trimmed();
    ++m_generation;
    m_timer->stop();
    if (q.isEmpty()) {
        m_model->setStringList({});
        hidePopup();
        return;
    }
    const QStringList list = recentMatches(m_recent, q);
    m_model->setStringList(list);
    m_completer->setCompletionPrefix(q);
    if (list.isEmpty()) {
        hidePopup();
    } else {
        m_completer->popup()->setMinimumWidth(m_box->width());
        if (m_box->hasFocus())
            m_completer->complete();
    }
    m_timer->start();
}

// Covers text cleared by code, which textEdited does not report.
void SearchSuggester::onChanged(const QString &text)
{
    if (!text.trimmed().isEmpty())
        return;
    ++m_generation;
    m_timer->stop();
    hidePopup();
}

void SearchSuggester::askService()
{
    if (!m_client || !m_client->hasToken())
        return;
    const QString q = m_box->text().trimmed();
    if (q.isEmpty())
        return;
    const int generation = m_generation;
    const QPointer<SearchSuggester> self(this);
    m_client->fetchSearchSuggestions(q, [self, generation, q](bool ok, const QJsonObject &reply, const QString &) {
        // self is tested first because the other checks read through it. The text comparison
        // catches a non-blank setText, which changes the box without raising the generation.
        if (!self || !ok || generation != self->m_generation || self->m_box->text().trimmed() != q)
            return;
        const QStringList list =
            mergeSuggestions(self->m_recent, q, reply.value(QStringLiteral("suggestions")).toArray());
        if (!list.isEmpty())
            self->showList(list, q);
    });
}

void SearchSuggester::showList(const QStringList &list, const QString &q)
{
    m_model->setStringList(list);
    m_completer->setCompletionPrefix(q);
    m_completer->popup()->setMinimumWidth(m_box->width());
    if (m_box->hasFocus())
        m_completer->complete();
}
