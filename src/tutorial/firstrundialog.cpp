/*
 * Builds a modal dialog in its constructor and leaves the answer to be read once it has closed.
 * The two buttons record a choice and then close the dialog, while the check box is read
 * separately and counts whichever way it was closed.
 */
#include "tutorial/firstrundialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The plain text format keeps Qt from guessing at rich text, so the string appears as written.
// With wrap off, a label asks for the full width of its text.
QLabel *dialogLabel(const QString &text, const QString &objectName, QWidget *parent, bool wrap)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

QPushButton *dialogButton(const QString &text, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(42);
    return button;
}

}  // namespace

// The widgets are children of the dialog, which deletes them along with itself.
FirstRunDialog::FirstRunDialog(QWidget *parent)
    : QDialog(parent)
{
    using tutorialflags::FirstRunChoice;

    setObjectName(QStringLiteral("firstRunDialog"));
    setWindowTitle(QStringLiteral("第一次玩吗？"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // The width must be settled before the height is worked out at the end, as wrapped labels grow
    // taller in a narrower dialog.
    setFixedWidth(580);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(34, 26, 34, 24);
    layout->setSpacing(12);
    layout->addWidget(dialogLabel(QStringLiteral("栎 湾 扮 演 者"), QStringLiteral("dialogEyebrow"), this, false));
    layout->addWidget(dialogLabel(QStringLiteral("第一次玩吗？"), QStringLiteral("dialogTitle"), this, false));
    layout->addWidget(dialogLabel(QStringLiteral("第一次玩的话，我带你认一遍界面；老玩家直接开始就好。"
                                                 "每个界面右上角都有「教程」，随时能重看。"),
                                  QStringLiteral("dialogBody"), this, true));

    auto *tips = new QVBoxLayout;
    tips->setSpacing(6);
    const QStringList tipTexts = {
        QStringLiteral("开始小说：写下你是谁，挑一个故事。"),
        QStringLiteral("对话：台词直接写；动作 / 心理写在（）里；想换世界点「新故事」。"),
        QStringLiteral("存档：在「我」页双击存档进入；右键可以查看信息、读取或删除。"),
        QStringLiteral("社区：作品、搜索、收藏、发帖配图、评论、点赞、关注，还有等级徽章和管理员审核。"),
        QStringLiteral("选图：选完照片可以拖动、缩放，用方框圈出要展示的部分。"),
    };
    for (const QString &tip : tipTexts)
        tips->addWidget(dialogLabel(tip, QStringLiteral("dialogTip"), this, true));
    layout->addLayout(tips);
    layout->addSpacing(4);

    m_check = new QCheckBox(QStringLiteral("不再重复出现"), this);
    m_check->setObjectName(QStringLiteral("dialogCheck"));
    m_check->setChecked(false);
    layout->addWidget(m_check);
    layout->addSpacing(2);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    QPushButton *playedBefore = dialogButton(QStringLiteral("我玩过"), QStringLiteral("dialogGhost"), this);
    QPushButton *teachMe = dialogButton(QStringLiteral("第一次玩，教教我"), QStringLiteral("dialogPrimary"), this);
    // Return picks the tour unless the focus has moved to the other button.
    teachMe->setDefault(true);
    row->addWidget(playedBefore);
    row->addWidget(teachMe);
    layout->addLayout(row);

    // The choice is stored before reject(), so it is in place when the dialog closes. The dialog's
    // result code would not do as the answer, since Escape rejects too.
    connect(playedBefore, &QPushButton::clicked, this, [this] {
        m_choice = FirstRunChoice::PlayedBefore;
        reject();
    });
    connect(teachMe, &QPushButton::clicked, this, [this] {
        m_choice = FirstRunChoice::TeachMe;
        accept();
    });

    // Size to the content at the fixed width, so the wrapped texts get just
    // the height they need.
    const int height = heightForWidth(width());
    // heightForWidth() gives -1 when the layout has no height that depends on the width; the size
    // hint then decides.
    if (height > 0)
        resize(width(), height);
    else
        adjustSize();
}

// Reads the box itself rather than a stored copy, so the dialog must still exist when this is
// called.
bool FirstRunDialog::dontAskAgain() const
{
    return m_check->isChecked();
}
