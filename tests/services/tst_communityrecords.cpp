// The readers that turn the community service's post, comment and user
// objects into records: every key, the type rules, and values that must stay
// plain data.

#include "services/communityclient.h"
#include "support/testenv.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Every field of a record by its name, so one comparison covers all of them.
QVariantMap fields(const CommunityPost &p)
{
    // Each name here is also the JSON key that defaults() feeds back with a wrong type. A field
    // spelled unlike its key would put an unknown key into that object, and the real one would go
    // untested.
    return {{"id", p.id}, {"authorId", p.authorId}, {"author", p.author}, {"title", p.title},
            {"body", p.body}, {"kind", p.kind}, {"tag", p.tag}, {"hasImage", p.hasImage},
            {"favorited", p.favorited}, {"likes", p.likes}, {"liked", p.liked}, {"comments", p.comments},
            {"following", p.following}, {"authorHasAvatar", p.authorHasAvatar},
            {"authorAvatarVersion", p.authorAvatarVersion}, {"authorLevel", p.authorLevel},
            {"authorLevelTitle", p.authorLevelTitle}, {"authorLevelColor", p.authorLevelColor},
            {"authorIsAdmin", p.authorIsAdmin}, {"createdAt", p.createdAt}};
}

// The readers are compared only through these maps, so a field added to the struct stays unchecked
// until it is added here as well.
QVariantMap fields(const CommunityComment &c)
{
    return {{"id", c.id}, {"parentId", c.parentId}, {"authorId", c.authorId}, {"author", c.author},
            {"body", c.body}, {"replyToAuthor", c.replyToAuthor}, {"authorHasAvatar", c.authorHasAvatar},
            {"authorAvatarVersion", c.authorAvatarVersion}, {"authorLevel", c.authorLevel},
            {"authorLevelTitle", c.authorLevelTitle}, {"authorLevelColor", c.authorLevelColor},
            {"authorIsAdmin", c.authorIsAdmin}, {"createdAt", c.createdAt}};
}

QVariantMap fields(const CommunityUser &u)
{
    // "following" and "followingCount" are two fields filled from the single JSON key "following".
    // Listing both lets one comparison show that a number went to the count and left the flag
    // alone.
    return {{"id", u.id}, {"username", u.username}, {"nickname", u.nickname}, {"joinedAt", u.joinedAt},
            {"hasAvatar", u.hasAvatar}, {"avatarVersion", u.avatarVersion}, {"avatarStatus", u.avatarStatus},
            {"isAdmin", u.isAdmin}, {"level", u.level}, {"levelTitle", u.levelTitle},
            {"levelColor", u.levelColor}, {"levelExp", u.levelExp}, {"levelNextExp", u.levelNextExp},
            {"playedStories", u.playedStories}, {"postsCount", u.postsCount}, {"following", u.following},
            {"hasBackground", u.hasBackground}, {"backgroundVersion", u.backgroundVersion},
            {"backgroundPreset", u.backgroundPreset}, {"followers", u.followers},
            {"followingCount", u.followingCount}, {"isFollowing", u.isFollowing}, {"isSelf", u.isSelf}};
}

// Picks the reader by the record name in the data row. Whatever is neither "post" nor "comment"
// goes to the user reader, so a new kind of record needs its own branch before the last line.
QVariantMap read(const QString &record, const QJsonObject &object)
{
    if (record == QLatin1String("post"))
        return fields(CommunityClient::postFromJson(object));
    if (record == QLatin1String("comment"))
        return fields(CommunityClient::commentFromJson(object));
    return fields(CommunityClient::userFromJson(object));
}

// Text that does not parse, or whose top level is not an object, gives an empty object. A typing
// slip in a fixture therefore shows up as a record full of defaults, not as a parse error.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Every key with a value unlike its default.
const char *FullPost = R"({"id": 41, "authorId": 7, "author": "<b>阿青</b>", "title": "雨夜", "body": "第一行\n<script>x</script>",
    "kind": "work", "tag": "悬疑", "hasImage": true, "favorited": true, "likes": 12, "liked": true, "comments": 3,
    "following": true, "authorHasAvatar": true, "authorAvatarVersion": 5, "authorLevel": 4,
    "authorLevelTitle": "写手", "authorLevelColor": "#aa3300", "authorIsAdmin": true,
    "createdAt": "2024-05-01 12:00:00", "unknown": "ignored"})";

