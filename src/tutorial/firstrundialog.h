#pragma once

#include "tutorial/tutorialflags.h"

#include <QDialog>

class QCheckBox;

// The first-run prompt: offers the guided tour, lets a returning player mark
// every tour as seen, and can be switched off for later runs. The answer is
// the button that closed it; Escape or the title bar's close button leave it
// at None.
class FirstRunDialog : public QDialog
{
    Q_OBJECT

public:
    explicit FirstRunDialog(QWidget *parent);

    tutorialflags::FirstRunChoice choice() const { return m_choice; }
    bool dontAskAgain() const;

private:
    tutorialflags::FirstRunChoice m_choice = tutorialflags::FirstRunChoice::None;
    QCheckBox *m_check = nullptr;
};
