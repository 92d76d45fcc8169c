// Which messages of the chat window have rows: the window keeps every
// message it was given (up to KeptMessages, the oldest without rows let go
// first) as a light entry, and makes rows only for a run of them around the
// view: the newest when the conversation opens, older ones as the view nears
// the top, newer ones as it nears the bottom. Rows far from the view are let
// go once more than KeptRows are made, and made again when the reader comes
// back. Making rows is spread over turns of the event loop, a few
// milliseconds each, so neither a long conversation nor a big poll holds the
// window up.
#include "chat/chatwindow.h"

#include "chat/chatbackdrop.h"
#include "chat/chatformat.h"
#include "chat/chatrecall.h"
#include "ui/displaytext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows made when a conversation opens (the view and about a screen above
// it), and made at a time as the view nears either end of the rows.
constexpr int InitialRows = 40;
constexpr int RowsBatch = 24;
// Rows kept above the message the in-chat search jumps to.
constexpr int RowsAboveReveal = 8;
// Time one turn of the event loop may spend making rows; at least one row
// is made in every turn that makes any.
constexpr int RowTurnBudgetMs = 5;
constexpr int DividerGapSeconds = 299;
// Rows this far (in view heights) above or below the view may be let go.
constexpr int FarViews = 2;

}  // namespace

void ChatWindow::beginRows()
{
    if (m_rowBatch++ > 0)
        return;
    m_turn.start();
    m_arrived = 0;
    m_arrivedOwn = false;
    columnLayout->setEnabled(false);
}

void ChatWindow::endRows()
{
    if (--m_rowBatch > 0)
        return;
    const int count = int(m_entries.size());
    const int before = count - m_arrived;
    if (m_arrived > 0) {
        // New messages join the rows when the rows reach the end (or are
        // still being made up to it).
        const bool attached = m_builtEnd == before || m_catchUp;
        const int waiting = count - m_builtEnd;
        QScrollBar *bar = scrollArea->verticalScrollBar();
        const bool following = m_arrivedOwn || bar->maximum() - bar->value() <= 90;
        if (builtRows() == 0 && m_builtEnd == before) {
            // The first rows: the newest messages, made from the bottom up.
            m_firstBuilt = m_builtEnd = count;
            m_fillTo = std::max(0, count - InitialRows);
            m_catchUp = false;
            applyScrollRule(true);
        } else if (!attached || waiting > KeptRows) {
            // Rows for so many would be let go again at once, and rows after
            // a gap cannot be made: the newest show when asked for (an own
            // message asks), the rest wait for the reader to come down.
            m_catchUp = false;
            if (following)
                restartAtNewest();
        } else {
            m_catchUp = true;
            applyScrollRule(m_arrivedOwn);
        }
        m_arrived = 0;
        // In a turn of its own: letting thousands go costs as much as
        // taking them.
        if (count > KeptMessages)
            scheduleRowWork();
    }
    columnLayout->setEnabled(true);
    columnLayout->invalidate();
    // The rows asked for above, as far as this turn allows; the rest and
    // whatever the view's position asks for follow in the next turns.
    rowWork(false);
}

void ChatWindow::buildRow(const QJsonObject &message, const QByteArray &media)
{
    beginRows();
    acceptMessage(message, message.value(QLatin1String("id")).toInt(0), media);
    endRows();
}

void ChatWindow::reserveEntries(int more)
{
    const qsizetype wanted = std::min<qsizetype>(m_entries.size() + more, KeptMessages + AnswerMessages);
    if (m_entries.capacity() < wanted)
        m_entries.reserve(wanted);
    m_entryIndex.reserve(wanted);
    rowFromMe.reserve(wanted);
}

