/*
 * Builds the command line for an external speech recogniser and turns its output into one line of
 * text.
 */
#include "platform/speechrecognizer.h"

namespace platform {

QString speechRecognizerProgram()
{
    return QStringLiteral("pocketsphinx_continuous");
}

QStringList speechRecognizerArguments(const QString &wavPath)
{
    return {QStringLiteral("-infile"), wavPath, QStringLiteral("-logfn"), QStringLiteral("/dev/null")};
}

QString recognizedSpeechText(const QByteArray &standardOutput)
{
    QStringList utterances;
    const QStringList lines = QString::fromUtf8(standardOutput).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // Also collapses inner whitespace: "good   day\r" becomes "good day", and blank lines drop
        // out.
        const QString words = line.simplified();
        if (!words.isEmpty())
            utterances.append(words);
    }
    return utterances.join(QLatin1Char(' '));
}

}  // namespace platform
