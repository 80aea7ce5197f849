// The console's statement history on real files in a temporary folder.

#include "TSqlHistory.h"
#include "procAdmin.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kIdentity = "jet:/data/shop.mdb";

mode_t ModeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return 0;
    return status.st_mode & 07777;
}

// A history file as another console would have written it.
void WriteStored(const QString& path, const QString& identity, const QStringList& statements) {
    QJsonArray array;
    for (const QString& statement : statements) array.append(statement);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"database", identity}, {"statements", array}}).toJson());
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class tst_TSqlHistory : public QObject {
    Q_OBJECT

private slots:
    void init();

    void identityLeavesPasswordsOut_data();
    void identityLeavesPasswordsOut();
    void fileDatabaseIsKnownByItsFile();
    void fileNameOfADatabaseStaysAsItWas_data();
    void fileNameOfADatabaseStaysAsItWas();

    void keptNewestFirstInAnOwnerOnlyFile();
    void databasesKeepApart();
    void keepsTheNewest500();
    void addKeepsWhatAnotherConsoleAdded();
    void blankTextIsNotKept();
    void statementTooBigForTheFileIsLeftOut();

    void unusableFileReadsAsEmpty_data();
    void unusableFileReadsAsEmpty();
    void fileSpoiledMeanwhileKeepsSessionEntries();
    void fileThatCannotBeReplacedIsReported();
    void folderThatCannotBeMadeIsReported();

    void stepsThroughEntriesAndBackToTheDraft();

    void formerHistoryIsMovedOnce();
    void formerHistoryDoesNotHideTheCurrentOne();
    void unreadableFormerHistoryStays();
    void defaultFolderIsTheUsersState_data();
    void defaultFolderIsTheUsersState();

private:
    QString Folder() const { return dir_->filePath("history"); }
    QString Former() const { return dir_->filePath("config/Vostrel/QuarnelHistory"); }

    std::unique_ptr<QTemporaryDir> dir_;
};

void tst_TSqlHistory::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void tst_TSqlHistory::identityLeavesPasswordsOut_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("identity");
    QTest::newRow("MySQL, password in the middle") << 1 << "SERVER=db.local;PORT=3306;PWD=Secret1;DATABASE=shop;"
                                                   << "mysql:SERVER=db.local;PORT=3306;DATABASE=shop;";
    QTest::newRow("MySQL, any case, PASSWORD, blanks") << 1 << "server = db ; Password=Secret2;database=shop"
                                                       << "mysql:SERVER=db;DATABASE=shop;";
    QTest::newRow("MySQL, braced password with ; and }}") << 1 << "SERVER=db;pwd={Se;cr}}et3};DATABASE=shop;"
                                                          << "mysql:SERVER=db;DATABASE=shop;";
    QTest::newRow("MySQL, quotes dropped as the connection string does") << 1 << "\"SERVER=db;\"PWD=\"Secret4\";"
                                                                         << "mysql:SERVER=db;";
    QTest::newRow("MySQL, same place in other letters") << 1 << "server=db;database=shop;"
                                                        << "mysql:SERVER=db;DATABASE=shop;";
    QTest::newRow("Oracle") << 2 << " VOSTREL "
                            << "oracle:VOSTREL";
}

void tst_TSqlHistory::identityLeavesPasswordsOut() {
    QFETCH(int, kind);
    QFETCH(QString, location);
    QFETCH(QString, identity);
    TBasa basa;
    basa.Kind = kind;
    basa.Location = location;
    basa.UserName = "admin";
    basa.Password = "Secret0";
    QCOMPARE(TSqlHistory::DatabaseIdentity(basa), identity);
}

void tst_TSqlHistory::fileDatabaseIsKnownByItsFile() {
    const auto identityOf = [](qint32 kind, const QString& location) {
        TBasa basa;
        basa.Kind = kind;
        basa.Location = location;
        return TSqlHistory::DatabaseIdentity(basa);
    };
    QDir(dir_->path()).mkdir("base");
    const QString file = dir_->filePath("base/shop.mdb");
    WriteBytes(file, "x");
    QVERIFY(QFile::link(file, dir_->filePath("link.mdb")));
    const QString identity = identityOf(0, file);
    QCOMPARE(identity, "jet:" + QFileInfo(file).canonicalFilePath());
    QCOMPARE(identityOf(0, dir_->filePath("base/../base/shop.mdb")), identity);
    QCOMPARE(identityOf(0, dir_->filePath("link.mdb")), identity);
    QCOMPARE(identityOf(7, file), identity);  // every other kind is Jet
    QVERIFY(identityOf(0, dir_->filePath("base/other.mdb")) != identity);
}

