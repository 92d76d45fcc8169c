#include "story/presentation/gameheader.h"

QString gameHeaderText(const GameHeaderValues &values)
{
    QString text = values.title;
    const QString name = values.playerName.trimmed();
    if (values.preset == QStringLiteral("glass") && !name.isEmpty())
        text += QStringLiteral(" · ") + name;
    text += QStringLiteral("        第 %1 天 · %2 %3").arg(QString::number(values.day), values.period, values.clock);
    if (values.finished)
        text += values.dead ? QStringLiteral(" · 终") : QStringLiteral(" · 完卷");
    return text;
}
