#pragma once

#include "app/mainwindow.h"

// Whether the inbox may talk to the community service: a client that holds a
// session token, and offline writing off. The polls, the badge, the messages
// page and the notifications dialog ask this, not the own user id.
inline bool inboxSignedIn(const MainWindow &window)
{
    return window.m_community && window.m_community->hasToken() && !window.m_offlineMode;
}
