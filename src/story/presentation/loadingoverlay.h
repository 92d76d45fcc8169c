#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The dark cover laid over the game page while a world is generated: a centred
// card with a title, a second line and a busy bar. It keeps covering its parent
// page whenever that page is resized. Hidden at first.
class LoadingOverlay : public QWidget
{
    Q_OBJECT

public:
    explicit LoadingOverlay(QWidget *page);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subLabel() const { return m_sub; }
    QProgressBar *progressBar() const { return m_progress; }

    // Sets the card's texts, starts the busy animation and shows the overlay
    // over the whole page with the keyboard focus.
    void cover(const QString &title, const QString &subtitle);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitToPage();

    QLabel *m_title = nullptr;
    QLabel *m_sub = nullptr;
    QProgressBar *m_progress = nullptr;
};
