/*
 * Builds the emoji grid as a popup menu, places it above its anchor and puts a chosen emoji into a
 * text input. The menu knows nothing of the input: a click goes to the callback given to
 * makeEmojiMenu, and insertEmoji is there for callbacks that write to a QLineEdit.
 */
#include "community/emojimenu.h"

#include "app/modal.h"

#include <QFont>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidgetAction>

namespace {

constexpr int kColumns = 8;

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid.
const QStringList &emojiChoices()
{
    static const QStringList list{
        QStringLiteral("😀"), QStringLiteral("😁"), QStringLiteral("😂"), QStringLiteral("🤣"), QStringLiteral("😊"),
        QStringLiteral("😍"), QStringLiteral("😘"), QStringLiteral("😜"), QStringLiteral("🤔"), QStringLiteral("😎"),
        QStringLiteral("😭"), QStringLiteral("😡"), QStringLiteral("👍"), QStringLiteral("👏"), QStringLiteral("🙏"),
        QStringLiteral("🎉"), QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("💯"), QStringLiteral("🤝"),
        QStringLiteral("😴"), QStringLiteral("😅"), QStringLiteral("🙈"), QStringLiteral("🤗"), QStringLiteral("😤"),
        QStringLiteral("🥳"), QStringLiteral("🌹"), QStringLiteral("🍺"), QStringLiteral("🎮"), QStringLiteral("✨"),
    };
    return list;
}

QMenu *makeEmojiMenu(QWidget *anchor, std::function<void(const QString &)> insert)
{
    auto *menu = new QMenu(anchor);
    auto *content = new QWidget(menu);
    content->setStyleSheet(QStringLiteral("background:transparent;"));
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);

    QFont font(QStringLiteral("Segoe UI Emoji"));
    font.setPixelSize(20);
    const QList<QString> &choices = emojiChoices();
    for (int i = 0; i < choices.size(); ++i) {
        const QString emoji = choices.at(i);
        auto *button = new QPushButton(emoji, content);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(34, 30);
        button->setFont(font);
        // The application's sheet gives every widget its text font; the
        // button's own rule keeps the emoji face and size.
        button->setStyleSheet(QStringLiteral("QPushButton { border:none; background:transparent; padding:0; }"
                                             "QPushButton:hover { background:rgba(0,0,0,0.08); border-radius:6px; }"
                                             "QPushButton { font-family:\"Segoe UI Emoji\"; font-size:20px; }"));
        // The menu is the connection's context, so the connection ends with it. Each button holds
        // its own copy of the callback, which runs before the menu closes.
        QObject::connect(button, &QPushButton::clicked, menu, [menu, emoji, insert] {
            // Calling an empty std::function would throw, so a menu without a callback just
            // closes.
            if (insert)
                insert(emoji);
            menu->close();
        });
        // Fills row by row: index 10 lands in row 1, column 2.
        grid->addWidget(button, i / kColumns, i % kColumns);
    }

    auto *action = new QWidgetAction(menu);
    // The action takes ownership of the grid widget.
    action->setDefaultWidget(content);
    menu->addAction(action);
    return menu;
}

QPoint emojiMenuPosition(QWidget *anchor, QMenu *menu)
{
    // Uses the size hint because a menu not yet shown has no final size. With the anchor's top at
    // 500 and a hint of 150, the menu starts at 350.
    return anchor->mapToGlobal(QPoint(0, 0)) - QPoint(0, menu->sizeHint().height());
}

void popUpEmojiMenu(QMenu *menu, QWidget *anchor)
{
    // Must come before the position is computed, which dereferences both pointers.
    if (!menu || !anchor)
        return;
    modal::execMenu(menu, emojiMenuPosition(anchor, menu));
}

bool insertEmoji(QLineEdit *input, const QString &emoji)
{
    if (!input || emoji.isEmpty())
        return false;
    // The selection will be replaced, so its length does not count. With a limit of 10, 9 units of
    // text and 1 selected, 8 are kept and a two-unit emoji still fits.
    const qsizetype kept = input->text().size() - input->selectedText().size();
    if (kept + emoji.size() > input->maxLength())
        return false;
    input->insert(emoji);
    return true;
}
