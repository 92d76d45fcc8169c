#pragma once

// Recording a voice message in a chat window from the fake microphone.

#include "chat/chatwindow.h"
#include "chat/voicebubble.h"
#include "chat/voicerecorder.h"
#include "fakes/fakeaudiodevice.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QTest>

// Records about 2.7 s (by the recorder's clock, which `now` drives) of
// patterned samples written to rawPath, through the window's voice action,
// and presses the bar's "发送". Returns the WAV that should go out; empty
// when the recording did not start (the bar stayed hidden), the composer's
// input and send button stayed usable during it, or the device never
// delivered the samples.
inline QByteArray recordAndSendVoice(ChatWindow *chat, const QString &rawPath, qint64 &now, int seed = 0)
{
    const QByteArray pcm = fakeaudio::patternPcm(3 * 1600 + 100, seed);
    QFile raw(rawPath);
    if (!raw.open(QIODevice::WriteOnly | QIODevice::Truncate) || raw.write(pcm) != pcm.size())
        return QByteArray();
    raw.close();
    fakeaudio::useCaptureFromFile(rawPath, pcm.size() / 2);
    chat->voice.recorder->setClock([&now] { return now; });
    chat->voiceAction->trigger();
    if (!chat->voice.bar->isVisible() || chat->input->isEnabled() || chat->sendButton->isEnabled())
        return QByteArray();
    now += 2'700;
    if (!QTest::qWaitFor([&rawPath] { return fakeaudio::inputConsumed(rawPath); }, 10000))
        return QByteArray();
    chat->voice.sendButton->click();
    return wavFromPcm(pcm);
}
