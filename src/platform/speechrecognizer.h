#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

// The speech recogniser that turns a voice message into text: pocketsphinx's
// command-line recogniser, run as a child process on a 16 kHz mono WAV file.
// It prints one line per recognised utterance on its standard output and
// nothing else (its log goes nowhere); it exits with 0 when it could read the
// file, also when it heard nothing, and with another code when it could not
// (no model, an unreadable file). Debian ships only its US English model.

// The program, looked up on the PATH.
QString speechRecognizerProgram();
// Its arguments for one WAV file; the path is passed as one argument, so no
// character of it needs quoting.
QStringList speechRecognizerArguments(const QString &wavPath);
// The recognised text from the recogniser's whole standard output: the
// utterances in the order heard, each trimmed, joined by single spaces.
// Empty when it recognised nothing.
QString recognizedSpeechText(const QByteArray &standardOutput);

}  // namespace platform
