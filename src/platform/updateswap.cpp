/*
 * Generates, saves and launches a shell script that replaces the installed program with a
 * downloaded one and then starts it. Both paths enter the script as quoted shell variables, and
 * the timing values set the first wait, the number of tries and the pause between them. The script
 * must be written before it is started.
 */
#include "platform/updateswap.h"

#include <QFile>
#include <QProcess>
#include <QSaveFile>

namespace platform {

namespace {

// Quotes a value for the shell: inside single quotes nothing is special but
// the single quote itself.
QString shellQuote(const QString &value)
{
    QString quoted = value;
    // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

QString updateSwapScript(const QString &newProgram, const QString &target, const SwapTiming &timing)
{
    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("# Swaps in a downloaded update of Loomery, then starts it.\n");
    s += QStringLiteral("new=%1\n").arg(shellQuote(newProgram));
    s += QStringLiteral("target=%1\n").arg(shellQuote(target));
    // Staged beside the target, normally on the same file system, so the final mv is a rename and
    // not a slow copy.
    s += QStringLiteral("staged=\"$target.update\"\n");
    s += QStringLiteral("sleep %1\n").arg(timing.initialWaitSeconds);
    s += QStringLiteral("i=0\n");
    s += QStringLiteral("while [ \"$i\" -lt %1 ]; do\n").arg(timing.attempts);
    s += QStringLiteral("  i=$((i + 1))\n");
    // The target is replaced only after the copy and chmod have succeeded; a failure at any step
    // leads to another try.
    s += QStringLiteral("  if cp -f \"$new\" \"$staged\" 2>/dev/null && chmod 755 \"$staged\" 2>/dev/null "
                        "&& mv -f \"$staged\" \"$target\" 2>/dev/null; then\n");
    s += QStringLiteral("    break\n");
    s += QStringLiteral("  fi\n");
    s += QStringLiteral("  rm -f \"$staged\" 2>/dev/null\n");
    s += QStringLiteral("  sleep %1\n").arg(timing.intervalSeconds);
    s += QStringLiteral("done\n");
    // Either the new program is in place, or the old one is still there: start it.
    s += QStringLiteral("nohup \"$target\" >/dev/null 2>&1 &\n");
    // The script deletes itself as its last step.
    s += QStringLiteral("rm -f \"$0\"\n");
    return s;
}

bool writeUpdateSwapScript(const QString &scriptPath, const QString &newProgram, const QString &target,
                           const SwapTiming &timing)
{
    QSaveFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const QByteArray text = updateSwapScript(newProgram, target, timing).toUtf8();
    if (file.write(text) != text.size())
        return false;
    // QSaveFile puts the script at its final path only here, so a failed write leaves no partial
    // script there.
    if (!file.commit())
        return false;
    QFile::setPermissions(scriptPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool startUpdateSwapScript(const QString &scriptPath)
{
    // Detached, so the script outlives the program it replaces.
    return QProcess::startDetached(QStringLiteral("/bin/sh"), {scriptPath});
}

}  // namespace platform
