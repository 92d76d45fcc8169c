#pragma once

class ChatWindow;

// "多选" of the private chat: the user ticks messages of the window in a
// modal list, the pictures among them get forward-media tokens (all asked for
// at once; the text is composed once, when the last answer is in, with the
// peer-and-id marker for every picture whose token did not come), the forward
// picker chooses a user, and one merged-forward text goes to them. A window
// that closes meanwhile ends it silently.
void mergeForward(ChatWindow &window);