// Users' histories are found by these names: a change to how a location is
// read must give every one of them again.
void tst_TSqlHistory::fileNameOfADatabaseStaysAsItWas_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("MySQL, plain") << 1 << "SERVER=db.local;PORT=3306;DATABASE=vostrel;"
                                  << "49b5536e9d0ca749615d8738f30022c3.json";
    QTest::newRow("MySQL, braced driver, blanks, user and braced password")
        << 1 << "Driver={MariaDB ODBC 3.1 Driver};server=10.0.0.5; port = 3307 ;database=shop;uid=admin;pwd={p;w}}d};"
        << "eff13e9cf7dc638076f68f9fb38861ef.json";
    QTest::newRow("MySQL, no closing ;, PASSWORD in other letters") << 1 << "DSN=vostrel;Password=x;Option=3"
                                                                    << "81b5cfec42fb5055bc53b5db57cac0e2.json";
    QTest::newRow("MySQL, a key twice, empty pairs, a value with =") << 1 << "SERVER=a;;SERVER=b; ;DATABASE=x=y;"
                                                                     << "c194984e0a8bc4c8da5d80b5288bb364.json";
    QTest::newRow("MySQL, a part without =") << 1 << "SERVER=db;NOVALUE;DATABASE=shop"
                                             << "6f39cf1bce749d9314efaa144ac1b26a.json";
    QTest::newRow("MySQL, quoted") << 1 << "\"SERVER=db\";DATABASE=\"shop\";"
                                   << "20c9aa065a6273882a7f8adb7504dc6e.json";
    QTest::newRow("MySQL, empty") << 1 << ""
                                  << "2186a70603f23a8058279c502f4846ab.json";
    QTest::newRow("Oracle") << 2 << " VOSTREL "
                            << "cbcfbd16fff8f0c9c40fca645b5b3ed4.json";
    QTest::newRow("Jet, a file that is not there") << 0 << "/nonexistent/vostrel/../vostrel/Vostrel.mdb"
                                                   << "2fa5d5d377a8f1c3ea07be7c0acde9bc.json";
}

void tst_TSqlHistory::fileNameOfADatabaseStaysAsItWas() {
    QFETCH(int, kind);
    QFETCH(QString, location);
    QFETCH(QString, fileName);
    TBasa basa;
    basa.Kind = kind;
    basa.Location = location;
    basa.Password = "Secret0";
    QCOMPARE(QFileInfo(TSqlHistory(Folder(), TSqlHistory::DatabaseIdentity(basa)).FilePath()).fileName(), fileName);
}

void tst_TSqlHistory::keptNewestFirstInAnOwnerOnlyFile() {
    const mode_t mask = ::umask(0);  // nothing of the file's mode may come from the umask
    {
        TSqlHistory history(Folder(), kIdentity);
        QVERIFY(history.Entries().isEmpty());
        QVERIFY(history.Error().isEmpty());
        QVERIFY(history.Add("select 1"));
        QVERIFY(history.Add("select kod\nfrom t -- строка"));
        QVERIFY(history.Add("delete from missing"));
        QCOMPARE(history.Entries(), QStringList({"delete from missing", "select kod\nfrom t -- строка", "select 1"}));
    }
    ::umask(mask);
    QCOMPARE(ModeOf(Folder()), mode_t(0700));
    const QString path = TSqlHistory(Folder(), kIdentity).FilePath();
    QCOMPARE(ModeOf(path), mode_t(0600));
    QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList({QFileInfo(path).fileName()}));
    TSqlHistory again(Folder(), kIdentity);
    QVERIFY(again.Error().isEmpty());
    QCOMPARE(again.Entries(), QStringList({"delete from missing", "select kod\nfrom t -- строка", "select 1"}));
}

void tst_TSqlHistory::databasesKeepApart() {
    TSqlHistory first(Folder(), "jet:/a.mdb");
    TSqlHistory second(Folder(), "mysql:SERVER=db;");
    QVERIFY(first.Add("select 'a'"));
    QVERIFY(second.Add("select 'b'"));
    QVERIFY(first.FilePath() != second.FilePath());
    QCOMPARE(TSqlHistory(Folder(), "jet:/a.mdb").Entries(), QStringList({"select 'a'"}));
    QCOMPARE(TSqlHistory(Folder(), "mysql:SERVER=db;").Entries(), QStringList({"select 'b'"}));
}

