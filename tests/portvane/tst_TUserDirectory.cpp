#include "TUserDirectory.h"

#include "TADOConnection.h"
#include "TVostrelDatabase.h"
#include "TestDatabases.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>

using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;
using testdb::TVostrelUser;

namespace {

const QList<TVostrelUser> Users = {
    {"Петров", "петров-1", false, 5, {}},
    {"Админ", "secret", true, 0, {}},
    {"Без хеша", "", true, 0, QString()},
    {"Испорченный", "x", true, 0, QString("$argon2id$v=19$m=8,t=1,p=1$broken")},
};

}  // namespace

class TestTUserDirectory : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Declared after dir_, so it is destroyed first, before the folder holding its file is
    // removed.
    db::TADOConnection connection_;

private slots:
    void initTestCase() {
        const QString file = dir_.filePath("users.sqlite");
        connection_.SetConnectionString(
            TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.126.0", Users)));
        connection_.Open();
    }

    void PasswordMatchesCases_data() {
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("matches");
        const QString hash = testdb::FastPasswordHash("пароль");
        QTest::newRow("right") << hash << "пароль" << true;
        QTest::newRow("wrong") << hash << "Пароль" << false;
        QTest::newRow("empty password") << hash << "" << false;
        QTest::newRow("empty hash") << ""
                                    << "" << false;
        QTest::newRow("empty hash, any password") << ""
                                                  << "пароль" << false;
        QTest::newRow("truncated hash") << hash.left(hash.size() - 5) << "пароль" << false;
        QTest::newRow("not a hash") << "пароль"
                                    << "пароль" << false;
        QTest::newRow("too long") << hash + QString(200, 'A') << "пароль" << false;
        QTest::newRow("hash with a space before") << " " + hash << "пароль" << false;
    }
    void PasswordMatchesCases() {
        QFETCH(QString, hash);
        QFETCH(QString, password);
        QFETCH(bool, matches);
        QCOMPARE(PasswordMatches(hash, password), matches);
    }

    // Another scheme of libsodium is not the argon2id hash.
    void Argon2iHashIsRefused() {
        char hash[crypto_pwhash_STRBYTES];
        // The password is right and the hash well formed, so a refusal can come only from the
        // scheme. Argon2i needs at least 3 passes, hence the 3.
        QCOMPARE(crypto_pwhash_argon2i_str(hash, "p", 1, 3, crypto_pwhash_argon2i_MEMLIMIT_MIN), 0);
        QVERIFY(!PasswordMatches(QString::fromLatin1(hash), "p"));
    }

    // Петров is inserted first but sorts last, so a list left in kod order fails: by name the kods
    // run 2, 3, 4, 1. QStringList::sort compares code units, which suits these names because each
    // starts with a capital Cyrillic letter.
    void UsersByName() {
        const QList<TUserEntry> users = TUserDirectory(&connection_).Users();
        QStringList names;
        for (const TUserEntry& user : users) names.append(user.Name);
        QStringList sorted = names;
        sorted.sort();
        QCOMPARE(names.size(), 4);
        QCOMPARE(names, sorted);
        QCOMPARE(users[names.indexOf("Петров")].Kod, 1);
    }

    // As the login list offers them, from the database's own rows.
    void UsersInReadingOrder() {
        const QString file = dir_.filePath("names.sqlite");
        QList<TVostrelUser> named;
        for (const char* name : {"user10", "", "user3", "Яков", "admin", "User2", "иванов", "user1", "  "})
            named.append({name, QString(), false, 0, QString()});
        db::TADOConnection connection;
        connection.SetConnectionString(
            TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf("1.126.0", named)));
        connection.Open();
        QStringList names;
        for (const TUserEntry& user : TUserDirectory(&connection).Users()) names.append(user.Name);
        QCOMPARE(names.mid(0, 7), (QStringList{"иванов", "Яков", "admin", "user1", "User2", "user3", "user10"}));
        QCOMPARE(names.size(), 9);
        QVERIFY(names[7].trimmed().isEmpty() && names[8].trimmed().isEmpty());
    }

    // In the refused rows admin, group and master are not compared, since VerifyCases returns once
    // Verify gives no user.
    void VerifyCases_data() {
        QTest::addColumn<int>("kod");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("master");
        QTest::newRow("master") << 1 << "петров-1" << true << false << 2 << 5;
        QTest::newRow("administrator") << 2 << "secret" << true << true << 1 << 0;
        QTest::newRow("wrong password") << 2 << "Secret" << false << false << 0 << 0;
        QTest::newRow("empty stored hash") << 3 << "" << false << false << 0 << 0;
        QTest::newRow("malformed stored hash") << 4 << "x" << false << false << 0 << 0;
        QTest::newRow("no such user") << 99 << "secret" << false << false << 0 << 0;
    }
    void VerifyCases() {
        QFETCH(int, kod);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(bool, admin);
        QFETCH(int, group);
        QFETCH(int, master);
        const std::optional<TLoggedUser> user = TUserDirectory(&connection_).Verify(kod, password);
        QCOMPARE(user.has_value(), accepted);
        if (!user) return;
        QCOMPARE(user->Kod, kod);
        QCOMPARE(user->IsAdmin, admin);
        QCOMPARE(user->GroupKod, group);
        QCOMPARE(user->KodMaster, master);
    }

    // Where the database marks users blocked, a blocked one is neither
    // offered nor let in, even with the right password.
    void BlockedUserIsLeftOutAndRefused() {
        QTemporaryDir dir;
        TVostrelDatabase base(TBackendKind::Sqlite, dir.filePath("blocked.sqlite"),
                              TVostrelShape::UsersOf("1.126.0", Users));
        db::TADOConnection& connection = base.Connection();
        connection.Execute("ALTER TABLE spusers ADD COLUMN IsBlocked BOOLEAN");
        connection.Execute("UPDATE spusers SET IsBlocked = CASE WHEN kod = 1 THEN 1 ELSE 0 END WHERE kod <> 3");
        const TUserDirectory directory(&connection);
        QStringList names;
        for (const TUserEntry& user : directory.Users()) names.append(user.Name);
        QVERIFY2(!names.contains("Петров") && names.contains("Админ") && names.contains("Без хеша"),
                 qPrintable(names.join(", ")));
        QVERIFY(!directory.Verify(1, "петров-1").has_value());
        QVERIFY(directory.Verify(2, "secret").has_value());
    }

    // Group 42 has no row in spusersgroup. The login still succeeds, but the user does not count
    // as an administrator.
    void GroupMissingIsNoAdministrator() {
        connection_.Execute("UPDATE spusers SET KodUserGroup = 42 WHERE kod = 2");
        const std::optional<TLoggedUser> user = TUserDirectory(&connection_).Verify(2, "secret");
        // Put back before the checks, because a failing QVERIFY leaves the method at once and kod
        // 2 would stay in group 42 for later tests on this connection.
        connection_.Execute("UPDATE spusers SET KodUserGroup = 1 WHERE kod = 2");
        QVERIFY(user.has_value());
        QVERIFY(!user->IsAdmin);
    }

    void MariaDbBooleanGroups() {
        QUARNEL_REQUIRE_MARIADB();
        db::TADOConnection connection;
        connection.SetConnectionString(TVostrelDatabase::Make(TBackendKind::MariaDb, "tst_tuserdirectory",
                                                              TVostrelShape::UsersOf("1.126.0", Users)));
        connection.Open();
        const TUserDirectory directory(&connection);
        QCOMPARE(directory.Users().size(), 4);
        QVERIFY(directory.Verify(2, "secret")->IsAdmin);
        QVERIFY(!directory.Verify(1, "петров-1")->IsAdmin);
        QVERIFY(!directory.Verify(1, "wrong").has_value());
        connection.Close();
        testdb::DropMariaDbDatabase("tst_tuserdirectory");
    }
};

QTEST_GUILESS_MAIN(TestTUserDirectory)
#include "tst_TUserDirectory.moc"
