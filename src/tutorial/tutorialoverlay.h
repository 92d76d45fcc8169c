#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPropertyAnimation;
class QPushButton;

// A spotlight tour laid over a page: everything but a rounded hole around the
// current step's widget is dimmed, and a small card beside the hole explains
// it. Hidden until a tour starts on it; it follows its parent's size.
class TutorialOverlay : public QWidget
{
    Q_OBJECT

public:
    struct Step
    {
        QPointer<QWidget> target;      // may be null: the whole overlay is dimmed
        QString title;
        QString body;
        std::function<void()> before;  // run just before the step shows; may be empty
    };

    explicit TutorialOverlay(QWidget *parent);

    // Begins a tour at its first step. An empty list does nothing.
    void start(const QList<Step> &steps);

    int currentIndex() const { return m_index; }
    int stepCount() const { return int(m_steps.size()); }
    QWidget *card() const { return m_card; }

signals:
    // The tour ended: the last step's "完成", "跳过", Escape, or a step out of range.
    // Not emitted when the owner hides the overlay.
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void goTo(int index);
    void finish();
    void placeCard();
    QRect targetRect() const;
    QWidget *currentTarget() const;

    QList<Step> m_steps;
    int m_index = 0;
    QWidget *m_card = nullptr;
    QLabel *m_stepLabel = nullptr;
    QLabel *m_titleLabel = nullptr;
    QLabel *m_bodyLabel = nullptr;
    QPushButton *m_skipButton = nullptr;
    QPushButton *m_prevButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPointer<QPropertyAnimation> m_fade;
};
