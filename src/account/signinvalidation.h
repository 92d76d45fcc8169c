#pragma once

#include <QString>

// What the visible sign-in form holds when it is submitted. Texts are as
// typed; the checks decide what is trimmed.
struct AuthFormInput
{
    bool login = true;  // the login form; false for the registration form
    QString account;
    QString password;
    QString nickname;  // registration only
    QString confirm;   // registration only
};

// The first local refusal of the form, in the order the page checks them, or
// an empty text when the form may be sent. The account's characters and its
// minimum length are left to the service.
QString authFormError(const AuthFormInput &input);

// The shortest password a registration accepts, in characters.
inline constexpr int kMinPasswordLength = 6;
