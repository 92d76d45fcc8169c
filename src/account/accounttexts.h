#pragma once

#include <QString>

// The fixed texts of the sign-in page and of the account session, kept in one
// place so the page, the session code and the tests read the same bytes.
namespace accounttext {

// Sign-in card
QString eyebrow();        // "栎 湾 扮 演 者"
QString title();          // "先登录，再落笔"
QString subtitle();
QString note();
QString loginTab();       // "登录"
QString registerTab();    // "注册"
QString loginButton();    // "登 录"
QString registerButton(); // "注 册"
QString loggingIn();      // "登录中…"
QString registering();    // "注册中…"
QString toRegisterLink(); // shown in login mode
QString toLoginLink();    // shown in registration mode
QString offlineButton();

// Form fields: placeholders
QString loginAccountPlaceholder();
QString loginPasswordPlaceholder();
QString registerAccountPlaceholder();
QString registerNicknamePlaceholder();
QString registerPasswordPlaceholder();
QString registerConfirmPlaceholder();

// Messages of the page
QString registered();      // hint after a successful registration
QString restoring();       // hint while a remembered session is restored
QString sessionExpired();  // error when the remembered session was refused
QString noUserInAnswer();  // error when a sign-in answer names no account
// Part of every "the session has expired" error text of the community client.
QString expiredMarker();

// The login gate
QString loginGateTitle();
QString loginGateText();

// Logout
QString logoutTitle();
QString logoutQuestion();

// The one-time notice after the first entry
QString noticeTitle();
QString noticeText();

// The name shown for the player when no name is known at all.
QString fallbackPlayerName();  // "旅人"

}  // namespace accounttext
