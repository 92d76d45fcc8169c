#pragma once

#include "services/storyrecords.h"

#include <QString>

class QDialog;
class QWidget;

// Texts of the saved-story list, its information dialog and its deletion.

// Box and dialog titles, and the text for a story that vanished meanwhile.
QString sessionInfoBoxTitle();    // "存档信息"
QString deleteSessionBoxTitle();  // "删除存档"
QString vanishedSessionText();    // "这个存档已经不存在了。"

// A stored title for display: trimmed, "未命名的故事" when empty.
QString sessionDisplayTitle(const QString &title);

// The continue-last button's text for the first listed story.
QString continueButtonText(const QString &firstTitle);

// The deletion question: "删除《title》？…", or "删除这段故事？…" untitled.
QString deleteSessionQuestion(const QString &title);

// The information lines of one saved story, joined by line feeds. Store times
// (UTC) are shown in local time: the creation date, and the last-played time
// to the minute.
QString sessionInfoText(const SessionInfo &info, int messageCount, const QString &playerDisplayName);

// The information dialog (window title "存档信息"): the title, the information
// text, "关闭" (rejects) and "读取存档" (accepts; the caller then opens the
// story). Every text is shown as plain text. Run it with modal::exec.
QDialog *createSessionInfoDialog(QWidget *parent, const SessionInfo &info, int messageCount,
                                 const QString &playerDisplayName);
