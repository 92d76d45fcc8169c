/*
 * Produces the wording around saved stories and builds the dialog that shows the details of one.
 * The dialog takes its heading and body from the same text functions that are open to other
 * callers, and reports the reader's choice through its result code. Nothing here loads, opens or
 * deletes a story; that is left to the caller.
 */
#include "story/setup/savedstories.h"

#include "services/databasemanager.h"
#include "story/turn/storyclock.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace {

// A store time in local time as "yyyy-MM-dd HH:mm:ss"; a time written with a
// "T" between date and time is read the same way. Text that is no store time
// comes back with the "T" replaced by a blank.
QString localStoreTime(const QString &storeTime)
{
    QString text = storeTime.trimmed();
    // Done before the conversion, so both spellings of a time reach it in one form.
    text.replace(QLatin1Char('T'), QLatin1Char(' '));
    return storeTimeToLocalText(text);
}

QLabel *plainLabel(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Titles and set-up texts are free text. Without a fixed format QLabel guesses, and something
    // like "<b>" in a title could be taken as markup instead of being shown.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    return label;
}

}  // namespace

QString sessionInfoBoxTitle()
{
    return QStringLiteral("存档信息");
}

QString deleteSessionBoxTitle()
{
    return QStringLiteral("删除存档");
}

QString vanishedSessionText()
{
    return QStringLiteral("这个存档已经不存在了。");
}

QString sessionDisplayTitle(const QString &title)
{
    const QString t = title.trimmed();
    // A title of blanks only gets the placeholder too, so a list entry or button never ends up
    // without a name.
    return t.isEmpty() ? QStringLiteral("未命名的故事") : t;
}

QString continueButtonText(const QString &firstTitle)
{
    return QStringLiteral("继续上次：%1").arg(sessionDisplayTitle(firstTitle));
}

QString deleteSessionQuestion(const QString &title)
{
    const QString t = title.trimmed();
    // The placeholder stands without book-title marks, since it describes the story and isn't its
    // title; a real title such as 雨夜 becomes 《雨夜》.
    const QString name = t.isEmpty() ? QStringLiteral("这段故事") : QStringLiteral("《%1》").arg(t);
    return QStringLiteral("删除%1？对话记录会一起删掉，不能恢复。").arg(name);
}

QString sessionInfoText(const SessionInfo &info, int messageCount, const QString &playerDisplayName)
{
    // Player, progress and message count are listed for every story; the other lines appear only
    // when their value is filled in, so no label stands alone.
    QStringList lines;
    lines.append(QStringLiteral("玩家 · %1").arg(playerDisplayName));
    // The trim serves the test only; the line shows the stored text unchanged.
    if (!info.speaker.trimmed().isEmpty())
        lines.append(QStringLiteral("角色 · %1").arg(info.speaker));
    if (!info.profile.trimmed().isEmpty())
        lines.append(QStringLiteral("身份 · %1").arg(info.profile));
    if (!info.world.trimmed().isEmpty())
        lines.append(QStringLiteral("世界 · %1").arg(info.world));
    if (!info.goal.trimmed().isEmpty())
        lines.append(QStringLiteral("放不下的事 · %1").arg(info.goal));
    lines.append(QStringLiteral("进度 · 第 %1 天 %2").arg(info.day).arg(turn::clockText(info.clock)));
    lines.append(QStringLiteral("对话 · %1 条").arg(messageCount));
    // The first 10 characters of "yyyy-MM-dd HH:mm:ss" are the date alone.
    if (!info.createdAt.isEmpty())
        lines.append(QStringLiteral("建档 · %1").arg(localStoreTime(info.createdAt).left(10)));
    // Here 16 characters keep the date with hours and minutes and drop the seconds.
    if (!info.updatedAt.isEmpty())
        lines.append(QStringLiteral("最近动笔 · %1").arg(localStoreTime(info.updatedAt).left(16)));
    return lines.join(QLatin1Char('\n'));
}

QDialog *createSessionInfoDialog(QWidget *parent, const SessionInfo &info, int messageCount,
                                 const QString &playerDisplayName)
{
    // Returned without being shown. A parent deletes the dialog along with itself; with a null
    // parent, deleting it is up to the caller.
    auto *dialog = new QDialog(parent);
    dialog->setWindowTitle(sessionInfoBoxTitle());
    dialog->setFixedWidth(430);

    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);

    layout->addWidget(plainLabel(sessionDisplayTitle(info.title), QStringLiteral("dialogTitle"), dialog));
    QLabel *text = plainLabel(sessionInfoText(info, messageCount, playerDisplayName), QStringLiteral("saveInfoText"),
                              dialog);
    // Lets the reader copy from the details with the mouse; the heading stays unselectable.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("subtleButton"));
    close->setCursor(Qt::PointingHandCursor);
    auto *open = new QPushButton(QStringLiteral("读取存档"), dialog);
    open->setObjectName(QStringLiteral("primaryButton"));
    open->setCursor(Qt::PointingHandCursor);
    // Makes Enter open the story unless another button takes it.
    open->setDefault(true);
    buttons->addWidget(close);
    buttons->addWidget(open);
    layout->addLayout(buttons);

    // Closing ends the dialog as Rejected and reading as Accepted, which is all the caller has to
    // tell them apart.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(open, &QPushButton::clicked, dialog, &QDialog::accept);
    return dialog;
}
