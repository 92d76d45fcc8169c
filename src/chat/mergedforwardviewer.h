#pragma once

#include <QLabel>
#include <QString>

#include <functional>

class CommunityClient;
class QMouseEvent;
class QWidget;

// A picture of the merged-forward viewer; a left click runs onClick.
class MergedImageLabel : public QLabel
{
public:
    using QLabel::QLabel;
    ~MergedImageLabel() override;

    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The viewer of a merged forward: a dialog over the parent (deleted when
// closed, not modal) with the record's title, its count of messages and one
// entry per line, and "复制全部". Pictures are asked for only through a line
// whose whole content is one of the two picture markers: by token, else by
// conversation and message. Returns at once; a null parent shows nothing.
void showMergedForwardViewer(QWidget *parent, const QString &text, CommunityClient *client, const QString &theme);
