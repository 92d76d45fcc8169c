#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class VoiceLevelBars;
class VoiceRecorder;

// The voice-recording controls that both chat windows build the same way:
// the recording bar (a red dot, the status label, the level meter, "取消" and
// "发送"), the 200 ms tick timer and the recorder, all children of the chat
// window. The window keeps the pointers in its state and places the bar in its
// main layout directly below the composer card.
struct VoiceRecordControls
{
    QWidget *bar = nullptr;  // hidden until a recording starts
    QLabel *label = nullptr;
    VoiceLevelBars *levelBars = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *sendButton = nullptr;
    QTimer *timer = nullptr;
    VoiceRecorder *recorder = nullptr;
};

// What the recording handlers act on in the window's composer.
struct VoiceComposer
{
    QAction *voiceAction = nullptr;  // the input field's trailing "语音" action
    QLineEdit *input = nullptr;
    QPushButton *sendButton = nullptr;  // the composer's own send button
    // The window's media send helper: (WAV bytes, kind "voice", duration in ms).
    std::function<void(const QByteArray &, const QString &, int)> sendMedia;
    // When set, runs each time a recording starts or ends, once the bar has
    // been shown or hidden and the three controls above set: the window
    // then sets its composer from all it knows (a send still out keeps its
    // control disabled).
    std::function<void()> controlsChanged;
};

VoiceRecordControls buildVoiceRecordControls(QWidget *window);

// Connects the recording handlers: the voice action starts a recording
// (stopping any voice playback first), the tick follows the level and the
// seconds and stops the device at 60 s, "取消" drops the recording and "发送"
// sends it when it lasted at least a second. Message boxes go over the window.
void connectVoiceRecording(QWidget *window, const VoiceRecordControls &controls, const VoiceComposer &composer);

// The window is closing: drops any recording and stops the tick, before the
// window's other closing work.
void closeVoiceRecording(const VoiceRecordControls &controls);

// The icon of the voice action: a microphone-like ring with sound arcs in
// `ink` (#55677D on the light themes; a dark theme passes its own secondary
// text colour, as that grey would vanish on its input field).
inline const QColor kVoiceIconInk{0x55, 0x67, 0x7D};
QIcon makeVoiceIcon(const QColor &ink = kVoiceIconInk);
