#pragma once

#include <QByteArray>
#include <QIcon>
#include <QPointer>

#include <functional>

class ChatWindow;
class QWidget;
struct ChatColours;

// The voice pieces a chat window builds in: the icon of the input's voice
// action, the level meter of the recording bar, the recording handlers and
// the bubble of a voice message. Recording and playback are wired in here.

QIcon makeChatVoiceIcon();

// The level meter placed in the recording bar.
QWidget *makeChatLevelBars(QWidget *parent);

// Connects the voice action and the recording bar of the window and returns
// what its close handler calls to throw away a recording in progress.
std::function<void()> installChatRecording(ChatWindow *window);

// Hands the bytes of a voice message to `use`, downloading them on first
// need; nothing happens when the download fails or the window is gone.
using ChatVoiceBytes = std::function<void(std::function<void(const QByteArray &)> use)>;

// The bubble of a voice message in a row.
QWidget *makeChatVoiceBubble(QWidget *row, bool own, int durationMs, int messageId, const ChatColours &colours,
                             const ChatVoiceBytes &bytes);
