// The sign-in page: one centred card with the login and registration forms,
// the primary button, the two message lines and the way into offline writing.
#include "app/mainwindow.h"

#include "account/accounttexts.h"
#include "account/signinicon.h"
#include "account/signinvalidation.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSizePolicy>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Text is shown literally, so markup characters in it stay visible. Wrapping lets a long text grow
// downwards, since the card's width is fixed.
QLabel *cardLabel(const QString &objectName, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// A password field masks its input and gets no clear button; the other fields get one. The parent
// page owns the returned field.
QLineEdit *authInput(const QString &accessibleName, const QString &placeholder, int maxLength, bool password,
                     QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("authInput"));
    edit->setAccessibleName(accessibleName);
    edit->setPlaceholderText(placeholder);
    // The limit also cuts text set from code. The login and registration account fields both use
    // 20, so an account carried over after registration fits whole; raise one and the other has to
    // follow.
    edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    else
        edit->setClearButtonEnabled(true);
    return edit;
}

// Object names are shared here: both tabs are "authTab", and the switch link and the offline
// button are both "authLink". The accessible name is what tells such buttons apart.
QPushButton *authButton(const QString &objectName, const QString &text, const QString &accessibleName,
                        QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(accessibleName);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Hands back the page and, through layout, the box its fields go into. The pointer is written
// without a check, so it must not be null; the page owns the layout.
QWidget *formPage(QWidget *parent, QVBoxLayout **layout)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("authFormPage"));
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 4, 0, 0);
    (*layout)->setSpacing(8);
    return page;
}

// The form stack takes the height of the form it shows, so the short login
// form has no empty band under it where the registration fields would be.
void fitStackToCurrentPage(QStackedWidget *stack)
{
    for (int i = 0; i < stack->count(); ++i) {
        QWidget *page = stack->widget(i);
        const bool current = i == stack->currentIndex();
        // A stacked layout takes the largest size hint of its pages but counts an Ignored height
        // as zero. With login current, the four registration fields therefore add nothing to the
        // height.
        page->setSizePolicy(QSizePolicy::Preferred, current ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    }
    // The new policies change the stack's size hint, and the card's layout has to be told to ask
    // for it again.
    stack->updateGeometry();
}

}  // namespace