// The three ids differ (9, 4 and 7), as do the avatar version 2 and the level 3, so a reader that
// mixed up two of these keys would fail the comparison.
const char *FullComment = R"({"id": 9, "parentId": 4, "authorId": 7, "author": "阿青", "body": "<i>好</i>",
    "replyToAuthor": "老白", "authorHasAvatar": true, "authorAvatarVersion": 2, "authorLevel": 3,
    "authorLevelTitle": "读者", "authorLevelColor": "#112233", "authorIsAdmin": true, "createdAt": "2024-05-02"})";

// "following" is a number here, so the expected record has followingCount 21 and the flag still
// false. There is no "followingCount" key, because the reader takes the count from "following".
const char *FullUser = R"({"id": 7, "username": "aqing", "nickname": "阿青", "joinedAt": "2024-01-01 08:00:00",
    "hasAvatar": true, "avatarVersion": 6, "avatarStatus": "pending", "isAdmin": true, "level": 5,
    "levelTitle": "作家", "levelColor": "#ffcc00", "levelExp": 340, "levelNextExp": 500, "playedStories": 11,
    "postsCount": 8, "following": 21, "hasBackground": true, "backgroundVersion": 2, "backgroundPreset": "forest",
    "followers": 30, "isFollowing": true, "isSelf": true})";

}  // namespace

// Three table-driven tests over the same readers. Qt Test runs each function ending in _data first
// and then calls its partner once per row, so a new case is normally a new row and no new code.
class TestCommunityRecords : public QObject
{
    Q_OBJECT

private slots:
    void defaults_data();
    void defaults();
    void everyKeyIsRead_data();
    void everyKeyIsRead();
    void typeRules_data();
    void typeRules();
};

// The expected maps come from default-constructed structs, so they follow any change to the
// initialisers. That is why defaults() also checks the important values against literals.
void TestCommunityRecords::defaults_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QVariantMap>("expected");
    // Qt Test stores a streamed character literal as a QString, which is what the "record" column
    // declares. A value of another type would stop the run with a type mismatch.
    QTest::newRow("post") << "post" << fields(CommunityPost());
    QTest::newRow("comment") << "comment" << fields(CommunityComment());
    QTest::newRow("user") << "user" << fields(CommunityUser());
}

void TestCommunityRecords::defaults()
{
    QFETCH(QString, record);
    QFETCH(QVariantMap, expected);

    // The default record itself stands for "nothing": author level 1 for posts
    // and comments; id 0, level 1 and "approved" for users.
    if (record == QLatin1String("user")) {
        // These literals pin the defaults themselves. Without them a changed initialiser would
        // alter both sides of the comparison below and go unnoticed.
        QCOMPARE(expected.value("id").toInt(), 0);
        QCOMPARE(expected.value("level").toInt(), 1);
        QCOMPARE(expected.value("avatarStatus").toString(), QStringLiteral("approved"));
    } else {
        QCOMPARE(expected.value("authorLevel").toInt(), 1);
    }
    // An empty object must leave each listed field at its initial value, which proves that absent
    // keys do not overwrite defaults with zero or empty text.
    QCOMPARE(read(record, QJsonObject()), expected);
    // Keys of the wrong type everywhere read as if they were absent.
    QJsonObject wrong;
    // Text fields get the number 3, and numbers and flags get the text "3". For example "title"
    // becomes 3 and "likes" becomes "3"; a reader that converted between types would return "3" or
    // 3 instead of the default.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        wrong.insert(it.key(), it.value().typeId() == QMetaType::QString ? QJsonValue(3) : QJsonValue("3"));
    // insert() replaces the "3" the loop left under this key for posts and users. A comment has no
    // such field, so there it is simply one more unknown key.
    wrong.insert("following", QJsonValue("12"));  // neither flag nor count
    QCOMPARE(read(record, wrong), expected);
}