void ChatWindow::acceptMessage(const QJsonObject &message, int id, const QByteArray &media)
{
    const bool recalled = message.value(QLatin1String("recalled")).toBool(false);
    currentMessage = message;
    if (id > 0) {
        if (recalled)
            messages.remove(id);
        else if (!messages.isEmpty() && id > messages.lastKey())
            messages.insert(messages.cend(), id, message);  // the usual case: newer than all
        else
            messages.insert(id, message);
    }

    // A message shown already: only a recall or its read mark changes.
    if (id > 0) {
        const auto found = m_entryIndex.constFind(id);
        if (found != m_entryIndex.cend()) {
            Entry &entry = m_entries[int(found.value() - m_forgotten)];
            const bool built = entry.row && rows->value(id) == entry.row;
            if (recalled) {
                ChatMessageFields f = ChatMessageFields::from(message);
                f.senderName = cutWithEllipsis(f.senderName, ShownNameLength);
                entry.recallText = m_conversation->recallText(f);
                if (built)
                    markRowRecalled(entry.row, entry.recallText);
            } else {
                entry.message.insert(QStringLiteral("readAt"), message.value(QLatin1String("readAt")));
                entry.readSeq = ++m_seq;
                if (QLabel *mark = readMarks.value(id))
                    mark->setText(message.value(QLatin1String("readAt")).toString().isEmpty() ? QStringLiteral("未读")
                                                                                             : QStringLiteral("已读"));
            }
            return;
        }
    }

    emptyHint->hide();
    Entry entry;
    entry.message = message;
    entry.media = media;
    entry.id = id;
    entry.fromMe = message.value(QLatin1String("fromMe")).toBool(false);
    entry.timed = !recalled;
    if (id > 0) {
        m_entryIndex.insert(id, m_forgotten + m_entries.size());
        rowFromMe.insert(id, entry.fromMe);
    }
    m_entries.append(entry);
    ++m_arrived;
    m_arrivedOwn |= entry.fromMe;
}

void ChatWindow::markRecalled(int id, const QString &text)
{
    messages.remove(id);
    const auto found = m_entryIndex.constFind(id);
    if (found == m_entryIndex.cend())
        return;
    Entry &entry = m_entries[int(found.value() - m_forgotten)];
    entry.recallText = text;
    QWidget *row = entry.row;
    if (!row || rows->value(id) != row)
        return;
    // A notice already saying this stays as it is.
    const QList<QLabel *> tips = row->findChildren<QLabel *>(QStringLiteral("chatRecallTip"), Qt::FindDirectChildrenOnly);
    for (QLabel *tip : tips)
        if (!tip->isHidden() && tip->text() == text && tips.size() == 1)
            return;
    markRowRecalled(row, text);
}

void ChatWindow::applyReadIds(const QSet<int> &readIds)
{
    // Rows made later read the set; the marks on screen change now.
    m_readIds = readIds;
    m_readIdsSeq = ++m_seq;
    for (auto it = readMarks.cbegin(); it != readMarks.cend(); ++it) {
        if (QLabel *mark = it.value())
            mark->setText(readIds.contains(it.key()) ? QStringLiteral("已读") : QStringLiteral("未读"));
    }
}

bool ChatWindow::readNow(const Entry &entry) const
{
    if (m_readIdsSeq > entry.readSeq)
        return m_readIds.contains(entry.id);
    return !entry.message.value(QLatin1String("readAt")).toString().isEmpty();
}

qint64 ChatWindow::timeOf(int index, bool *valid)
{
    Entry &entry = m_entries[index];
    if (entry.timeKnown == 0) {
        const QDateTime time = serviceTimeUtc(entry.message.value(QLatin1String("createdAt")).toString());
        entry.timeKnown = time.isValid() ? 1 : -1;
        entry.time = time.isValid() ? time.toMSecsSinceEpoch() : 0;
    }
    *valid = entry.timeKnown > 0;
    return entry.time;
}

QString ChatWindow::dividerFor(int index)
{
    if (!m_entries[index].timed)
        return QString();
    bool valid = false;
    const qint64 time = timeOf(index, &valid);
    if (!valid)
        return QString();
    // The time of the latest message before it with a time of its own:
    // five minutes or more after it (or none at all) place a divider.
    for (int before = index - 1; before >= 0; --before) {
        if (!m_entries[before].timed)
            continue;
        bool earlierValid = false;
        const qint64 earlier = timeOf(before, &earlierValid);
        if (!earlierValid)
            continue;
        if ((time - earlier) / 1000 <= DividerGapSeconds)
            return QString();
        break;
    }
    return chatTimeDividerText(m_entries[index].message.value(QLatin1String("createdAt")).toString());
}

bool ChatWindow::turnSpent() const
{
    return m_turn.isValid() && m_turn.elapsed() >= RowTurnBudgetMs;
}

void ChatWindow::buildNewer(int upTo, bool budgeted)
{
    int position = columnLayout->count() - 1;  // before the trailing stretch
    int made = 0;
    while (m_builtEnd < upTo && (!budgeted || made == 0 || !turnSpent())) {
        position += materialise(m_builtEnd, position);
        ++m_builtEnd;
        ++made;
    }
}