// Builds the page from top to bottom, wires its signals and ends in setAuthMode(true), which gives
// tabs, link, button and message lines their starting state. That call uses all of these widgets,
// so it has to stay last.
void MainWindow::buildAuthPage()
{
    // Created without a parent; adding it to the window's stack at the end gives it its owner.
    m_authPage = new QWidget;
    m_authPage->setObjectName(QStringLiteral("authPage"));
    auto *pageLayout = new QVBoxLayout(m_authPage);
    pageLayout->setContentsMargins(24, 24, 24, 24);
    pageLayout->setSpacing(0);

    auto *card = new QWidget(m_authPage);
    card->setObjectName(QStringLiteral("authCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    // With side margins of 36 each, 442 leaves 370 pixels for the fields and the wrapped texts.
    card->setFixedWidth(442);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(36, 30, 36, 28);
    cardLayout->setSpacing(9);

    auto *icon = new QLabel(card);
    icon->setObjectName(QStringLiteral("authIcon"));
    icon->setFixedHeight(kAuthIconSide);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(authIconPixmap());
    cardLayout->addWidget(icon, 0, Qt::AlignHCenter);
    cardLayout->addWidget(cardLabel(QStringLiteral("authEyebrow"), accounttext::eyebrow(), card));
    cardLayout->addWidget(cardLabel(QStringLiteral("authTitle"), accounttext::title(), card));
    cardLayout->addWidget(cardLabel(QStringLiteral("authSub"), accounttext::subtitle(), card));
    cardLayout->addSpacing(8);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(6);
    m_loginTab = authButton(QStringLiteral("authTab"), accounttext::loginTab(), QStringLiteral("登录页签"), card);
    m_registerTab =
        authButton(QStringLiteral("authTab"), accounttext::registerTab(), QStringLiteral("注册页签"), card);
    // The toggled connections below need checkable tabs. No button group keeps them exclusive;
    // setAuthMode does that by setting both.
    m_loginTab->setCheckable(true);
    m_registerTab->setCheckable(true);
    tabs->addWidget(m_loginTab);
    tabs->addWidget(m_registerTab);
    cardLayout->addLayout(tabs);

    m_authForms = new QStackedWidget(card);
    m_authForms->setObjectName(QStringLiteral("authForms"));
    QVBoxLayout *loginLayout = nullptr;
    QWidget *loginPage = formPage(m_authForms, &loginLayout);
    m_loginAccountEdit = authInput(QStringLiteral("登录账号"), accounttext::loginAccountPlaceholder(), 20, false,
                                   loginPage);
    m_loginPasswordEdit = authInput(QStringLiteral("登录密码"), accounttext::loginPasswordPlaceholder(), 64, true,
                                    loginPage);
    loginLayout->addWidget(m_loginAccountEdit);
    loginLayout->addWidget(m_loginPasswordEdit);
    // The order of adding is a rule: login must be page 0 and registration page 1, because
    // setAuthMode, refreshAuthPrimary and submitAuth tell the forms apart by index.
    m_authForms->addWidget(loginPage);

    QVBoxLayout *registerLayout = nullptr;
    QWidget *registerPage = formPage(m_authForms, &registerLayout);
    m_registerAccountEdit = authInput(QStringLiteral("注册账号"), accounttext::registerAccountPlaceholder(), 20,
                                      false, registerPage);
    m_registerNicknameEdit = authInput(QStringLiteral("注册昵称"), accounttext::registerNicknamePlaceholder(), 24,
                                       false, registerPage);
    m_registerPasswordEdit = authInput(QStringLiteral("注册密码"), accounttext::registerPasswordPlaceholder(), 64,
                                       true, registerPage);
    m_registerConfirmEdit = authInput(QStringLiteral("确认密码"), accounttext::registerConfirmPlaceholder(), 64,
                                      true, registerPage);
    registerLayout->addWidget(m_registerAccountEdit);
    registerLayout->addWidget(m_registerNicknameEdit);
    registerLayout->addWidget(m_registerPasswordEdit);
    registerLayout->addWidget(m_registerConfirmEdit);
    m_authForms->addWidget(registerPage);
    cardLayout->addWidget(m_authForms);

    m_authError = new QLabel(card);
    m_authError->setObjectName(QStringLiteral("authError"));
    m_authHint = new QLabel(card);
    m_authHint->setObjectName(QStringLiteral("authHint"));
    // Both lines are hidden explicitly, so showing the page does not show them too, and a hidden
    // line takes no room in the card.
    for (QLabel *line : {m_authError, m_authHint}) {
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        line->hide();
        cardLayout->addWidget(line);
    }
    cardLayout->addSpacing(4);

    m_authPrimary = authButton(QStringLiteral("authPrimary"), accounttext::loginButton(), QStringLiteral("登录按钮"),
                               card);
    m_authPrimary->setMinimumHeight(44);
    m_authPrimary->setDefault(true);
    cardLayout->addWidget(m_authPrimary);
    m_authLink = authButton(QStringLiteral("authLink"), accounttext::toRegisterLink(), QStringLiteral("切换登录注册"),
                            card);
    cardLayout->addWidget(m_authLink);
    m_offlineButton = authButton(QStringLiteral("authLink"), accounttext::offlineButton(), QStringLiteral("离线写作"),
                                 card);
    cardLayout->addWidget(m_offlineButton);
    cardLayout->addSpacing(2);
    cardLayout->addWidget(cardLabel(QStringLiteral("authNote"), accounttext::note(), card));

    // The card is centred by stretches rather than an alignment flag, so the
    // page lays it out at its own width: a message line that wraps to two
    // lines then grows the card instead of squeezing the fields.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(card);
    row->addStretch(1);
    pageLayout->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);

    // Every activation toggles a checkable tab: a click, Space, and the
    // accessibility "Toggle" action (which emits no clicked). Activating the
    // checked tab unchecks it; setAuthMode checks it again.
    connect(m_loginTab, &QPushButton::toggled, this, [this] { setAuthMode(true); });
    // The toggled value is ignored, as each tab stands for a fixed form. Clicking the unchecked
    // register tab calls setAuthMode(false), which then unchecks the login tab.
    connect(m_registerTab, &QPushButton::toggled, this, [this] { setAuthMode(false); });
    connect(m_authLink, &QPushButton::clicked, this, [this] {
        // Flips the form: on registration (index 1) the test is true and login comes up, on login
        // (index 0) it is false and registration does.
        setAuthMode(m_authForms->currentIndex() != 0);
    });
    connect(m_authPrimary, &QPushButton::clicked, this, &MainWindow::submitAuth);
    // Return submits from the three password fields; the account and nickname fields are not
    // connected.
    for (QLineEdit *password : {m_loginPasswordEdit, m_registerPasswordEdit, m_registerConfirmEdit})
        connect(password, &QLineEdit::returnPressed, this, &MainWindow::submitAuth);
    connect(m_offlineButton, &QPushButton::clicked, this, [this] {
        // Set before enterApp so that the pages it refreshes already see the mode. While it is on,
        // ensureCommunityLogin refuses and saveNickname writes to the local settings even if a
        // token is held; applyCommunityUser turns it off again.
        m_offlineMode = true;
        enterApp();
    });

    m_ui->stack->addWidget(m_authPage);
    setAuthMode(true);
}

// The one place that switches forms, used by the tabs, the link, a logout and a finished
// registration. Typed text stays in the fields, but both message lines are emptied, so a caller
// with something to say must set its message afterwards.
void MainWindow::setAuthMode(bool login)
{
    // A null stack means the page has not been built, and the other widgets used below come from
    // the same build.
    if (!m_authForms)
        return;
    m_authForms->setCurrentIndex(login ? 0 : 1);
    fitStackToCurrentPage(m_authForms);
    {
        // The tabs' own toggled signals would call back in here.
        const QSignalBlocker blockLogin(m_loginTab);
        const QSignalBlocker blockRegister(m_registerTab);
        m_loginTab->setChecked(login);
        m_registerTab->setChecked(!login);
    }
    // Reads the stack's current index, so it has to follow the switch above.
    refreshAuthPrimary();
    m_authLink->setText(login ? accounttext::toRegisterLink() : accounttext::toLoginLink());
    for (QLabel *line : {m_authError, m_authHint}) {
        line->clear();
        line->hide();
    }
}

// The primary button follows the visible form and the request in flight: it is
// disabled while any request of the page runs (the restore included) and
// names the request it waits for.
void MainWindow::refreshAuthPrimary()
{
    if (!m_authPrimary || !m_authForms)
        return;
    const bool login = m_authForms->currentIndex() == 0;
    // A restore gets no text of its own: the button keeps the form's label and is merely disabled,
    // while restoreSession announces itself in the hint line.
    QString text = login ? accounttext::loginButton() : accounttext::registerButton();
    if (m_authRequest == AuthRequest::Login)
        text = accounttext::loggingIn();
    else if (m_authRequest == AuthRequest::Registration)
        text = accounttext::registering();
    m_authPrimary->setText(text);
    // The accessible name follows the form and not the request, so it stays the same while the
    // visible text reports progress.
    m_authPrimary->setAccessibleName(login ? QStringLiteral("登录按钮") : QStringLiteral("注册按钮"));
    m_authPrimary->setEnabled(m_authRequest == AuthRequest::None);
}

// The error takes the place of the hint, so a failed restore does not leave its progress text
// standing beside the reason.
void MainWindow::showAuthError(const QString &text)
{
    if (!m_authError)
        return;
    m_authError->setText(text);
    m_authError->show();
    if (m_authHint)
        m_authHint->hide();
}

// Checks the visible form locally, then sends a login or a registration. m_authRequest is set
// before sending and reset first thing in the answer; in between the button is disabled and
// further submissions return early.
void MainWindow::submitAuth()
{
    if (!m_community || !m_authForms)
        return;
    // One request at a time: a click, Return in a password field or a restore
    // still running make a second submission do nothing.
    if (m_authRequest != AuthRequest::None)
        return;

    const bool login = m_authForms->currentIndex() == 0;
    m_authError->hide();
    m_authHint->hide();

    // For a login, nickname and confirm keep their defaults; input.login tells the check which
    // form it is looking at.
    AuthFormInput input;
    input.login = login;
    input.account = login ? m_loginAccountEdit->text() : m_registerAccountEdit->text();
    input.password = login ? m_loginPasswordEdit->text() : m_registerPasswordEdit->text();
    if (!login) {
        input.nickname = m_registerNicknameEdit->text();
        input.confirm = m_registerConfirmEdit->text();
    }
    // An empty result means the form may be sent. A refusal returns before m_authRequest changes,
    // so the player can correct the field and submit again.
    const QString refusal = authFormError(input);
    if (!refusal.isEmpty()) {
        showAuthError(refusal);
        return;
    }
    // Spaces around the account are dropped, while the password is sent exactly as typed.
    const QString account = input.account.trimmed();

    if (login) {
        m_authRequest = AuthRequest::Login;
        refreshAuthPrimary();
        const int generation = m_accountGeneration;
        m_community->login(account, input.password,
                           [this, generation](bool ok, const QJsonObject &reply, const QString &error) {
                               // Freed before the generation check: an answer dropped after a
                               // logout must still release the button, or the page could not
                               // submit again.
                               m_authRequest = AuthRequest::None;
                               refreshAuthPrimary();
                               // A logout since the request went out: the player
                               // no longer wants this sign-in.
                               if (generation != m_accountGeneration)
                                   return;
                               if (!ok) {
                                   showAuthError(error);
                                   return;
                               }
                               const CommunityUser user =
                                   CommunityClient::userFromJson(reply.value(QLatin1String("user")).toObject());
                               // A sign-in that names no account signs nobody in.
                               if (user.id <= 0) {
                                   showAuthError(accounttext::noUserInAnswer());
                                   return;
                               }
                               // The token is stored before the user is applied, so the refreshes
                               // in applyCommunityUser and enterApp already run with the session
                               // held.
                               m_community->setToken(reply.value(QLatin1String("token")).toString());
                               applyCommunityUser(user);
                               enterApp();
                           });
        return;
    }

    // Registering signs nobody in: the reply's content is ignored and no token is stored. Success
    // leads to the login form with the account filled in and the cursor in the empty password
    // field.
    m_authRequest = AuthRequest::Registration;
    refreshAuthPrimary();
    m_community->registerUser(account, input.password, input.nickname.trimmed(),
                              [this, account](bool ok, const QJsonObject &, const QString &error) {
                                  m_authRequest = AuthRequest::None;
                                  refreshAuthPrimary();
                                  if (!ok) {
                                      showAuthError(error);
                                      return;
                                  }
                                  // Must come before the hint is set, because it clears both
                                  // message lines.
                                  setAuthMode(true);
                                  m_loginAccountEdit->setText(account);
                                  m_loginPasswordEdit->clear();
                                  m_loginPasswordEdit->setFocus();
                                  m_authHint->setText(accounttext::registered());
                                  m_authHint->show();
                              });
}
