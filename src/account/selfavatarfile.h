#pragma once

#include <QString>

// Where the own avatar is kept between runs: "self-avatar.png" in the per-user
// application-data folder, which is created when missing. Empty when the
// platform offers no such folder.
QString selfAvatarCachePath();
