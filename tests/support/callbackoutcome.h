/*
 * Builds callbacks that copy their arguments into an Outcome owned by the caller.
 */
#pragma once

#include "services/communityclient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Records what a community-client callback was called with, and how often.
struct Outcome
{
    // Counts up while the other fields are overwritten, so a repeated callback shows as 2.
    int calls = 0;
    bool ok = false;
    QJsonObject object;
    QByteArray bytes;
    QString error;
};

// The callback holds a reference, so the Outcome must outlive it.
inline JsonCallback jsonInto(Outcome &out)
{
    return [&out](bool ok, const QJsonObject &object, const QString &error) {
        ++out.calls;
        out.ok = ok;
        out.object = object;
        out.error = error;
    };
}

inline MediaCallback mediaInto(Outcome &out)
{
    return [&out](bool ok, const QByteArray &bytes, const QString &error) {
        ++out.calls;
        out.ok = ok;
        out.bytes = bytes;
        out.error = error;
    };
}
