/*
 * A child widget that lies over its page outside any layout. The constructor builds the card,
 * hides the overlay and starts watching the page; cover() fills in the texts and brings it to the
 * front. fitToPage() runs on each page resize, also while hidden, so the size is right at the next
 * show.
 */
#include "story/presentation/loadingoverlay.h"

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

LoadingOverlay::LoadingOverlay(QWidget *page)
    : QWidget(page)
{
    setObjectName(QStringLiteral("loadOverlay"));
    // A plain QWidget subclass paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    // The selector names this widget, so the card and its labels do not inherit the dark
    // background.
    setStyleSheet(QStringLiteral("QWidget#loadOverlay { background: rgba(24, 30, 41, 195); }"));

    auto *outer = new QVBoxLayout(this);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("loadCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setFixedWidth(340);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(26, 22, 26, 22);
    cardLayout->setSpacing(12);

    m_title = new QLabel(QStringLiteral("正在生成世界"), card);
    m_title->setObjectName(QStringLiteral("loadTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_sub = new QLabel(QStringLiteral("身份、关系与人物头像正在落定"), card);
    m_sub->setObjectName(QStringLiteral("loadSub"));
    m_sub->setAlignment(Qt::AlignCenter);
    m_sub->setTextFormat(Qt::PlainText);
    m_progress = new QProgressBar(card);
    m_progress->setObjectName(QStringLiteral("loadProgress"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(10);
    // This range keeps the bar still until cover() sets 0 to 0, which Qt shows as busy.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    cardLayout->addWidget(m_title);
    cardLayout->addWidget(m_sub);
    cardLayout->addWidget(m_progress);
    outer->addWidget(card, 0, Qt::AlignCenter);

    hide();
    if (page) {
        page->installEventFilter(this);
        fitToPage();
    }
}

void LoadingOverlay::fitToPage()
{
    if (QWidget *page = parentWidget())
        setGeometry(0, 0, page->width(), page->height());
}

void LoadingOverlay::cover(const QString &title, const QString &subtitle)
{
    m_title->setText(title);
    m_sub->setText(subtitle);
    m_progress->setRange(0, 0);
    fitToPage();
    raise();
    show();
    // Focus comes after show(), since a hidden widget cannot take it yet.
    setFocus(Qt::OtherFocusReason);
}

bool LoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitToPage();
    // The resize is only observed; the page still receives it.
    return QWidget::eventFilter(watched, event);
}