void TestCommunityRecords::everyKeyIsRead_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariantMap>("expected");

    // FullPost is a raw literal, so its \n reaches the JSON parser as a backslash and an n and is
    // decoded there. The \n in the expected body is already a line feed, and the two must meet as
    // the same character.
    QTest::newRow("post") << "post" << QByteArray(FullPost)
                          << QVariantMap{{"id", 41}, {"authorId", 7}, {"author", "<b>阿青</b>"}, {"title", "雨夜"},
                                         {"body", "第一行\n<script>x</script>"}, {"kind", "work"}, {"tag", "悬疑"},
                                         {"hasImage", true}, {"favorited", true}, {"likes", 12}, {"liked", true},
                                         {"comments", 3}, {"following", true}, {"authorHasAvatar", true},
                                         {"authorAvatarVersion", 5}, {"authorLevel", 4}, {"authorLevelTitle", "写手"},
                                         {"authorLevelColor", "#aa3300"}, {"authorIsAdmin", true},
                                         {"createdAt", "2024-05-01 12:00:00"}};
    // The markup in the body is expected back character for character, including the tags, because
    // the reader hands text on without interpreting it.
    QTest::newRow("comment") << "comment" << QByteArray(FullComment)
                             << QVariantMap{{"id", 9}, {"parentId", 4}, {"authorId", 7}, {"author", "阿青"},
                                            {"body", "<i>好</i>"}, {"replyToAuthor", "老白"}, {"authorHasAvatar", true},
                                            {"authorAvatarVersion", 2}, {"authorLevel", 3}, {"authorLevelTitle", "读者"},
                                            {"authorLevelColor", "#112233"}, {"authorIsAdmin", true},
                                            {"createdAt", "2024-05-02"}};
    // The number 21 under "following" is expected as followingCount 21 with the flag false, while
    // isFollowing comes from a key of its own and is true.
    QTest::newRow("user") << "user" << QByteArray(FullUser)
                          << QVariantMap{{"id", 7}, {"username", "aqing"}, {"nickname", "阿青"},
                                         {"joinedAt", "2024-01-01 08:00:00"}, {"hasAvatar", true}, {"avatarVersion", 6},
                                         {"avatarStatus", "pending"}, {"isAdmin", true}, {"level", 5},
                                         {"levelTitle", "作家"}, {"levelColor", "#ffcc00"}, {"levelExp", 340},
                                         {"levelNextExp", 500}, {"playedStories", 11}, {"postsCount", 8},
                                         {"following", false}, {"hasBackground", true}, {"backgroundVersion", 2},
                                         {"backgroundPreset", "forest"}, {"followers", 30}, {"followingCount", 21},
                                         {"isFollowing", true}, {"isSelf", true}};
}

// Compares the whole record, so a key that is not read and a value that lands in the wrong field
// both fail. The post fixture also carries an unknown key, which must change nothing.
void TestCommunityRecords::everyKeyIsRead()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QVariantMap, expected);
    QCOMPARE(read(record, parse(json.constData())), expected);
}