void tst_TSqlHistory::keepsTheNewest500() {
    QStringList stored;
    for (int i = 600; i >= 1; --i) stored << QString("select %1").arg(i);  // newest first, more than kept
    QDir().mkpath(Folder());
    WriteStored(TSqlHistory(Folder(), kIdentity).FilePath(), kIdentity, stored);
    TSqlHistory history(Folder(), kIdentity);
    QCOMPARE(history.Entries(), stored.mid(0, TSqlHistory::MaxEntries));
    QVERIFY(history.Add("select 601"));
    QCOMPARE(history.Entries().size(), TSqlHistory::MaxEntries);
    QCOMPARE(history.Entries().first(), QString("select 601"));
    QCOMPARE(history.Entries().last(), QString("select 102"));
    QCOMPARE(TSqlHistory(Folder(), kIdentity).Entries(), history.Entries());
}

void tst_TSqlHistory::addKeepsWhatAnotherConsoleAdded() {
    TSqlHistory mine(Folder(), kIdentity);
    TSqlHistory theirs(Folder(), kIdentity);
    QVERIFY(mine.Add("select 'mine'"));
    QVERIFY(theirs.Add("select 'theirs'"));
    QCOMPARE(theirs.Entries(), QStringList({"select 'theirs'", "select 'mine'"}));
    QVERIFY(mine.Add("select 'mine again'"));
    QCOMPARE(mine.Entries(), QStringList({"select 'mine again'", "select 'theirs'", "select 'mine'"}));
}

void tst_TSqlHistory::blankTextIsNotKept() {
    TSqlHistory history(Folder(), kIdentity);
    QVERIFY(history.Add("select 1"));
    QVERIFY(history.Add(" \n\t "));
    QVERIFY(history.Add(""));
    QCOMPARE(TSqlHistory(Folder(), kIdentity).Entries(), QStringList({"select 1"}));
    // The same statement twice is two runs.
    QVERIFY(history.Add("select 1"));
    QCOMPARE(history.Entries(), QStringList({"select 1", "select 1"}));
}

void tst_TSqlHistory::statementTooBigForTheFileIsLeftOut() {
    TSqlHistory history(Folder(), kIdentity);
    QVERIFY(history.Add("select 'small'"));
    const QString huge = "select '" + QString(TSqlHistory::MaxFileBytes, 'x') + "'";
    QVERIFY(history.Add(huge));
    QVERIFY(history.Add("select 'after'"));
    QCOMPARE(history.Entries(), QStringList({"select 'after'", "select 'small'"}));
    QVERIFY(QFileInfo(history.FilePath()).size() <= TSqlHistory::MaxFileBytes);
    // One that leaves no room for the older ones pushes them out.
    const QString big = "select '" + QString(TSqlHistory::MaxFileBytes - 70, 'y') + "'";
    QVERIFY(history.Add(big));
    QCOMPARE(history.Entries(), QStringList({big}));
    TSqlHistory reread(Folder(), kIdentity);
    QVERIFY2(reread.Error().isEmpty(), qPrintable(reread.Error()));
    QCOMPARE(reread.Entries(), QStringList({big}));
}

void tst_TSqlHistory::unusableFileReadsAsEmpty_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("reported");
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("not JSON") << "garbage" << true;
    QTest::newRow("cut short") << "cut" << true;
    QTest::newRow("no statements list") << "shape" << true;
    QTest::newRow("a statement not text") << "number" << true;
    QTest::newRow("another database's") << "other" << true;
    QTest::newRow("bigger than the limit") << "oversized" << true;
    QTest::newRow("a link to a good file") << "link" << true;
    QTest::newRow("a pipe") << "fifo" << true;
}

