/*
 * Builds the dialog that shows a merged-forward text. The text is parsed once into a record, every
 * entry becomes a framed block, and picture entries start as a waiting label that is handed to a
 * queue owned by the dialog. The queue limits the open requests, has the answers decoded, and
 * gives each finished label its picture and its click handler. Answers arrive long after the
 * building function has returned, when dialog, label or client may be gone, so the callbacks hold
 * guarded pointers and test them first.
 */
#include "chat/mergedforwardviewer.h"

#include "chat/chatformat.h"
#include "chat/chatpicturecache.h"
#include "chat/mergedforwardtext.h"
#include "services/communityclient.h"
#include "theme/themepalette.h"
#include "ui/displaytext.h"

#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The rule is placed directly before the colour, so it has to be empty or end with a semicolon:
// "font-size:12px; " gives "font-size:12px; color:…".
QString labelStyle(const QString &rule, const QString &colour)
{
    return QStringLiteral("QLabel { %1color:%2; background:transparent; border:none; }").arg(rule, colour);
}

QString pictureNoteStyle(const ThemePalette &palette)
{
    return QStringLiteral("QLabel { font-size:12px; color:%1; background:transparent; border:none; padding:4px 0; }")
        .arg(palette[ThemePalette::MUTED]);
}

// The plain format matters because names and contents come from messages: by default a QLabel
// guesses the format and would render markup found in them.
QLabel *plainLabel(const QString &text, const QString &style, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

// Pictures asked for at a time, and the bytes of answers kept for the
// enlarged view (beyond them a click asks again).
constexpr int PicturesAtATime = 3;
constexpr qint64 KeptPictureBytes = 24LL * 1024 * 1024;

// The pictures of one viewer: asked for a few at a time, in the record's
// order, and decoded away from the user-interface thread.
class PictureQueue : public QObject
{
public:
    using Fetch = std::function<void(MediaCallback)>;

    // Being a child of the viewer, the queue dies with it, and the guarded self in pending
    // callbacks then turns null.
    PictureQueue(QDialog *viewer, QString failedStyle) : QObject(viewer), m_viewer(viewer), m_failedStyle(std::move(failedStyle)) {}

    // Starts the request at once if a slot is free. Of five pictures added in a row with no answer
    // yet, three are asked for and two wait for next() to run after an answer.
    void add(MergedImageLabel *label, Fetch fetch)
    {
        m_waiting.append({label, std::move(fetch)});
        next();
    }

private:
    struct Picture
    {
        QPointer<MergedImageLabel> label;
        Fetch fetch;
    };

    void next()
    {
        while (m_asked < PicturesAtATime && !m_waiting.isEmpty()) {
            Picture picture = m_waiting.takeFirst();
            // A label that has gone is dropped without using up a slot.
            if (!picture.label)
                continue;
            // Counted before the call, so that an answer delivered from inside fetch would still
            // find its own request in the count.
            ++m_asked;
            const QPointer<PictureQueue> self(this);
            // The request is copied out because it is needed twice: now, and perhaps again when
            // the finished picture is clicked.
            const Fetch fetch = picture.fetch;
            const QPointer<MergedImageLabel> label = picture.label;
            fetch([self, label, fetch](bool ok, const QByteArray &bytes, const QString &) {
                if (!self)
                    return;
                // The slot is freed when the answer arrives, not when the picture is decoded, so
                // the limit covers open requests and not decoding work.
                --self->m_asked;
                // A failed request is passed on as empty bytes, so it ends in the same note as an
                // answer without content.
                self->answered(label, fetch, ok ? bytes : QByteArray());
                self->next();
            });
        }
    }

    // Takes the bytes of one answer to a finished label. The label gets its click handler only
    // after a successful decode, so waiting and failed pictures do not react to clicks.
    void answered(const QPointer<MergedImageLabel> &label, const Fetch &fetch, const QByteArray &bytes)
    {
        if (!label)
            return;
        if (bytes.isEmpty()) {
            failed(label);
            return;
        }
        // The box is 360 by 320 in logical pixels, but decoding works in device pixels: at a ratio
        // of 1.5 the target is 540 by 480. The same ratio is captured for the pixmap, which would
        // otherwise be drawn 1.5 times too large.
        const qreal ratio = label->devicePixelRatioF();
        const QSize target(qRound(360 * ratio), qRound(320 * ratio));
        const QPointer<PictureQueue> self(this);
        fitServicePictureLater(bytes, target, PictureFit::Fit, label, [self, label, fetch, bytes, ratio](const FittedPicture &fitted) {
            // The viewer may have been closed during decoding, so both pointers are tested again.
            if (!self || !label)
                return;
            if (fitted.image.isNull()) {
                self->failed(label);
                return;
            }
            QPixmap picture = QPixmap::fromImage(fitted.image);
            picture.setDevicePixelRatio(ratio);
            label->setText(QString());
            label->setPixmap(picture);
            label->setCursor(Qt::PointingHandCursor);
            label->setToolTip(QStringLiteral("点击查看大图"));
            // The bytes, not the decoded picture, wait for a click, as long
            // as the viewer's budget lasts; past it a click asks again.
            QByteArray kept;
            // The budget is never given back while the viewer lives. With 20 MiB kept, a picture
            // of 5 MiB is refused, but a later one of 3 MiB still fits.
            if (self->m_kept + bytes.size() <= KeptPictureBytes) {
                self->m_kept += bytes.size();
                kept = bytes;
            }
            const QPointer<QDialog> viewer = self->m_viewer;
            // The handler holds the viewer and the request but not the queue, which is why
            // enlarge() is static. A request made from here bypasses the queue, so it neither
            // waits for a slot nor counts as one.
            label->onClick = [viewer, fetch, kept] {
                if (!kept.isEmpty()) {
                    enlarge(viewer, kept);
                    return;
                }
                fetch([viewer](bool ok, const QByteArray &again, const QString &) {
                    // When asking again fails, nothing opens and the small picture stays as it
                    // was.
                    if (ok)
                        enlarge(viewer, again);
                });
            };
        });
    }

    // Reached for a failed or empty answer and also for bytes that do not decode. Setting the text
    // replaces the waiting note.
    void failed(MergedImageLabel *label)
    {
        label->setText(QStringLiteral("图片仅原会话内可查看"));
        label->setStyleSheet(m_failedStyle);
    }

    // The picture at its own size, reduced to fit 900 by 720 when larger.
    static void enlarge(const QPointer<QDialog> &viewer, const QByteArray &bytes)
    {
        if (!viewer)
            return;
        // As with the small pictures, the limit is turned into device pixels, here with the ratio
        // of the viewer.
        const qreal ratio = viewer->devicePixelRatioF();
        const QSize target(qRound(900 * ratio), qRound(720 * ratio));
        fitServicePictureLater(bytes, target, PictureFit::Within, viewer, [viewer](const FittedPicture &fitted) {
            if (!viewer || fitted.image.isNull())
                return;
            QPixmap picture = QPixmap::fromImage(fitted.image);
            // The size on screen follows from the original and not from the decoded image: 1800 by
            // 1000 becomes 900 by 500 logical pixels. If the decoded image is 1800 wide, the
            // pixmap ratio is then 1800 / 900 = 2. The inner maximum prevents a division by zero,
            // and the outer one keeps the ratio from falling below 1.
            QSize logical = fitted.original;
            if (logical.width() > 900 || logical.height() > 720)
                logical = logical.scaled(900, 720, Qt::KeepAspectRatio);
            picture.setDevicePixelRatio(std::max(1.0, qreal(fitted.image.width()) / std::max(1, logical.width())));
            // The viewer is the parent, so an enlarged picture that is still open goes away
            // together with it.
            auto *dialog = new QDialog(viewer);
            dialog->setAttribute(Qt::WA_DeleteOnClose);
            dialog->setObjectName(QStringLiteral("mergedPictureView"));
            dialog->setWindowTitle(QStringLiteral("查看图片"));
            auto *layout = new QVBoxLayout(dialog);
            layout->setContentsMargins(8, 8, 8, 8);
            auto *label = new QLabel(dialog);
            label->setPixmap(picture);
            layout->addWidget(label);
            dialog->show();
        });
    }

    QPointer<QDialog> m_viewer;
    QString m_failedStyle;
    QList<Picture> m_waiting;
    int m_asked = 0;
    qint64 m_kept = 0;
};

}  // namespace

