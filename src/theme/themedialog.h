#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QPushButton;

// The theme picker: one card per theme, each previewing its own theme (colours,
// painted strip and accent stripe). A click on a card reports the theme at once
// through themeChosen() while the picker stays open; there is no cancel.
class ThemeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ThemeDialog(const QString &currentId, QWidget *parent = nullptr);

    // The theme checked now: the one chosen last, else the one it opened with.
    QString currentTheme() const { return m_current; }
    QList<QPushButton *> cards() const { return m_cards; }

signals:
    void themeChosen(const QString &key);

private:
    void choose(const QString &key);

    QList<QPushButton *> m_cards;
    QString m_current;
};

// The card style of one theme, built from that theme's palette and preview strip.
QString themeCardStyle(const QString &themeKey);

// Builds the picker as a child of parent (deleted when closed), runs it through
// modal::exec and returns the theme chosen last (currentId normalised when none
// was). applyTheme is called with the key on every card click.
QString runThemeDialog(QWidget *parent, const QString &currentId,
                       const std::function<void(const QString &)> &applyTheme);