void tst_TSqlHistory::unusableFileReadsAsEmpty() {
    QFETCH(QString, what);
    QFETCH(bool, reported);
    QDir().mkpath(Folder());
    const QString path = TSqlHistory(Folder(), kIdentity).FilePath();
    const QString good = dir_->filePath("good.json");
    WriteStored(good, kIdentity, {"select 'good'"});
    if (what == "garbage") WriteBytes(path, "\x01\x02 not a history");
    if (what == "cut") WriteBytes(path, "{\"database\":\"jet:/data/shop.mdb\",\"statements\":[\"sel");
    if (what == "shape") WriteBytes(path, "{\"database\":\"jet:/data/shop.mdb\",\"statements\":\"select 1\"}");
    if (what == "number") WriteBytes(path, "{\"database\":\"jet:/data/shop.mdb\",\"statements\":[\"a\",5]}");
    if (what == "other") WriteStored(path, "jet:/data/other.mdb", {"select 'other'"});
    if (what == "oversized") {
        WriteStored(path, kIdentity, {"select 'good'"});
        QFile file(path);
        QVERIFY(file.resize(TSqlHistory::MaxFileBytes + 1));  // blanks after the JSON: valid, but too big
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(file.size() - 1);
        file.write(" ");
    }
    if (what == "link") QVERIFY(QFile::link(good, path));
    if (what == "fifo") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

    TSqlHistory history(Folder(), kIdentity);  // a pipe without a writer must not block here
    QVERIFY(history.Entries().isEmpty());
    QCOMPARE(!history.Error().isEmpty(), reported);
    if (reported) QVERIFY2(history.Error().contains(path), qPrintable(history.Error()));

    // The next statement replaces what was there with a sound file, and
    // never writes through a link.
    history.Add("select 'next'");
    QCOMPARE(TSqlHistory(Folder(), kIdentity).Entries(), QStringList({"select 'next'"}));
    QVERIFY(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
    QCOMPARE(ModeOf(path), mode_t(0600));
    QFile goodFile(good);
    QVERIFY(goodFile.open(QIODevice::ReadOnly));
    const QByteArray linked = goodFile.readAll();
    QVERIFY(linked.contains("select 'good'") && !linked.contains("select 'next'"));
}

void tst_TSqlHistory::fileSpoiledMeanwhileKeepsSessionEntries() {
    TSqlHistory history(Folder(), kIdentity);
    QVERIFY(history.Add("select 1"));
    WriteBytes(history.FilePath(), "spoiled");
    QVERIFY(!history.Add("select 2"));  // reported, but nothing lost
    QVERIFY(history.Error().contains(history.FilePath()));
    QCOMPARE(history.Entries(), QStringList({"select 2", "select 1"}));
    QCOMPARE(TSqlHistory(Folder(), kIdentity).Entries(), QStringList({"select 2", "select 1"}));
}

void tst_TSqlHistory::fileThatCannotBeReplacedIsReported() {
    QDir().mkpath(Folder());
    const QString path = TSqlHistory(Folder(), kIdentity).FilePath();
    QVERIFY(QDir().mkdir(path));  // a folder where the file belongs
    TSqlHistory history(Folder(), kIdentity);
    QVERIFY(!history.Error().isEmpty());
    QVERIFY(!history.Add("select 1"));
    QVERIFY2(history.Error().contains(path), qPrintable(history.Error()));
    QCOMPARE(history.Entries(), QStringList({"select 1"}));                         // still there to step through
    QCOMPARE(QDir(Folder()).entryList(QDir::Files | QDir::Hidden), QStringList());  // no temporary file left
}

void tst_TSqlHistory::folderThatCannotBeMadeIsReported() {
    WriteBytes(dir_->filePath("plain"), "a file, not a folder");
    TSqlHistory history(dir_->filePath("plain/history"), kIdentity);
    QVERIFY(!history.Add("select 1"));
    QVERIFY2(history.Error().contains("plain/history"), qPrintable(history.Error()));
}

void tst_TSqlHistory::stepsThroughEntriesAndBackToTheDraft() {
    TSqlHistory history(Folder(), kIdentity);
    for (const char* statement : {"select 'a'", "select 'b'", "select 'c'"}) QVERIFY(history.Add(statement));
    QString text = "select 'draft";
    QVERIFY(!history.StepNewer(&text));
    QCOMPARE(text, QString("select 'draft"));
    QVERIFY(history.StepOlder(&text));
    QCOMPARE(text, QString("select 'c'"));
    text = "edited while looking";  // the draft stays the text from before the walk
    QVERIFY(history.StepOlder(&text));
    QCOMPARE(text, QString("select 'b'"));
    QVERIFY(history.StepOlder(&text));
    QCOMPARE(text, QString("select 'a'"));
    QVERIFY(!history.StepOlder(&text));
    QCOMPARE(text, QString("select 'a'"));
    QVERIFY(history.StepNewer(&text));
    QCOMPARE(text, QString("select 'b'"));
    QVERIFY(history.StepNewer(&text));
    QVERIFY(history.StepNewer(&text));
    QCOMPARE(text, QString("select 'draft"));
    QVERIFY(!history.StepNewer(&text));
    // A run ends the walk: the next step starts again from the newest.
    QVERIFY(history.StepOlder(&text));
    QVERIFY(history.StepOlder(&text));
    QVERIFY(history.Add("select 'd'"));
    QVERIFY(history.StepOlder(&text));
    QCOMPARE(text, QString("select 'd'"));

    TSqlHistory empty(dir_->filePath("none"), kIdentity);
    text = "typed";
    QVERIFY(!empty.StepOlder(&text));
    QCOMPARE(text, QString("typed"));
}

// Written at the new place, then gone from the old: a later start reads only the new one.
void tst_TSqlHistory::formerHistoryIsMovedOnce() {
    QVERIFY(QDir().mkpath(Former()));
    const QString former = TSqlHistory(Former(), kIdentity).FilePath();
    WriteStored(former, kIdentity, {"select 2", "select 1"});
    const TSqlHistory moved(Folder(), kIdentity, Former());
    QCOMPARE(moved.Error(), QString());
    QCOMPARE(moved.Entries(), QStringList({"select 2", "select 1"}));
    QVERIFY(QFileInfo(moved.FilePath()).isFile());
    QCOMPARE(ModeOf(moved.FilePath()), mode_t(0600));
    QVERIFY(!QFileInfo::exists(former));
    QVERIFY(!QFileInfo::exists(Former()));

    QVERIFY(QDir().mkpath(Former()));
    WriteStored(former, kIdentity, {"select 'stale'"});
    QCOMPARE(TSqlHistory(Folder(), kIdentity, Former()).Entries(), QStringList({"select 2", "select 1"}));
}

void tst_TSqlHistory::formerHistoryDoesNotHideTheCurrentOne() {
    QVERIFY(QDir().mkpath(Former()));
    const QString former = TSqlHistory(Former(), kIdentity).FilePath();
    WriteStored(former, kIdentity, {"select 'old'"});
    QVERIFY(TSqlHistory(Folder(), kIdentity).Add("select 'new'"));
    QCOMPARE(TSqlHistory(Folder(), kIdentity, Former()).Entries(), QStringList({"select 'new'"}));
    QVERIFY(QFileInfo::exists(former));
}

void tst_TSqlHistory::unreadableFormerHistoryStays() {
    QVERIFY(QDir().mkpath(Former()));
    const QString former = TSqlHistory(Former(), kIdentity).FilePath();
    WriteBytes(former, "{not json");
    const TSqlHistory history(Folder(), kIdentity, Former());
    QVERIFY2(history.Error().contains(former), qPrintable(history.Error()));
    QVERIFY(history.Entries().isEmpty());
    QVERIFY(QFileInfo::exists(former));
    QVERIFY(!QFileInfo::exists(history.FilePath()));
}

void tst_TSqlHistory::defaultFolderIsTheUsersState_data() {
    QTest::addColumn<QString>("stateHome");  // @ is a folder of the test
    QTest::addColumn<QString>("folder");
    QTest::newRow("XDG_STATE_HOME") << "@/state"
                                    << "@/state/Vostrel/QuarnelHistory";
    QTest::newRow("unset") << QString() << "@/home/.local/state/Vostrel/QuarnelHistory";
    QTest::newRow("relative, which the rules ignore") << "state"
                                                      << "@/home/.local/state/Vostrel/QuarnelHistory";
}

void tst_TSqlHistory::defaultFolderIsTheUsersState() {
    QFETCH(QString, stateHome);
    QFETCH(QString, folder);
    const QByteArray home = qgetenv("HOME");
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const bool hadState = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    qputenv("HOME", dir_->filePath("home").toUtf8());
    if (stateHome.isNull())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", QString(stateHome).replace("@", dir_->path()).toUtf8());
    const QString found = TSqlHistory::DefaultFolder();
    qputenv("HOME", home);
    if (hadState)
        qputenv("XDG_STATE_HOME", state);
    else
        qunsetenv("XDG_STATE_HOME");
    QCOMPARE(found, folder.replace("@", dir_->path()));
}

QTEST_GUILESS_MAIN(tst_TSqlHistory)
#include "tst_TSqlHistory.moc"