void ChatWindow::buildOlder(int downTo, bool budgeted)
{
    int made = 0;
    int index = m_firstBuilt;
    // Made from the bottom up, each above the one before: the rows nearest
    // the view come first.
    while (index > downTo && (!budgeted || made == 0 || !turnSpent())) {
        --index;
        materialise(index, 1);  // after the empty-conversation hint
        ++made;
    }
    m_firstBuilt = index;
}

ChatWindow::Anchor ChatWindow::anchor() const
{
    Anchor anchor;
    // A view at the end stays at the end instead.
    anchor.atEnd = m_atEnd || m_followEnd;
    const int top = scrollArea->verticalScrollBar()->value();
    for (int i = m_firstBuilt; i < m_builtEnd; ++i) {
        QWidget *row = m_entries[i].row;
        if (row && row->geometry().bottom() >= top) {
            anchor.row = row;
            anchor.offset = row->y() - top;
            break;
        }
    }
    return anchor;
}

void ChatWindow::keep(const Anchor &anchor)
{
    layoutNow();
    if (anchor.row && !anchor.atEnd)
        scrollArea->verticalScrollBar()->setValue(anchor.row->y() - anchor.offset);
}

void ChatWindow::buildOlderRows()
{
    if (m_firstBuilt <= 0 || m_rowBatch > 0)
        return;
    layoutNow();
    const Anchor before = anchor();
    const QJsonObject handling = currentMessage;
    columnLayout->setEnabled(false);
    buildOlder(std::max(0, m_firstBuilt - RowsBatch), false);
    columnLayout->setEnabled(true);
    currentMessage = handling;
    // Keep the rows that were on screen where they were.
    keep(before);
    scheduleRowWork();
}

void ChatWindow::release(int index)
{
    Entry &entry = m_entries[index];
    for (QWidget *widget : {entry.divider.data(), entry.row.data()}) {
        if (!widget)
            continue;
        // Later, not now: a handler of the row (its menu) may be running.
        columnLayout->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    }
    if (entry.id > 0 && rows->value(entry.id) == entry.row)
        rows->remove(entry.id);
    readMarks.remove(entry.id);
    entry.row = nullptr;
    entry.divider = nullptr;
}

void ChatWindow::releaseAll()
{
    for (int i = m_firstBuilt; i < m_builtEnd; ++i)
        release(i);
    m_firstBuilt = m_builtEnd = int(m_entries.size());
}

void ChatWindow::restartAtNewest()
{
    releaseAll();
    m_fillTo = std::max(0, int(m_entries.size()) - InitialRows);
    m_catchUp = false;
    applyScrollRule(true);
}

