/*
 * Checks the start page buttons that match the form's values, skipping any whose pointer is null.
 */
#include "story/setup/setupbuttons.h"

#include "app/mainwindow.h"
#include "story/setup/storypresets.h"

#include <QPushButton>

void checkPresetButtons(MainWindow &window, const QString &preset)
{
    if (window.m_glassPresetButton)
        window.m_glassPresetButton->setChecked(preset == QLatin1String(kPresetGlass));
    if (window.m_blankPresetButton)
        window.m_blankPresetButton->setChecked(preset == QLatin1String(kPresetBlank));
}

void checkGenderButton(MainWindow &window)
{
    // Put back at the end rather than set to false, so a caller that is already filling the form
    // stays guarded.
    const bool filling = window.m_fillingForm;
    window.m_fillingForm = true;
    if (window.m_femaleButton && window.m_gender == QStringLiteral("女"))
        window.m_femaleButton->setChecked(true);
    else if (window.m_maleButton)
        window.m_maleButton->setChecked(true);
    window.m_fillingForm = filling;
}