MergedImageLabel::~MergedImageLabel() = default;

void MergedImageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // onClick is empty until a picture has been shown, and calling an empty std::function would
    // throw.
    if (event->button() == Qt::LeftButton && onClick)
        onClick();
    QLabel::mouseReleaseEvent(event);
}

void showMergedForwardViewer(QWidget *parent, const QString &text, CommunityClient *client, const QString &theme)
{
    if (!parent)
        return;
    const ThemePalette &palette = themePalette(normalizeThemeId(theme));
    const MergedForwardText::Record record = MergedForwardText::read(text);

    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("mergedForwardViewer"));
    dialog->setWindowTitle(QStringLiteral("合并转发的聊天记录"));
    const QScreen *screen = dialog->screen();
    // The height follows the screen within bounds: 600 available pixels give 510, 450 give the
    // minimum of 420, and 1080 give the maximum of 620.
    dialog->resize(500, screen ? std::clamp(screen->availableGeometry().height() - 90, 420, 620) : 620);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    // Title, names and texts are shortened for display only; the copy button uses the full text
    // from the record.
    QLabel *title = plainLabel(cutWithEllipsis(record.title, ShownNameLength),
                               labelStyle(QStringLiteral("font-size:16px; font-weight:600; "), palette[ThemePalette::TEXT]),
                               dialog);
    title->setObjectName(QStringLiteral("mergedTitle"));
    title->setWordWrap(true);
    layout->addWidget(title);
    QLabel *count = plainLabel(QStringLiteral("共 %1 条消息").arg(record.count),
                               labelStyle(QStringLiteral("font-size:12px; "), palette[ThemePalette::MUTED]), dialog);
    count->setObjectName(QStringLiteral("mergedCount"));
    layout->addWidget(count);

    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("mergedEntries"));
    content->setAutoFillBackground(false);
    auto *entries = new QVBoxLayout(content);
    entries->setContentsMargins(0, 0, 2, 0);
    entries->setSpacing(8);
    // Keeps a few entries together at the top instead of spreading them over the height of the
    // scroll area.
    entries->setAlignment(Qt::AlignTop);
    // The scroll area takes ownership of the content widget here. The layout has to be installed
    // before this call, or the content would not become visible.
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    const QString nameStyle =
        labelStyle(QStringLiteral("font-size:12px; font-weight:600; "), palette[ThemePalette::ACCENT]);
    const QString textStyle = labelStyle(QStringLiteral("font-size:13px; "), palette[ThemePalette::TEXT]);
    const QString noteStyle = pictureNoteStyle(palette);
    // Decided once at opening. Without a client or a login token no picture is queued, and each
    // picture entry says that it cannot be viewed.
    const bool online = client && client->hasToken();
    // A queued request may run much later than this function, so the client is guarded and tested
    // at that moment.
    const QPointer<CommunityClient> guardedClient(client);
    auto *pictures = new PictureQueue(dialog, noteStyle);
    for (const MergedForwardText::Entry &entry : record.entries) {
        auto *frame = new QFrame(content);
        frame->setObjectName(QStringLiteral("mergedEntry"));
        frame->setStyleSheet(QStringLiteral("QFrame#mergedEntry { background:%1; border:1px solid %2; "
                                            "border-radius:10px; }")
                                 .arg(palette[ThemePalette::CARD_ALT], palette[ThemePalette::BORDER]));
        auto *frameLayout = new QVBoxLayout(frame);
        frameLayout->setContentsMargins(12, 9, 12, 10);
        frameLayout->setSpacing(5);
        frameLayout->addWidget(plainLabel(cutWithEllipsis(entry.name, ShownNameLength), nameStyle, frame));
        if (entry.picture) {
            auto *picture = new MergedImageLabel(frame);
            picture->setTextFormat(Qt::PlainText);
            picture->setText(QStringLiteral("图片加载中…"));
            picture->setStyleSheet(noteStyle);
            picture->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            frameLayout->addWidget(picture);
            // An entry matches at most one of the two markers, so it has either a token or ids. An
            // id that did not fit an int is 0 and ends in the last branch.
            if (online && !entry.token.isEmpty()) {
                const QString token = entry.token;
                pictures->add(picture, [guardedClient, token](MediaCallback done) {
                    if (guardedClient)
                        guardedClient->fetchForwardMedia(token, std::move(done));
                });
            } else if (online && entry.messageId > 0) {
                // The values are copied because the record is local to this function while the
                // request may still be waiting after it returns.
                const int peerId = entry.peerId;
                const int messageId = entry.messageId;
                pictures->add(picture, [guardedClient, peerId, messageId](MediaCallback done) {
                    if (guardedClient)
                        guardedClient->fetchMessageMedia(peerId, messageId, std::move(done));
                });
            } else {
                picture->setText(QStringLiteral("图片无法查看"));
            }
        } else {
            QLabel *body = plainLabel(cutWithEllipsis(entry.content, ChatBubbleLength), textStyle, frame);
            body->setWordWrap(true);
            body->setTextInteractionFlags(Qt::TextSelectableByMouse);
            frameLayout->addWidget(body);
        }
        entries->addWidget(frame);
    }
    // A text that consists of a title line alone gives no entries, and the area would otherwise
    // stay blank.
    if (entries->isEmpty())
        entries->addWidget(plainLabel(QStringLiteral("这条合并转发没有内容"),
                                      labelStyle(QStringLiteral("font-size:13px; "), palette[ThemePalette::MUTED]),
                                      content));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *copyAll = new QPushButton(QStringLiteral("复制全部"), dialog);
    copyAll->setObjectName(QStringLiteral("ghostButton"));
    // Buttons in a dialog react to Enter by default. Turning that off here leaves Enter to the
    // close button, so it cannot overwrite the clipboard by accident.
    copyAll->setAutoDefault(false);
    auto *close = new QPushButton(QStringLiteral("关闭"), dialog);
    close->setObjectName(QStringLiteral("commPrimary"));
    buttons->addWidget(copyAll);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Taken by value for the click handler, which outlives the record.
    const QString copyText = record.copyText;
    QObject::connect(copyAll, &QPushButton::clicked, dialog,
                     [copyText] { QGuiApplication::clipboard()->setText(copyText); });
    // Accepting hides the dialog and, with the delete-on-close attribute set above, also deletes
    // it together with the queue.
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->show();
}
