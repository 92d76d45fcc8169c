// Stand-ins until voice recording and playback are built: the voice action
// is inert and a voice message shows its length on a plain bubble.
#include "chat/chatvoicehooks.h"

#include "chat/chatstyle.h"
#include "chat/chatwindow.h"

#include <QPushButton>

QIcon makeChatVoiceIcon()
{
    return QIcon();
}

QWidget *makeChatLevelBars(QWidget *parent)
{
    auto *bars = new QWidget(parent);
    bars->setFixedSize(66, 18);
    return bars;
}

std::function<void()> installChatRecording(ChatWindow *window)
{
    Q_UNUSED(window);
    return [] {};
}

QWidget *makeChatVoiceBubble(QWidget *row, bool own, int durationMs, int messageId, const ChatColours &colours,
                             const ChatVoiceBytes &bytes)
{
    Q_UNUSED(messageId);
    Q_UNUSED(bytes);
    auto *bubble = new QPushButton(QStringLiteral("语音 %1\"").arg(std::max(1, (durationMs + 999) / 1000)), row);
    bubble->setAutoDefault(false);
    Q_UNUSED(colours);
    setRowStyle(bubble, chatrowstyle::Video, own);
    return bubble;
}
