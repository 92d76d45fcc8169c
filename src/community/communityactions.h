#pragma once

#include "community/communitycards.h"

#include <QSize>

#include <functional>

class MainWindow;
class QLabel;
class QPushButton;
class QWidget;

// The toggles and the picture download that the feed cards and the post view
// share. Each holds a guarded pointer to its widget and does nothing once it
// is gone, write-backs into the feed's posts included; a toggle's button is
// disabled while its request runs.
namespace communityaction {

// The signed-in user as the cards see them.
CardViewer viewerOf(const MainWindow &window);

// Like and favourite: the button takes the service's answer and the feed's
// post gets it. After a failure the button is usable again with its old text
// and check mark, and a warning titled "点赞" / "收藏" shows the error.
void toggleLike(MainWindow &window, QPushButton *button, int postId, QWidget *warningParent);
// Unfavouriting while the feed shows the favourites refreshes the feed.
void toggleFavorite(MainWindow &window, QPushButton *button, int postId, QWidget *warningParent);
// Follow: "已关注" or "关注" from the answer; with markPosts, every feed post of
// the user gets the new state. A failure warns under the title "关注".
void toggleFollow(MainWindow &window, QPushButton *button, int userId, QWidget *warningParent, bool markPosts);
// The follow button of a user's profile: as toggleFollow with markPosts, and
// while the request runs the button reads "处理中…"; a failure puts the old
// text back, a success hands the user's new follower count to followers.
// Nothing happens when the button is disabled.
void toggleProfileFollow(MainWindow &window, QPushButton *button, int userId, QWidget *warningParent,
                         std::function<void(int)> followers);

// Downloads the post's picture into the label at the size fit gives for the
// picture's own size; a failed download or bytes that are no picture hide it.
void loadPostPicture(MainWindow &window, QLabel *label, int postId, QSize (*fit)(const QSize &));

}  // namespace communityaction
