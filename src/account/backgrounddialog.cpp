/*
 * Lets the user choose a profile background and previews the choice without saving it. Preset
 * clicks, the clear button and the window's call with a picked picture each end in one method that
 * updates m_edit, marks it changed and repaints the preview. Those methods keep preset and picture
 * exclusive by emptying one whenever the other is set. The preset buttons mirror that state
 * through an exclusive button group, which has to be loosened briefly when no preset applies.
 */
#include "account/backgrounddialog.h"

#include "account/profilebackground.h"
#include "ui/avatars.h"
#include "ui/pictures.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fills the button with a diagonal gradient from the preset's first colour to its second. The
// border is always 2px wide and only changes colour on hover or when checked, so the button's
// content does not shift.
QString presetButtonStyle(const BackgroundPreset &preset)
{
    return QStringLiteral("QPushButton { border:2px solid transparent; border-radius:10px; background: "
                          "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); color:#FFFFFF; "
                          "font-weight:600; }QPushButton:hover { border-color: rgba(255,255,255,0.55); "
                          "}QPushButton:checked { border-color:#FFFFFF; }")
        .arg(preset.first.name(), preset.second.name());
}

}  // namespace

BackgroundDialog::BackgroundDialog(const QString &currentPreset, const QString &themeId, QWidget *parent)
    : QDialog(parent), m_theme(themeId)
{
    // Only the preset is filled in; changed stays false, so opening the dialog does not count as a
    // choice.
    m_edit.preset = currentPreset;
    setObjectName(QStringLiteral("profileDialog"));
    setWindowTitle(QStringLiteral("主页背景"));
    setModal(true);
    resize(560, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(12);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("bgPreview"));
    m_preview->setFixedSize(320, 80);
    m_preview->setScaledContents(true);
    m_preview->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);

    auto *caption = new QLabel(QStringLiteral("挑一套预设"), this);
    caption->setObjectName(QStringLiteral("cardCap"));
    layout->addWidget(caption);

    auto *presets = new QHBoxLayout;
    presets->setSpacing(8);
    m_group = new QButtonGroup(this);
    // With an exclusive group, checking one preset unchecks the previous one, and a click on the
    // checked button cannot uncheck it.
    m_group->setExclusive(true);
    for (const BackgroundPreset &preset : backgroundPresets()) {
        QPushButton *button = ui::pointerButton(preset.name, "bgPresetButton", this);
        button->setCheckable(true);
        button->setFixedHeight(58);
        button->setStyleSheet(presetButtonStyle(preset));
        // setChecked() does not emit clicked, so marking the current preset here never reaches
        // choosePreset(). If no key matches, every button starts unchecked.
        button->setChecked(preset.key == currentPreset);
        m_group->addButton(button);
        m_presetButtons.append(button);
        presets->addWidget(button, 1);
        // The lambda keeps its own copy of the key, since the loop's reference is gone by the time
        // a click arrives.
        const QString key = preset.key;
        connect(button, &QPushButton::clicked, this, [this, key] { choosePreset(key); });
    }
    layout->addLayout(presets);

    auto *note = new QLabel(QStringLiteral("背景对其他玩家也可见。选图后可以拖动、缩放，用框子圈出想展示的部分，"
                                           "或者直接用上面的渐变。"),
                            this);
    note->setObjectName(QStringLiteral("cardMeta"));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto *sources = new QHBoxLayout;
    sources->setSpacing(8);
    m_pick = ui::pointerButton(QStringLiteral("从电脑选图片"), "subtleButton", this);
    m_clear = ui::pointerButton(QStringLiteral("清除背景"), "subtleButton", this);
    sources->addWidget(m_pick);
    sources->addWidget(m_clear);
    sources->addStretch(1);
    layout->addLayout(sources);
    layout->addStretch(1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    QPushButton *cancel = ui::pointerButton(QStringLiteral("取消"), "subtleButton", this);
    m_save = ui::pointerButton(QStringLiteral("保存"), "dialogPrimary", this);
    actions->addWidget(cancel);
    actions->addWidget(m_save);
    layout->addLayout(actions);

    connect(m_clear, &QPushButton::clicked, this, [this] { clearChoice(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Leaves the buttons alone: on a click, Qt has already checked the right one. Choosing the current
// preset again still sets changed.
void BackgroundDialog::choosePreset(const QString &key)
{
    m_edit.preset = key;
    m_edit.imageBytes.clear();
    m_edit.changed = true;
    m_preview->setPixmap(paintBackgroundPreset(key, m_preview->size(), m_preview->devicePixelRatioF(), m_theme));
}

void BackgroundDialog::clearChoice()
{
    m_edit.preset.clear();
    m_edit.imageBytes.clear();
    m_edit.changed = true;
    uncheckPresets();
    // The default background is only painted here; m_edit.preset stays empty, which is how "no
    // preset" is told apart from a chosen one.
    m_preview->setPixmap(paintBackgroundPreset(QLatin1String(kDefaultBackgroundKey), m_preview->size(),
                                               m_preview->devicePixelRatioF(), m_theme));
}

void BackgroundDialog::choosePicture(const QByteArray &jpeg)
{
    m_edit.imageBytes = jpeg;
    m_edit.preset.clear();
    m_edit.changed = true;
    uncheckPresets();
    // The preview is decoded from the encoded bytes themselves, so it shows what m_edit holds, not
    // the picture before encoding.
    const QImage picture = decodeServicePicture(jpeg);
    m_preview->setPixmap(roundedCoverPixmap(QPixmap::fromImage(picture), m_preview->size(), 16,
                                            m_preview->devicePixelRatioF()));
}

void BackgroundDialog::setSaving(bool saving)
{
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("正在保存…") : QStringLiteral("保存"));
}

void BackgroundDialog::uncheckPresets()
{
    // An exclusive group keeps one button checked; it lets go for the unchecking.
    m_group->setExclusive(false);
    for (QPushButton *button : m_presetButtons)
        button->setChecked(false);
    // Restored only after the loop; otherwise later clicks could leave several presets checked at
    // once.
    m_group->setExclusive(true);
}