// "key" is what goes into the JSON and "field" is what is looked at afterwards. They differ where
// a key feeds another field, as "following" does for followingCount, or where the key is unknown
// and a default is checked.
void TestCommunityRecords::typeRules_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    // Integers: whole JSON numbers inside the 32-bit range only.
    QTest::newRow("level 0 is a value") << "user" << "level" << QJsonValue(0) << "level" << QVariant(0);
    // A fraction is refused as a whole: the result is the default 1, not 2 from cutting 2.5 or 3
    // from rounding it.
    QTest::newRow("level fraction") << "user" << "level" << QJsonValue(2.5) << "level" << QVariant(1);
    // JSON has one number type, so 3.0 and 3 mean the same and both must be accepted.
    QTest::newRow("level whole double") << "user" << "level" << QJsonValue(3.0) << "level" << QVariant(3);
    QTest::newRow("level null") << "user" << "level" << QJsonValue(QJsonValue::Null) << "level" << QVariant(1);
    // 3000000000 is above the largest int, 2147483647. Plain narrowing would wrap it to
    // -1294967296, so the reader has to check the range first and fall back to 1.
    QTest::newRow("level beyond 32 bits") << "user" << "level" << QJsonValue(qint64(3000000000)) << "level" << QVariant(1);
    // The rule covers type and range only; a negative whole number passes unchanged, even for an
    // id.
    QTest::newRow("negative id") << "post" << "id" << QJsonValue(-4) << "id" << QVariant(-4);
    QTest::newRow("likes as digits") << "post" << "likes" << QJsonValue("12") << "likes" << QVariant(0);
    QTest::newRow("likes as bool") << "post" << "likes" << QJsonValue(true) << "likes" << QVariant(0);
    // The key "other" is unknown to the comment reader, so this row looks at the default of a
    // record built from an object that is not empty.
    QTest::newRow("comment level absent default") << "comment" << "other" << QJsonValue(5) << "authorLevel" << QVariant(1);
    // Flags: JSON true and false only.
    QTest::newRow("liked as 1") << "post" << "liked" << QJsonValue(1) << "liked" << QVariant(false);
    // Text is not read as a flag even when it spells one, just as the number 1 is not in the row
    // before.
    QTest::newRow("liked as text") << "post" << "liked" << QJsonValue("true") << "liked" << QVariant(false);
    QTest::newRow("isAdmin true") << "user" << "isAdmin" << QJsonValue(true) << "isAdmin" << QVariant(true);
    // Texts: JSON strings only; markup stays as data.
    QTest::newRow("title as number") << "post" << "title" << QJsonValue(5) << "title" << QVariant(QString());
    // The entity &amp; must come back as five characters. A reader that stripped tags or decoded
    // entities would change this value.
    QTest::newRow("body with markup") << "comment" << "body" << QJsonValue("<img src=x onerror=y>&amp;")
                                      << "body" << QVariant(QStringLiteral("<img src=x onerror=y>&amp;"));
    QTest::newRow("nickname array") << "user" << "nickname" << QJsonValue(QJsonArray{"a"}) << "nickname" << QVariant(QString());
    // The moderation state of the avatar.
    QTest::newRow("avatarStatus empty") << "user" << "avatarStatus" << QJsonValue("") << "avatarStatus" << QVariant("approved");
    // Null, a number and an empty string all end as "approved", so for this field an empty text
    // counts as missing, unlike for the other texts.
    QTest::newRow("avatarStatus null") << "user" << "avatarStatus" << QJsonValue(QJsonValue::Null) << "avatarStatus" << QVariant("approved");
    QTest::newRow("avatarStatus number") << "user" << "avatarStatus" << QJsonValue(1) << "avatarStatus" << QVariant("approved");
    QTest::newRow("avatarStatus pending") << "user" << "avatarStatus" << QJsonValue("pending") << "avatarStatus" << QVariant("pending");
    // "following" of a user: a flag or a count, never both.
    QTest::newRow("following true: flag") << "user" << "following" << QJsonValue(true) << "following" << QVariant(true);
    // The flag and the count are checked in separate rows because each row looks at one field.
    // True must not leak into the count as 1.
    QTest::newRow("following true: no count") << "user" << "following" << QJsonValue(true) << "followingCount" << QVariant(0);
    QTest::newRow("following 12: count") << "user" << "following" << QJsonValue(12) << "followingCount" << QVariant(12);
    QTest::newRow("following 12: no flag") << "user" << "following" << QJsonValue(12) << "following" << QVariant(false);
    // 1.5 is no flag and no whole number, so the count stays 0 instead of becoming 1.
    QTest::newRow("following 1.5: neither") << "user" << "following" << QJsonValue(1.5) << "followingCount" << QVariant(0);
    QTest::newRow("following \"12\": no count") << "user" << "following" << QJsonValue("12") << "followingCount" << QVariant(0);
    QTest::newRow("following \"12\": no flag") << "user" << "following" << QJsonValue("12") << "following" << QVariant(false);
    // For a user the number 1 would be a count. A post has no count field, so the number is
    // dropped and the flag stays false.
    QTest::newRow("post following is a flag only") << "post" << "following" << QJsonValue(1) << "following" << QVariant(false);
}

// Builds an object with a single key, so whatever differs from the defaults can come only from
// that key.
void TestCommunityRecords::typeRules()
{
    QFETCH(QString, record);
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    QJsonObject object;
    object.insert(key, value);
    const QVariantMap result = read(record, object);
    // value() on a missing name returns an invalid QVariant, which would make a misspelt field
    // look like a wrong result. This check reports the name itself.
    QVERIFY2(result.contains(field), qPrintable(field));
    QCOMPARE(result.value(field), expected);
}

LOOMERY_TEST_MAIN(TestCommunityRecords)
#include "tst_communityrecords.moc"
