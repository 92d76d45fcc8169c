#pragma once

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

class QButtonGroup;
class QLabel;
class QPushButton;

// The choice the background dialog holds: at most one of a preset and a
// picture, and whether anything was chosen at all.
struct BackgroundEdit
{
    QString preset;        // starts as the user's preset; empty for none
    QByteArray imageBytes; // the prepared JPEG of a picked picture
    bool changed = false;
};

// The dialog "主页背景": a preview, the six preset buttons, "从电脑选图片",
// "清除背景", "取消" and "保存". It keeps the choice and paints the preview;
// picking a file and saving are the window's (it connects pickButton() and
// saveButton()).
class BackgroundDialog : public QDialog
{
public:
    BackgroundDialog(const QString &currentPreset, const QString &themeId, QWidget *parent = nullptr);

    const BackgroundEdit &edit() const { return m_edit; }
    QLabel *preview() const { return m_preview; }
    QPushButton *pickButton() const { return m_pick; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *saveButton() const { return m_save; }
    const QList<QPushButton *> &presetButtons() const { return m_presetButtons; }

    // A preset button's effect: the preset replaces any picture.
    void choosePreset(const QString &key);
    // "清除背景": no preset and no picture; every preset button unchecked.
    void clearChoice();
    // A picked, cropped and encoded picture replaces any preset.
    void choosePicture(const QByteArray &jpeg);
    // "保存" while the upload runs: disabled, "正在保存…"; and back.
    void setSaving(bool saving);

private:
    void uncheckPresets();

    BackgroundEdit m_edit;
    QString m_theme;
    QLabel *m_preview = nullptr;
    QPushButton *m_pick = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_save = nullptr;
    QList<QPushButton *> m_presetButtons;
    QButtonGroup *m_group = nullptr;
};
