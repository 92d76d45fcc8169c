#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

// The small dialog "修改昵称": one line with the current name (at most 16
// characters, selected), a hint, "取消" and "保存". "保存" refuses a blank
// name with a warning and keeps the dialog open; otherwise it accepts.
class NicknameDialog : public QDialog
{
public:
    explicit NicknameDialog(const QString &current, QWidget *parent = nullptr);

    // The typed name, trimmed.
    QString name() const;
    QLineEdit *edit() const { return m_edit; }
    QPushButton *saveButton() const { return m_save; }

private:
    void save();

    QLineEdit *m_edit = nullptr;
    QPushButton *m_save = nullptr;
};
