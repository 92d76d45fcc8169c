#include "messages/chatsearchdialog.h"

#include "messages/inboxtexts.h"
#include "theme/themepalette.h"
#include "ui/displaytext.h"
#include "ui/textescape.h"
#include "ui/widgets.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kIdleText = QStringLiteral("输入关键字，回车查找");
// What a hit shows of a message's text.
constexpr int kBodyLength = 5000;

}  // namespace

ChatSearchDialog::ChatSearchDialog(QWidget *parent, int peerId, const QString &peerName, ChatRowMap rows,
                                   QScrollArea *scrollArea, QWidget *column, const QString &themeId, Search search)
    : QDialog(parent)
    , m_peerId(peerId)
    , m_name(peerName.trimmed().isEmpty() ? QStringLiteral("好友") : cutWithEllipsis(peerName, ShownNameLength))
    , m_rows(std::move(rows))
    , m_scrollArea(scrollArea)
    , m_column(column)
    , m_hitStyle(hitStyle(themeId))
    , m_search(std::move(search))
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("查找聊天记录"));
    resize(440, 520);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);

    m_input = new QLineEdit(this);
    m_input->setObjectName(QStringLiteral("commInput"));
    m_input->setAccessibleName(QStringLiteral("搜索聊天记录"));
    m_input->setPlaceholderText(QStringLiteral("搜索和 %1 的聊天记录").arg(m_name));
    m_input->setClearButtonEnabled(true);
    layout->addWidget(m_input);

    m_status = new QLabel(kIdleText, this);
    m_status->setObjectName(QStringLiteral("commMeta"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listWidget = new QWidget;
    m_list = new QVBoxLayout(m_listWidget);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(6);
    m_list->setAlignment(Qt::AlignTop);
    scroll->setWidget(m_listWidget);
    layout->addWidget(scroll, 1);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(350);
    connect(m_debounce, &QTimer::timeout, this, &ChatSearchDialog::runSearch);
    connect(m_input, &QLineEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(m_input, &QLineEdit::returnPressed, this, [this] {
        m_debounce->stop();
        runSearch();
    });
}

QString ChatSearchDialog::hitStyle(const QString &themeId)
{
    const ThemePalette &palette = themePalette(normalizeThemeId(themeId));
    return QStringLiteral("QPushButton { text-align:left; background:%1; border:1px solid %2; border-radius:10px; "
                          "padding:8px 10px; color:%3; font-size:12px; }QPushButton:hover { background:%4; }")
        .arg(palette[ThemePalette::CARD_ALT], palette[ThemePalette::BORDER], palette[ThemePalette::TEXT],
             palette[ThemePalette::HOVER]);
}

QList<QPushButton *> ChatSearchDialog::hitButtons() const
{
    QList<QPushButton *> buttons;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto *button = qobject_cast<QPushButton *>(m_list->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

void ChatSearchDialog::runSearch()
{
    const QString text = m_input->text().trimmed();
    ui::clearWidgets(m_list);
    const int generation = ++m_generation;
    if (text.isEmpty()) {
        m_status->setText(kIdleText);
        return;
    }
    m_status->setText(QStringLiteral("正在查找…"));
    if (!m_search)
        return;
    const QPointer<ChatSearchDialog> guard(this);
    m_search(text, [guard, generation](bool ok, const QJsonObject &reply, const QString &error) {
        if (guard && guard->m_generation == generation)
            guard->showAnswer(ok, reply, error);
    });
}

void ChatSearchDialog::showAnswer(bool ok, const QJsonObject &reply, const QString &error)
{
    if (!ok) {
        m_status->setText(QStringLiteral("查找失败：") + error);
        return;
    }
    int hits = 0;
    for (const QJsonValue &value : reply.value(QLatin1String("private")).toArray()) {
        const QJsonObject hit = value.toObject();
        const int messageId = hit.value(QLatin1String("id")).toInt();
        if (hit.value(QLatin1String("peerId")).toInt() != m_peerId || messageId <= 0)
            continue;
        QString body = hit.value(QLatin1String("body")).toString().trimmed();
        if (body.isEmpty())
            body = QStringLiteral("[非文字消息]");
        body = cutWithEllipsis(body, kBodyLength);
        const QString who = hit.value(QLatin1String("fromMe")).toBool() ? QStringLiteral("我") : m_name;
        // A button reads "&" as a shortcut mark; the texts here are other people's.
        const QString text = QStringLiteral("%1 · %2\n%3").arg(
            who, communityTimeText(hit.value(QLatin1String("createdAt")).toString()), body);
        auto *button = new QPushButton(escapeMnemonic(text), m_listWidget);
        button->setStyleSheet(m_hitStyle);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(52);
        button->setToolTip(QStringLiteral("点击定位到这条消息"));
        connect(button, &QPushButton::clicked, this, [this, messageId] { jumpTo(messageId); });
        m_list->addWidget(button);
        ++hits;
    }
    m_status->setText(hits > 0 ? QStringLiteral("找到 %1 条，点击可定位").arg(hits)
                               : QStringLiteral("没有找到相关聊天记录"));
}

void ChatSearchDialog::jumpTo(int messageId)
{
    QPointer<QWidget> row = m_rows ? m_rows->value(messageId) : QPointer<QWidget>();
    // A message the chat holds but shows no row for yet gets its row now.
    if (!row && m_rows && m_rows->reveal)
        row = m_rows->reveal(messageId);
    if (!row) {
        m_status->setText(QStringLiteral("这条消息在更早的记录里，先在聊天里向上翻加载后再试。"));
        return;
    }
    if (m_scrollArea)
        m_scrollArea->ensureWidgetVisible(row, 0, 80);
    if (m_column && (row->parentWidget() == m_column || m_column->isAncestorOf(row))) {
        const QRect place = row->parentWidget() == m_column ? row->geometry()
                                                             : QRect(row->mapTo(m_column, QPoint(0, 0)), row->size());
        auto *highlight = new QWidget(m_column);
        highlight->setAttribute(Qt::WA_TransparentForMouseEvents);
        highlight->setAttribute(Qt::WA_StyledBackground, true);
        highlight->setStyleSheet(QStringLiteral("background: rgba(201,150,63,70); border-radius:12px;"));
        highlight->setGeometry(place.adjusted(-4, -2, 4, 2));
        highlight->show();
        highlight->raise();
        QTimer::singleShot(1300, highlight, &QObject::deleteLater);
    }
    accept();
}
