/*
 * Asks for a new nickname in a small modal dialog and closes as accepted only with a name that is
 * not blank. It stores nothing: the caller reads name() after the dialog has closed, and
 * MainWindow::saveNickname applies the remaining rules and saves.
 */
#include "account/nicknamedialog.h"

#include "app/modal.h"
#include "story/setup/playername.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NicknameDialog::NicknameDialog(const QString &current, QWidget *parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(QStringLiteral("修改昵称"));
    setFixedWidth(380);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(10);

    auto *caption = new QLabel(QStringLiteral("新的昵称"), this);
    caption->setObjectName(QStringLiteral("fieldCap"));
    layout->addWidget(caption);

    m_edit = new QLineEdit(this);
    m_edit->setAccessibleName(caption->text());
    m_edit->setMaxLength(kPlayerNameMaxLength);
    // The limit is set first, so a longer current name is cut to it; selecting it all lets typing
    // replace it.
    m_edit->setText(current);
    m_edit->selectAll();
    layout->addWidget(m_edit);

    auto *hint = new QLabel(QStringLiteral("1–16 个字符；不能有换行、【】这类符号。登录后会同步到服务器。"), this);
    hint->setObjectName(QStringLiteral("meEmpty"));
    hint->setWordWrap(true);
    layout->addWidget(hint);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("subtleButton"));
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("primaryButton"));
    // Return in the line clicks the default button.
    m_save->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(m_save);
    layout->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    m_edit->setFocus();
}

// Trimmed here, so the check in save() and the caller see the same text.
QString NicknameDialog::name() const
{
    return m_edit->text().trimmed();
}

void NicknameDialog::save()
{
    // Three spaces trim to nothing and are refused; the dialog stays open for another try.
    if (name().isEmpty()) {
        modal::warning(this, QStringLiteral("修改昵称"), QStringLiteral("昵称不能为空。"));
        return;
    }
    accept();
}
