/*
 * Builds the theme picker and runs it as a modal dialog. A card click goes through choose(), which
 * records the key, emits themeChosen and then sets the check marks; runThemeDialog listens to that
 * signal, applies the theme and remembers the key as its result. The dialog can be destroyed while
 * a listener or the modal call runs, so both places hold it through a QPointer.
 */
#include "theme/themedialog.h"

#include "app/modal.h"
#include "theme/themepalette.h"
#include "theme/themestyle.h"
#include "theme/themetextures.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString &cardTemplate()
{
    // Loaded on the first call and kept; arg() returns a new string, so the markers stay in the
    // template for the next card.
    static const QString text = themeStyleFile("themecard.qss");
    return text;
}

QLabel *wrappedLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(objectName));
    // Plain text keeps characters such as < from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

}  // namespace

QString themeCardStyle(const QString &themeKey)
{
    const QString key = normalizeThemeId(themeKey);
    const ThemePalette &p = themePalette(key);
    const QString preview = themeTexturePath(key, QStringLiteral("preview"));
    // One arg() call with all the values fills %1 to %5 in a single pass, so a percent sign inside
    // the preview path is not taken for a marker.
    return cardTemplate().arg(p[ThemePalette::BORDER_STRONG], p[ThemePalette::TEXT], p[ThemePalette::BG],
                              escapeStyleSheetString(preview), p[ThemePalette::ACCENT]);
}

ThemeDialog::ThemeDialog(const QString &currentId, QWidget *parent)
    : QDialog(parent), m_current(normalizeThemeId(currentId))
{
    setObjectName(QStringLiteral("themeDialog"));
    setWindowTitle(QStringLiteral("界面主题"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(470, 500);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 22, 26, 22);
    layout->setSpacing(10);

    auto *title = wrappedLabel(QStringLiteral("界面主题"), "dialogTitle", this);
    title->setWordWrap(false);
    layout->addWidget(title);
    layout->addWidget(wrappedLabel(QStringLiteral("挑一个和你的故事气质相配的界面。"), "dialogBody", this));
    layout->addSpacing(4);

    const QList<ThemeOption> options = themeOptions();
    for (const ThemeOption &option : options) {
        auto *card = new QPushButton(option.name + QStringLiteral("   ·   ") + option.description, this);
        card->setObjectName(QStringLiteral("themeCard"));
        card->setProperty("themeId", option.key);
        card->setCheckable(true);
        card->setChecked(option.key == m_current);
        card->setCursor(Qt::PointingHandCursor);
        card->setMinimumHeight(56);
        card->setStyleSheet(themeCardStyle(option.key));
        const QString key = option.key;
        // The key is captured by value because the loop's option is gone by the time a click
        // arrives.
        connect(card, &QPushButton::clicked, this, [this, key] { choose(key); });
        m_cards.append(card);
        layout->addWidget(card);
    }

    layout->addWidget(wrappedLabel(QStringLiteral("主题只改变界面外观，故事内容和存档不受影响。"), "appSub", this));
    layout->addStretch();

    auto *done = new QPushButton(QStringLiteral("完成"), this);
    done->setObjectName(QStringLiteral("dialogPrimary"));
    done->setMinimumHeight(40);
    done->setCursor(Qt::PointingHandCursor);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done);
}

void ThemeDialog::choose(const QString &key)
{
    // Set before the signal, so a listener that asks currentTheme() gets the new key.
    m_current = key;
    // The listener may re-polish this dialog; the cards keep their own sheets.
    QPointer<ThemeDialog> guard(this);
    emit themeChosen(key);
    // The listener may have destroyed the dialog; touching m_cards after that would read freed
    // memory.
    if (!guard)
        return;
    // A click toggles a checkable button, so clicking the current card again would leave it
    // unchecked. Setting every card from the key keeps exactly the chosen one checked.
    for (QPushButton *card : std::as_const(m_cards))
        card->setChecked(card->property("themeId").toString() == key);
}

QString runThemeDialog(QWidget *parent, const QString &currentId,
                       const std::function<void(const QString &)> &applyTheme)
{
    QPointer<ThemeDialog> dialog = new ThemeDialog(currentId, parent);
    // Kept outside the dialog, which may no longer exist when the result is returned.
    QString chosen = dialog->currentTheme();
    const QMetaObject::Connection connection =
        QObject::connect(dialog, &ThemeDialog::themeChosen, dialog, [&chosen, applyTheme](const QString &key) {
            chosen = key;
            // Calling an empty std::function would throw, so a caller may pass none.
            if (applyTheme)
                applyTheme(key);
        });
    modal::exec(dialog);
    // The lambda refers to the local variable chosen, so it must not outlive this function on a
    // dialog that is still waiting for deletion.
    QObject::disconnect(connection);
    // A dialog answered without its own loop was only hidden, not closed.
    if (dialog)
        dialog->deleteLater();
    return chosen;
}
