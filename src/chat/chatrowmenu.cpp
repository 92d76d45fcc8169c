// The context menu of a message row, built from the conversation's table of
// entries each time it is asked for.
#include "chat/chatwindow.h"

#include "app/mainwindow.h"
#include "app/modal.h"
#include "theme/thememenu.h"

#include <QAction>
#include <QMenu>

// Must be called while currentMessage is still the row's message: the context takes it here, and
// the menu opened later works on that copy, not on whatever is being handled then.
void ChatWindow::installRowMenu(QWidget *bubble, int id, bool fromMe, QWidget *row)
{
    ChatRowContext context;
    context.window = this;
    context.bubble = bubble;
    context.row = row;
    context.id = id;
    context.fromMe = fromMe;
    context.message = currentMessage;
    bubble->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bubble, &QWidget::customContextMenuRequested, bubble, [context](const QPoint &pos) {
        if (!context.window || !context.bubble)
            return;
        QList<ChatRowAction> entries;
        // An entry without a `shown` test is offered for every message.
        for (const ChatRowAction &entry : context.window->conversation().rowActions())
            if (!entry.shown || entry.shown(context))
                entries.append(entry);
        if (entries.isEmpty())
            return;
        QMenu menu(context.bubble);
        applyMenuTheme(&menu, context.window->main->m_theme);
        // Runs parallel to `entries`: separators are left out, so an action's position here is its
        // entry's position.
        QList<QAction *> actions;
        for (const ChatRowAction &entry : entries) {
            if (entry.separatorBefore)
                menu.addSeparator();
            actions.append(menu.addAction(entry.text));
        }
        QAction *chosen = modal::execMenu(&menu, context.bubble->mapToGlobal(pos));
        // An action not in the list, null included, gives -1, and then nothing runs.
        const qsizetype index = actions.indexOf(chosen);
        if (index >= 0 && entries[index].run)
            entries[index].run(context);
    });
}
