#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// A spotlight tour laid over a page. Hidden until a tour starts on it.
class TutorialOverlay : public QWidget
{
    Q_OBJECT

public:
    struct Step
    {
        QPointer<QWidget> target;
        QString title;
        QString body;
        std::function<void()> before;
    };

    explicit TutorialOverlay(QWidget *page);

signals:
    void finished();
};
