#include "tutorial/tutorialoverlay.h"

TutorialOverlay::TutorialOverlay(QWidget *page)
    : QWidget(page)
{
    setObjectName(QStringLiteral("tutorialOverlay"));
    setAttribute(Qt::WA_StyledBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    hide();
}