void ChatWindow::showNewest()
{
    if (!newestBuilt() && !m_catchUp) {
        restartAtNewest();
        m_turn.start();
        rowWork(false);
    }
    applyScrollRule(true);
    QScrollBar *bar = scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QWidget *ChatWindow::revealRow(int id)
{
    const auto found = m_entryIndex.constFind(id);
    if (found == m_entryIndex.cend() || m_rowBatch > 0)
        return nullptr;
    const int index = int(found.value() - m_forgotten);
    if (index < m_firstBuilt || index >= m_builtEnd) {
        // Rows from a little above it down to a screen or so below.
        releaseAll();
        const QJsonObject handling = currentMessage;
        columnLayout->setEnabled(false);
        m_firstBuilt = m_builtEnd = std::max(0, index - RowsAboveReveal);
        buildNewer(std::min(int(m_entries.size()), index + 1 + InitialRows), false);
        columnLayout->setEnabled(true);
        currentMessage = handling;
        m_fillTo = m_firstBuilt;
        m_catchUp = false;
        m_followEnd = false;
        m_atEnd = false;
        layoutNow();
        scheduleRowWork();
    }
    return m_entries[index].row;
}

void ChatWindow::trimRows()
{
    if (builtRows() <= KeptRows)
        return;
    layoutNow();
    const int top = scrollArea->verticalScrollBar()->value();
    const int height = scrollArea->viewport()->height();
    const int far = FarViews * std::max(height, 1);
    const Anchor before = anchor();
    bool above = false;
    // The end farther from the view goes first, a row at a time, as long as
    // it lies out of reach. The rows left keep their places until the
    // layout runs again, so the distances stay right meanwhile.
    while (builtRows() > KeptRows) {
        const Entry &first = m_entries[m_firstBuilt];
        const Entry &last = m_entries[m_builtEnd - 1];
        QWidget *lastTop = last.divider ? last.divider.data() : last.row.data();
        const int farAbove = first.row ? top - first.row->geometry().bottom() : far;
        const int farBelow = lastTop ? lastTop->y() - (top + height) : far;
        if (std::max(farAbove, farBelow) < far)
            break;
        if (farBelow >= farAbove) {
            release(--m_builtEnd);
            m_catchUp = false;
        } else {
            release(m_firstBuilt++);
            above = true;
        }
    }
    m_fillTo = std::max(m_fillTo, m_firstBuilt);
    if (above)
        keep(before);
}

void ChatWindow::forgetOldest()
{
    const int count = int(m_entries.size());
    if (count <= KeptMessages)
        return;
    const int drop = count - KeptMessages;
    // Rows among the oldest: the newest show instead.
    if (drop > m_firstBuilt && builtRows() > 0)
        restartAtNewest();
    for (int i = 0; i < drop; ++i) {
        const int id = m_entries[i].id;
        if (id <= 0)
            continue;
        m_entryIndex.remove(id);
        rowFromMe.remove(id);
        messages.remove(id);
    }
    m_entries.remove(0, drop);
    m_forgotten += drop;
    m_firstBuilt = std::max(0, m_firstBuilt - drop);
    m_builtEnd = std::max(0, m_builtEnd - drop);
    m_fillTo = std::max(0, m_fillTo - drop);
}

void ChatWindow::layoutNow()
{
    columnLayout->activate();
    // The scroll area sizes the column from its new size hint and sets the
    // scroll bar's range when it is told the layout changed.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scrollArea, &request);
}

void ChatWindow::scheduleRowWork()
{
    if (m_rowWorkPending)
        return;
    m_rowWorkPending = true;
    QTimer::singleShot(0, this, [this] {
        m_rowWorkPending = false;
        rowWork(true);
    });
}

bool ChatWindow::rowsSettled() const
{
    return !m_rowWorkPending && m_rowBatch == 0 && m_entries.size() <= KeptMessages && m_firstBuilt <= m_fillTo
        && (!m_catchUp || m_builtEnd == int(m_entries.size()));
}

void ChatWindow::rowWork(bool newTurn)
{
    if (m_rowBatch > 0)
        return;
    if (newTurn) {
        m_turn.start();
        forgetOldest();
    }
    const QJsonObject handling = currentMessage;
    const int count = int(m_entries.size());
    bool more = false;

    // New messages at the end, while the rows reach it.
    if (m_catchUp && m_builtEnd < count && !turnSpent()) {
        columnLayout->setEnabled(false);
        buildNewer(count, true);
        columnLayout->setEnabled(true);
    }
    if (m_builtEnd == count)
        m_catchUp = false;
    more |= m_catchUp;

    // The first rows of a conversation (or after a jump), from the newest up.
    if (m_firstBuilt > m_fillTo && !turnSpent()) {
        columnLayout->setEnabled(false);
        buildOlder(m_fillTo, true);
        columnLayout->setEnabled(true);
        columnLayout->invalidate();
    }
    more |= m_firstBuilt > m_fillTo;

    // What the view's position asks for.
    if (!more && !turnSpent() && builtRows() > 0) {
        layoutNow();
        QScrollBar *bar = scrollArea->verticalScrollBar();
        if (m_firstBuilt > 0 && (bar->value() <= OlderRowsMargin || bar->maximum() <= 0)) {
            const Anchor before = anchor();
            columnLayout->setEnabled(false);
            buildOlder(std::max(0, m_firstBuilt - RowsBatch), true);
            columnLayout->setEnabled(true);
            keep(before);
            more = true;
        } else if (m_builtEnd < count && bar->maximum() - bar->value() <= OlderRowsMargin) {
            columnLayout->setEnabled(false);
            buildNewer(std::min(count, m_builtEnd + RowsBatch), true);
            columnLayout->setEnabled(true);
            more = true;
        }
    }
    currentMessage = handling;
    if (!more && !turnSpent())
        trimRows();
    columnLayout->invalidate();
    if (more || turnSpent() || m_entries.size() > KeptMessages)
        scheduleRowWork();
    jumpButton->refresh();
}

void ChatWindow::applyScrollRule(bool own)
{
    QScrollBar *bar = scrollArea->verticalScrollBar();
    if (own || bar->maximum() - bar->value() <= 90) {
        QTimer::singleShot(0, scrollArea, [this] { scrollToEnd(); });
        // The new rows may be laid out only after that: the range they
        // bring keeps the view at the end too.
        m_followEnd = true;
    }
}
