#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TCommitDroppingProxy.h"
#include "TSmallDisk.h"
#include "TTransferSession.h"
#include "TUserAccounts.h"
#include "TWorkLogStamp.h"
#include "TestCluster.h"
#include "TestDatabases.h"
#include "TestQueries.h"
#include "TransferPlan.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Cyrillic letters and an inner space make the hash, the password file and the terminal input all
// carry UTF-8 and keep blanks. The same text must reach the command by each of these routes, or
// the login fails.
const QString AdminPassword = QStringLiteral("Адм1н пароль");
// Belongs to an account that can log in but is no administrator, so a refusal of it is about
// rights and not about the password.
const QString PriemPassword = QStringLiteral("priem-7Qz");
// Serves as the wrong administrator password and as the wrong server password. It is unusual
// enough that FindSecret would not find it in the output by chance.
const QString WrongPassword = QStringLiteral("not-the-password-4Kx");
// Deliberately far from DestRows: after a copy, a row count equal to the source's can hardly be
// the destination's old one.
constexpr int SourceRows = 2000;
// Large enough that the progress line is redrawn many times and that a signal sent once the basa
// table starts still arrives before the run ends.
constexpr int BigSourceRows = 15000;
constexpr int DestRows = 300;

// The command and vostrel-db must lie in the same directory as the test executable.
QString BinPath(const QString& name) { return QCoreApplication::applicationDirPath() + "/" + name; }

// A terminal for the command: the test holds the master side; the child
// opens the other side as its controlling terminal and standard error.
class TPseudoTerminal {
public:
    // O_NOCTTY keeps the new terminal from becoming the test process's own controlling terminal.
    // The other side can be opened only after grantpt and unlockpt. A failure at any of these
    // steps is not reported here; Opened tells of it.
    TPseudoTerminal() : master_(posix_openpt(O_RDWR | O_NOCTTY)) {
        grantpt(master_);
        unlockpt(master_);
        // ptsname returns a pointer to a static buffer, so the name is copied into the object at
        // once.
        slave_ = ptsname(master_);
        // A new pseudo-terminal has no size of its own. With 200 columns a whole progress line,
        // the table name at its end included, has room on one row, as the expressions that parse
        // it expect.
        winsize size = {};
        size.ws_col = 200;
        size.ws_row = 50;
        ioctl(master_, TIOCSWINSZ, &size);
        // RunProgram polls the terminal and the process in turn. A blocking read would stop that
        // loop whenever the command has nothing to say.
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~TPseudoTerminal() { close(master_); }
    // The object owns the descriptor. A copy would close the same number a second time, perhaps
    // after it had been given to another file.
    TPseudoTerminal(const TPseudoTerminal&) = delete;
    TPseudoTerminal& operator=(const TPseudoTerminal&) = delete;

    bool Opened() const { return master_ >= 0 && !slave_.isEmpty(); }
    QByteArray SlaveName() const { return slave_; }

    // Takes what is waiting and returns at once. The loop ends on an error as well as on zero, so
    // "nothing yet" and "the other side is closed" both look like an empty result. A chunk may end
    // in the middle of a UTF-8 character, which is why bytes are returned and the caller decodes
    // the joined text.
    QByteArray Read() {
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        return bytes;
    }
    // A short write fails the test. QVERIFY in a helper like this returns from the helper only;
    // the caller goes on.
    void Write(const QByteArray& bytes) {
        QVERIFY(write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size());
    }

private:
    int master_;
    QByteArray slave_;
};

struct TRun {
    // Stays -1 when the command was killed for taking too long or ended by a crash, so it matches
    // no exit code that a test expects.
    int Exit = -1;
    QString Out;
    QString Err;
    QString Terminal;  // what the command wrote on its terminal, when it had one
};

// What a test may do while the command runs: look at its standard output
// so far, and signal it.
using TWatch = std::function<void(QProcess& process, const QString& out)>;

// Runs the command in a session of its own, so that it never reaches the
// terminal the tests were started from; with `terminal` that becomes its
// controlling terminal and standard error, and `typed` is typed into it once
// `prompt` shows.
TRun RunProgram(const QString& program, const QStringList& arguments, TPseudoTerminal* terminal = nullptr,
                const QString& prompt = QString(), const QString& typed = QString(), const TWatch& watch = {}) {
    QProcess process;
    // Read before the fork and captured by value: the child then only uses bytes that are already
    // there.
    const QByteArray slave = terminal ? terminal->SlaveName() : QByteArray();
    process.setChildProcessModifier([slave] {
        // Must come first. Only a session leader without a controlling terminal can take one with
        // TIOCSCTTY below, and without a terminal argument the new session is what leaves the
        // command with none to ask on.
        setsid();
        if (slave.isEmpty()) return;
        const int fd = open(slave.constData(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        // Replaces the pipe that QProcess had set up for standard error. In a run with a terminal,
        // messages and progress therefore arrive in TRun::Terminal, and TRun::Err stays empty.
        dup2(fd, STDERR_FILENO);
        if (fd > STDERR_FILENO) close(fd);
    });
    process.start(program, arguments);
    // Standard input is at its end from the start, so a command that tried to read an answer from
    // it would get nothing instead of waiting.
    process.closeWriteChannel();
    TRun run;
    QByteArray out;
    QByteArray err;
    QByteArray screen;
    // With nothing to type the question counts as answered, and the prompt is never looked for.
    bool answered = typed.isEmpty();
    QElapsedTimer waited;
    waited.start();
    // The limit is 180 seconds. No event loop runs here, so the 20 ms wait both paces the polling
    // and lets QProcess take in output and notice the end of the child.
    while (process.state() != QProcess::NotRunning && waited.elapsed() < 180000) {
        process.waitForFinished(20);
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        // The watcher is given all output so far, not the latest piece, so a line that arrives in
        // two reads is still found whole. It is not called for a process that has ended, since it
        // may want to signal it.
        if (watch && process.state() != QProcess::NotRunning) watch(process, QString::fromUtf8(out));
        if (!terminal) continue;
        screen += terminal->Read();
        // The prompt too is searched in everything gathered. Typing has to wait for it: text sent
        // before the command turns echo off could show on the screen or be thrown away. Since the
        // prompt stays in the gathered text, the flag is what keeps the answer from being typed
        // again on the next round.
        if (!answered && QString::fromUtf8(screen).contains(prompt)) {
            terminal->Write(typed.toUtf8() + "\n");
            answered = true;
        }
    }
    // Only the time limit leads here. The output gathered so far is dropped and Exit keeps its -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.Err = "did not finish";
        return run;
    }
    // Takes what was written between the last poll and the end of the process, such as the closing
    // summary and the last progress frame.
    if (terminal) screen += terminal->Read();
    // After a crash the exit code has no meaning, so it is replaced by -1.
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(out + process.readAllStandardOutput());
    run.Err = QString::fromUtf8(err + process.readAllStandardError());
    run.Terminal = QString::fromUtf8(screen);
    return run;
}

// An empty result means success; anything else is a ready message with the command line and its
// output. Callers test it with isEmpty.
QString RunTool(const QStringList& arguments) {
    const TRun run = RunProgram(BinPath("vostrel-db"), arguments);
    if (run.Exit == 0) return QString();
    return "vostrel-db " + arguments.join(' ') + ": " + run.Err + run.Out;
}

QString Describe(const TRun& run) {
    // The three texts go in with a single call after the exit code. In that call a "%3" inside the
    // command's output is left as it is, whereas chained calls would take it for a place to fill.
    // The end of standard output is kept but the beginning of standard error, where the first
    // cause stands.
    return QString("exit %1\n--- stdout (end)\n%2\n--- stderr\n%3\n--- terminal (end)\n%4")
        .arg(run.Exit)
        .arg(run.Out.right(3000), run.Err.left(6000), run.Terminal.right(3000));
}

// Every password any run was given, and the texts they must never appear in.
QString FindSecret(const TRun& run) {
    // The server's password may be empty, and every text contains the empty string; hence the skip
    // in the loop. The terminal is searched as well, which shows whether a typed password was
    // echoed.
    const QStringList secrets{AdminPassword, PriemPassword, WrongPassword, testdb::MariaDbFacts().Password};
    for (const QString& secret : secrets) {
        if (secret.isEmpty()) continue;
        for (const QString* text : {&run.Out, &run.Err, &run.Terminal}) {
            if (text->contains(secret)) return "a password shows in the output:\n" + Describe(run);
        }
    }
    return QString();
}

void WriteFile(const QString& path, const QString& text, QFileDevice::Permissions permissions) {
    QFile file(path);
    // As in TPseudoTerminal::Write, a failed check leaves this helper only, not the test that
    // called it.
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
    file.write(text.toUtf8());
    file.close();
    QVERIFY(file.setPermissions(permissions));
}

// Mode 0600, which the command accepts for files that hold a password.
const QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// Mode 0644, which it refuses for such files with a hint to use chmod 600. It is built from
// OwnerOnly, so it has to be defined after it.
const QFileDevice::Permissions OpenToAll = OwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

// A database on the test server, open for the test's own checks.
struct TServerDatabase {
    // Connects at once, so the database must exist already: tests create this object after
    // MakeDestination. Its connection is separate from the command's and therefore sees what the
    // command has committed, not what it is still doing.
    explicit TServerDatabase(const QString& name) : Name(name) {
        Connection.SetConnectionString(testdb::MariaDbConnectionString(name));
        Connection.Open();
    }
    qint64 Count(const QString& table) { return testdb::CountRows(Connection, table); }

    QString Name;
    db::TADOConnection Connection;
};

// Standard output without the work log's timestamps; the last line apart.
QStringList OutLines(const TRun& run) { return testdb::Unstamped(run.Out.split('\n', Qt::SkipEmptyParts)); }

// One line of the progress line's redraws.
struct TProgressFrame {
    int Percent = 0;
    std::optional<int> SecondsLeft;
    qint64 Done = 0;
    qint64 Total = 0;
    int SecondsWorked = 0;
};

std::vector<TProgressFrame> ProgressFrames(const QString& terminal) {
    static const QRegularExpression frame("^\\[[#.]+\\] +(\\d+)%  осталось (--:--|(\\d+):(\\d\\d))  \\S+ строк/с  "
                                          "(\\d+) из (\\d+) строк  прошло (\\d+):(\\d\\d)");
    std::vector<TProgressFrame> frames;
    for (const QString& piece : terminal.split(QRegularExpression("\r|\n|\x1b\\[K"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = frame.match(piece);
        if (!match.hasMatch()) continue;
        TProgressFrame parsed;
        parsed.Percent = match.captured(1).toInt();
        if (match.captured(2) != "--:--")
            parsed.SecondsLeft = match.captured(3).toInt() * 60 + match.captured(4).toInt();
        parsed.Done = match.captured(5).toLongLong();
        parsed.Total = match.captured(6).toLongLong();
        parsed.SecondsWorked = match.captured(7).toInt() * 60 + match.captured(8).toInt();
        frames.push_back(parsed);
    }
    return frames;
}

}  // namespace

// quarnel-transfer end to end: the real executable, a SQLite source made by
// vostrel-db and destinations on the test MariaDB server.
class tst_QuarnelTransfer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void helpNamesEveryOption_data();
    void helpNamesEveryOption();
    void completedRunIsVerified_data();
    void completedRunIsVerified();
    void failingRowAbortsTheRun();
    void failingSelfLinkUpdateRollsBack();
    void tamperedDestinationFailsVerification();
    void checkThatCannotRunKeepsTheCopy();
    void tablesThatCannotRollBackAreNamed();
    void dryRunLeavesDestinationAsItWas_data();
    void dryRunLeavesDestinationAsItWas();
    void reportFileTellsTheRun_data();
    void reportFileTellsTheRun();
    void reportOfARunEndedByAnError();
    void reportNeverReplacesAFileOfTheRun_data();
    void reportNeverReplacesAFileOfTheRun();
    void refusals_data();
    void refusals();
    void promptAndProgressOnTheTerminal();
    void signalStopsTheRun();
    void clusterDatabaseThroughAnotherNodeIsRefused_data();
    void clusterDatabaseThroughAnotherNodeIsRefused();
    void runOverTheNodesRowLimitIsRefused_data();
    void runOverTheNodesRowLimitIsRefused();
    void runOverTheNodesSizeLimitReplicatesInFragments_data();
    void runOverTheNodesSizeLimitReplicatesInFragments();
    void clusterStopSaysWhatTheNodesHold_data();
    void clusterStopSaysWhatTheNodesHold();
    void lockWaitTheServerEndedLeavesTheDestination();
    void signalStopsAStatementWaitingForALock();
    void signalInterruptsALongSqliteStatement();
    void lostCommitIsFoundOut_data();
    void lostCommitIsFoundOut();
    void perRowStopNamesWhatItLeft_data();
    void perRowStopNamesWhatItLeft();
    void outputThatCannotBeWrittenFailsTheRun_data();
    void outputThatCannotBeWrittenFailsTheRun();
    void noCoreFileHoldsAPassword();

private:
    QString MakeSource(const QString& name, int rows);
    QString MakeDestination(const QString& database, const QStringList& toolCommand);
    QString MakeClusterDatabase(const QString& database, int rows);
    QString NodeDescription(int node, const QString& database);
    TRun Transfer(const QStringList& arguments, TPseudoTerminal* terminal = nullptr, const QString& typed = QString(),
                  const TWatch& watch = {});
    QStringList AdminArguments() const;

    // Holds the sources, descriptions, password files and reports, and is removed together with
    // the test object. File names in it must differ between tests.
    QTemporaryDir dir_;
    QString source_;         // description file of the source
    QString bigSource_;      // one with rows enough for a run of seconds
    QString adminPassword_;  // file with the administrator's password
};

// A failure here keeps the tests from running. The sources are made once for all of them, so a
// test must not change one: others compare their destination with counts read from source.db.
void tst_QuarnelTransfer::initTestCase() {
    QVERIFY(QFile::exists(BinPath("quarnel-transfer")));
    source_ = MakeSource("source", SourceRows);
    QVERIFY(!source_.isEmpty());
    bigSource_ = MakeSource("big", BigSourceRows);
    QVERIFY(!bigSource_.isEmpty());
    adminPassword_ = dir_.filePath("admin.pw");
    WriteFile(adminPassword_, AdminPassword + "\n", OwnerOnly);
}

// A generated SQLite database whose "admin" and "priem" can log in, and its
// description file, which names the database relative to itself.
QString tst_QuarnelTransfer::MakeSource(const QString& name, int rows) {
    const QString file = dir_.filePath(name + ".db");
    // The fixed seed gives the same rows in each run, so counts and the first failing key can be
    // relied on.
    const QString failure = RunTool(
        {"generate", "--kind", "sqlite", "--target", file, "--rows", QString::number(rows), "--seed", "5", "--force"});
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return QString();
    }
    db::TADOConnection connection;
    connection.SetConnectionString(testdb::JetConnectionString(file));
    connection.Open();
    // The command checks the administrator against the accounts in the source, so the known
    // passwords go there as hashes. The hash is placed between quotes in the statement as it
    // stands and must not contain one.
    connection.Execute("update spusers set PasswordHash = '" + vostrel::HashPassword(AdminPassword) +
                       "' where name = 'admin'");
    connection.Execute("update spusers set PasswordHash = '" + vostrel::HashPassword(PriemPassword) +
                       "' where name = 'priem'");
    const QString description = dir_.filePath(name + ".ini");
    WriteFile(description, "[Database]\nKind=sqlite\nFile=" + name + ".db\n", OwnerOnly);
    return description;
}

// A database on the test server made by vostrel-db `toolCommand`, and its
// description file, which holds the server's password.
QString tst_QuarnelTransfer::MakeDestination(const QString& database, const QStringList& toolCommand) {
    // The database is created before the tool is called; the tool then builds the tables in it.
    testdb::CreateMariaDbDatabase(database);
    // The caller gives the subcommand and its own options, such as create or generate with a row
    // count; the kind and the target are appended here, so no caller repeats them.
    const QString failure = RunTool(toolCommand + QStringList{"--kind", "mariadb", "--target", database, "--force"});
    if (!failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return QString();
    }
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    // Database, user and password go in with one call, for the reason given in Describe: a percent
    // sign followed by a digit in one of them is not taken for a place to fill.
    const QString text = QString("[Database]\nKind=mariadb\nServer=%1\nPort=%2\nDatabase=%3\nUser=%4\nPassword=%5\n")
                             .arg(facts.Host)
                             .arg(facts.Port)
                             .arg(database, facts.User, facts.Password);
    const QString description = dir_.filePath(database + ".ini");
    WriteFile(description, text, OwnerOnly);
    return description;
}

// A generated database made through node 1 of the test cluster, whose
// "admin" can log in; empty when the tool failed.
QString tst_QuarnelTransfer::MakeClusterDatabase(const QString& database, int rows) {
    const testcluster::TClusterFacts facts = testcluster::ClusterFacts();
    testcluster::CreateClusterDatabase(database);
    const QString passwordFile = dir_.filePath("cluster.pw");
    WriteFile(passwordFile, facts.Password + "\n", OwnerOnly);
    const QString failure =
        RunTool(testcluster::GenerateArguments(database, rows, 3, passwordFile, dir_.filePath(database + ".admin")));
    if (!failure.isEmpty()) return failure;
    db::TADOConnection connection;
    connection.SetConnectionString(testcluster::NodeConnectionString(1, database));
    connection.Open();
    connection.Execute("update spusers set PasswordHash = '" + vostrel::HashPassword(AdminPassword) +
                       "' where name = 'admin'");
    return QString();
}

// The description file of `database` reached through cluster node `node`.
QString tst_QuarnelTransfer::NodeDescription(int node, const QString& database) {
    const testcluster::TClusterFacts facts = testcluster::ClusterFacts();
    const QString description = dir_.filePath(QString("%1_node%2.ini").arg(database).arg(node));
    WriteFile(description,
              QString("[Database]\nKind=mariadb\nServer=%1\nPort=%2\nDatabase=%3\nUser=%4\nPassword=%5\n")
                  .arg(facts.Host)
                  .arg(facts.Ports[node - 1])
                  .arg(database, facts.User, facts.Password),
              OwnerOnly);
    return description;
}

TRun tst_QuarnelTransfer::Transfer(const QStringList& arguments, TPseudoTerminal* terminal, const QString& typed,
                                   const TWatch& watch) {
    // Only the beginning of the prompt is given, which is enough to know when to type. It matters
    // only with a terminal and a text to type; in other runs the passwords have to come from
    // files.
    return RunProgram(BinPath("quarnel-transfer"), arguments, terminal, "Пароль пользователя Vostrel admin", typed,
                      watch);
}

QStringList tst_QuarnelTransfer::AdminArguments() const {
    // The password goes by way of a file whose name is the argument, so it does not stand on a
    // command line.
    return {"--admin-user", "admin", "--admin-password-file", adminPassword_};
}

void tst_QuarnelTransfer::helpNamesEveryOption_data() {
    QTest::addColumn<QString>("text");
    for (const char* option :
         {"--admin-user", "--admin-password-file", "--only-reference", "--table-log", "--commit-each-row", "--yes",
          "--dry-run", "--help", "[Database]", "chmod 600", "КОД ВОЗВРАТА"})
        QTest::newRow(option) << QString(option);
    QTest::newRow("rehearsal exit codes") << QString("10  пробный перенос завершен и проверка пройдена\n"
                                                     "    11  пробный перенос прерван новой строкой");
    QTest::newRow("rows before a failed row stay") << QString("сохраненные до строки с ошибкой, остаются в приемнике");
    QTest::newRow("any other database error rolls back")
        << QString("ошибка базы данных во время\n        переноса, после которой транзакция приемника отменена");
    QTest::newRow("a plain data source") << QString("Других параметров (например, Option) перенос не требует.");
    QTest::newRow("a cluster needs all of itself")
        << QString("Приемник в кластере Galera: монопольный доступ нужен ко всему\n    кластеру");
    QTest::newRow("the check reads through the node written")
        << QString("Проверка\n    читает приемник через тот же узел, в который писал перенос.");
}

void tst_QuarnelTransfer::helpNamesEveryOption() {
    QFETCH(QString, text);
    // Help is given without any database, so this test needs no server. The text goes to standard
    // output with exit code 0, and standard error stays empty.
    const TRun run = Transfer({"--help"});
    QCOMPARE(run.Exit, 0);
    QVERIFY2(run.Out.contains(text), qPrintable(run.Out));
    QVERIFY(run.Err.isEmpty());
}

void tst_QuarnelTransfer::completedRunIsVerified_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("documentsCopied");
    // Each row names a log line that its option brings about. The last column says whether the
    // basa table is replaced or keeps its old rows.
    QTest::newRow("one transaction") << QStringList{"--table-log"} << "Перенос данных таблицы tablelog" << true;
    QTest::newRow("commit each row") << QStringList{"--commit-each-row"} << "Строка приемника успешно записана" << true;
    QTest::newRow("only reference tables")
        << QStringList{"--only-reference"} << "Перенос данных таблицы spkassapayform" << false;
}

void tst_QuarnelTransfer::completedRunIsVerified() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(QStringList, options);
    QFETCH(QString, logLine);
    QFETCH(bool, documentsCopied);
    // Each data row gets a database of its own: "commit each row" becomes
    // tst_qt_done_commit_each_row.
    const QString name = "tst_qt_done_" + QString(QTest::currentDataTag()).replace(' ', '_');
    const QString dest = MakeDestination(name, {"generate", "--rows", QString::number(DestRows), "--seed", "9"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    // Has to be read before the run. With only reference tables copied, this old count is the one
    // expected afterwards.
    const qint64 destBasaBefore = destination.Count("basa");

    const TRun run = Transfer(AdminArguments() + options + QStringList{"--yes", source_, dest});
    QVERIFY2(run.Exit == 0, qPrintable(Describe(run)));
    QVERIFY2(FindSecret(run).isEmpty(), qPrintable(FindSecret(run)));
    QVERIFY2(run.Out.contains(logLine), qPrintable(Describe(run)));
    QVERIFY(run.Out.contains("Проверка пройдена"));
    QVERIFY(run.Err.contains("Экспорт завершен"));
    QVERIFY(run.Err.contains("Версия источника: 1.139.0"));
    // The generated source has references that lead nowhere. They are reported as errors, yet the
    // run still counts as completed and its check passes.
    QVERIFY(run.Err.contains(QRegularExpression("Ошибка: Не найдено значение поля \\w+ равное \\d+")));

    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    source.Open();
    QCOMPARE(destination.Count("client"), testdb::Number(source, "select count(*) from client"));
    // An unchanged count shows that the run with --only-reference neither emptied the table nor
    // added to it.
    QCOMPARE(destination.Count("basa"),
             documentsCopied ? testdb::Number(source, "select count(*) from basa") : destBasaBefore);
}

void tst_QuarnelTransfer::failingRowAbortsTheRun() {
    QUARNEL_REQUIRE_MARIADB();
    const QString dest = MakeDestination("tst_qt_failing_row", {"create"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination("tst_qt_failing_row");
    destination.Connection.Execute("alter table repair add column MustHave int not null");

    const TRun run = Transfer(AdminArguments() + QStringList{"--yes", source_, dest});
    QVERIFY2(run.Exit == 1, qPrintable(Describe(run)));
    QVERIFY2(FindSecret(run).isEmpty(), qPrintable(FindSecret(run)));
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    source.Open();
    const qint64 firstRepair = testdb::Number(source, "select min(kod) from repair");
    QVERIFY2(run.Err.contains(QString("Ошибка: Не удалось сохранить строку таблицы repair со значением ключевого поля "
                                      "kod равное %1")
                                  .arg(firstRepair)),
             qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("quarnel-transfer: ") && run.Err.contains("MustHave"), qPrintable(run.Err));
    QVERIFY2(run.Err.contains(QString("quarnel-transfer: База приемника, таблица repair, строка источника kod = %1:\n")
                                  .arg(firstRepair)),
             qPrintable(run.Err));
    const QString note = "Строки, сохраненные до строки с ошибкой, остаются в базе приемника.";
    // The end, as the window tells it.
    QVERIFY2(run.Err.contains(QRegularExpression("\nЭкспорт прерван: строку не удалось сохранить\\. " +
                                                 QRegularExpression::escape(note) +
                                                 "\nОшибок: [1-9]\\d*, замечаний совместимости: \\d+\\.\n"
                                                 "Проверка не выполнялась: строку не удалось сохранить\\.\n")),
             qPrintable(run.Err.right(1000)));
    QVERIFY2(run.Out.contains(": " + note + "\n"), qPrintable(run.Out.right(2000)));
    QVERIFY(run.Out.contains("Ошибка записи данных"));
    QVERIFY(!run.Out.contains("Проверка пройдена") && !run.Out.contains("Проверка НЕ пройдена"));
    // What was saved before the failing row is committed; nothing after it is copied.
    QCOMPARE(destination.Count("equip"), testdb::Number(source, "select count(*) from equip"));
    QCOMPARE(destination.Count("repair"), 0);
    QCOMPARE(destination.Count("basa"), 0);
}

// A row already saved whose links to its own table cannot be written is no
// failed new row: the whole run is rolled back, as the help says of code 2.
void tst_QuarnelTransfer::failingSelfLinkUpdateRollsBack() {
    QUARNEL_REQUIRE_MARIADB();
    const QString name = "tst_qt_self_link";
    const QString dest = MakeDestination(name, {"generate", "--rows", QString::number(DestRows), "--seed", "5"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    const QStringList before = {QString::number(destination.Count("clientgrup")),
                                QString::number(destination.Count("client"))};
    destination.Connection.Execute("create trigger clientgrup_frozen before update on clientgrup for each row "
                                   "signal sqlstate '45000' set message_text = 'clientgrup is frozen'");

    const TRun run = Transfer(AdminArguments() + QStringList{"--yes", source_, dest});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(QRegularExpression("quarnel-transfer: База приемника, таблица clientgrup, строка "
                                                 "источника kod = \\d+: [^\n]*clientgrup is frozen")),
             qPrintable(run.Err));
    QVERIFY2(run.Err.contains("Транзакция базы приемника отменена"), qPrintable(run.Err));
    QVERIFY2(!run.Err.contains("прерван: строку не удалось сохранить"), qPrintable(run.Err));
    QVERIFY(!run.Out.contains("Проверка пройдена") && !run.Out.contains("Проверка НЕ пройдена"));
    QCOMPARE((QStringList{QString::number(destination.Count("clientgrup")),
                          QString::number(destination.Count("client"))}),
             before);
}

void tst_QuarnelTransfer::tamperedDestinationFailsVerification() {
    QUARNEL_REQUIRE_MARIADB();
    const QString dest = MakeDestination("tst_qt_tampered", {"create"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination("tst_qt_tampered");
    // The trigger changes the text of each row on its way in but not the number of rows. Only a
    // check that compares contents can notice it.
    destination.Connection.Execute(
        "create trigger spsklad_tamper before insert on spsklad for each row set new.name = concat(new.name, '!')");

    const TRun run = Transfer(AdminArguments() + QStringList{"--table-log", "--yes", source_, dest});
    QVERIFY2(run.Exit == 3, qPrintable(Describe(run)));
    QVERIFY2(FindSecret(run).isEmpty(), qPrintable(FindSecret(run)));
    QVERIFY(run.Err.contains("Экспорт завершен"));
    // The anchor and the multiline option tie the verdict to the start of its own line. Without
    // them the word and the table's name could come from different places.
    QVERIFY2(run.Out.contains(QRegularExpression("^РАСХОЖДЕНИЕ +SpSklad ", QRegularExpression::MultilineOption)),
             qPrintable(run.Out.right(4000)));
    QVERIFY(run.Out.contains(QRegularExpression("^OK +SpPolomka ", QRegularExpression::MultilineOption)));
    // Exactly one table differs: the trigger must not make others look changed.
    QVERIFY(run.Err.contains("Проверка НЕ пройдена: таблиц с расхождениями: 1 из"));
}

// A statement of the check fails: the copy is committed and stays, and the
// exit code says that only the check is missing. The destination's work
// journal is a view that the run empties and that fails to read once
// BasaParts, copied later, has rows.
void tst_QuarnelTransfer::checkThatCannotRunKeepsTheCopy() {
    const QString file = dir_.filePath("unreadable.db");
    const QString failure = RunTool({"create", "--kind", "sqlite", "--target", file, "--force"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    {
        // The braces end this connection before the command opens the same file.
        db::TADOConnection dest;
        dest.SetConnectionString(testdb::JetConnectionString(file));
        dest.Open();
        // While BasaParts is empty the first condition holds and the view reads normally. Later
        // abs gets the smallest 64-bit integer, whose positive counterpart does not fit, and
        // SQLite reports an integer overflow. That number is written as a subtraction because its
        // digits alone exceed the largest integer, and adding and subtracting kod ties the
        // expression to a row. The view therefore needs the one row inserted, and the trigger,
        // which deletes nothing, keeps it there while letting the command's delete succeed.
        for (const char* sql : {"drop table tablelog", "create table tablelog_rows (kod integer)",
                                "insert into tablelog_rows (kod) values (1)",
                                "create view tablelog as select kod from tablelog_rows where "
                                "(select count(*) from basaparts) = 0 or abs(-9223372036854775807 - 1 + kod - kod) > 0",
                                "create trigger tablelog_delete instead of delete on tablelog begin select 1; end"})
            dest.Execute(sql);
    }
    const QString description = dir_.filePath("unreadable.ini");
    WriteFile(description, "[Database]\nKind=sqlite\nFile=unreadable.db\n", OwnerOnly);

    const TRun run = Transfer(AdminArguments() + QStringList{"--yes", source_, description});
    QVERIFY2(run.Exit == 4, qPrintable(Describe(run)));
    QVERIFY(run.Err.contains("Экспорт завершен"));
    QVERIFY2(run.Err.contains(QRegularExpression("Проверка не выполнена: .*integer overflow")), qPrintable(run.Err));
    // A check that broke off is neither passed nor failed, and must not be reported as either.
    QVERIFY(!run.Err.contains("Проверка пройдена") && !run.Err.contains("Проверка НЕ пройдена"));
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    source.Open();
    db::TADOConnection dest;
    dest.SetConnectionString(testdb::JetConnectionString(file));
    dest.Open();
    // Guards the setup: without rows in BasaParts the view would never have failed to read.
    QVERIFY(testdb::Number(source, "select count(*) from basaparts") > 0);
    QCOMPARE(testdb::Number(dest, "select count(*) from basaparts"),
             testdb::Number(source, "select count(*) from basaparts"));
}

// Without --yes nothing runs, but the tables that a rollback could not undo
// are named first.
void tst_QuarnelTransfer::tablesThatCannotRollBackAreNamed() {
    QUARNEL_REQUIRE_MARIADB();
    const QString dest = MakeDestination("tst_qt_myisam", {"create"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination("tst_qt_myisam");
    // Two different engines without transactions are used, so the command cannot pass by knowing
    // just one of them. The message names spsklad first although basa is altered first here.
    destination.Connection.Execute("alter table basa engine = MyISAM");
    destination.Connection.Execute("alter table spsklad engine = Aria");

    TRun run = Transfer(AdminArguments() + QStringList{source_, dest});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("Таблицы базы приемника без поддержки транзакций: spsklad, basa. Их изменения не будут "
                              "отменены, если экспорт прервется или завершится ошибкой."),
             qPrintable(Describe(run)));
    QVERIFY(run.Err.contains("Перенос начинается только с --yes."));

    // Row by row, every row is committed anyway: nothing to warn of.
    run = Transfer(AdminArguments() + QStringList{"--commit-each-row", source_, dest});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(!run.Err.contains("без поддержки транзакций"), qPrintable(Describe(run)));

    // A rehearsal could not undo them: it does not start.
    const QStringList before = testdb::Checksums(destination.Connection);
    run = Transfer(AdminArguments() + QStringList{"--dry-run", source_, dest});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("Пробный перенос невозможен: таблицы базы приемника без поддержки транзакций "
                              "(spsklad, basa)"),
             qPrintable(Describe(run)));
    // Not one line of the work log was printed, so the refusal came before any table was begun.
    QVERIFY(run.Out.isEmpty());
    QCOMPARE(testdb::Checksums(destination.Connection), before);
    testdb::DropMariaDbDatabase("tst_qt_myisam");
}

void tst_QuarnelTransfer::dryRunLeavesDestinationAsItWas_data() {
    using testdb::TBackendKind;
    testdb::AddKindColumn();
    QTest::addColumn<bool>("failingRow");
    QTest::addColumn<int>("exitCode");
    // The exit code of a rehearsal is that of the real run plus 10: 10 stands for 0 and 11 for 1.
    // The test subtracts it again for the second run.
    testdb::KindRow(TBackendKind::Sqlite, "completed") << false << 10;
    testdb::KindRow(TBackendKind::MariaDb, "completed") << false << 10;
    testdb::KindRow(TBackendKind::MariaDb, "a row fails") << true << 11;
}

// No --yes is needed; the check runs before the rollback; the destination is
// as it was; the real run then prints the same work log but for the last line.
void tst_QuarnelTransfer::dryRunLeavesDestinationAsItWas() {
    QUARNEL_FETCH_KIND();
    QFETCH(bool, failingRow);
    QFETCH(int, exitCode);
    const QString name = "tst_qt_dry_" + QString(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "_");
    QString dest;
    std::unique_ptr<TServerDatabase> destination;
    const QString file = dir_.filePath(name + ".db");
    if (kind == testdb::TBackendKind::MariaDb) {
        dest = MakeDestination(name, {"generate", "--rows", QString::number(DestRows), "--seed", "9"});
        QVERIFY(!dest.isEmpty());
        destination = std::make_unique<TServerDatabase>(name);
        if (failingRow) destination->Connection.Execute("alter table repair add column MustHave int not null");
    } else {
        const QString failure = RunTool({"generate", "--kind", "sqlite", "--target", file, "--rows",
                                         QString::number(DestRows), "--seed", "9", "--force"});
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        dest = dir_.filePath(name + ".ini");
        WriteFile(dest, "[Database]\nKind=sqlite\nFile=" + name + ".db\n", OwnerOnly);
    }
    const auto snapshot = [&] { return testdb::Snapshot(kind, kind == testdb::TBackendKind::MariaDb ? name : file); };
    const QByteArray before = snapshot();

    const TRun rehearsal = Transfer(AdminArguments() + QStringList{"--table-log", "--dry-run", source_, dest});
    QVERIFY2(rehearsal.Exit == exitCode, qPrintable(Describe(rehearsal)));
    QVERIFY2(FindSecret(rehearsal).isEmpty(), qPrintable(FindSecret(rehearsal)));
    QCOMPARE(snapshot(), before);
    const QStringList rehearsalOut = OutLines(rehearsal);
    QCOMPARE(rehearsalOut.last(), QString("Пробный перенос: транзакция базы приемника отменена, ничего не сохранено"));
    QVERIFY2(rehearsal.Err.contains("Пробный перенос: транзакция базы приемника отменена, ничего не сохранено."),
             qPrintable(Describe(rehearsal)));
    // Nothing of it was transferred, and the summary does not say so.
    QVERIFY2(rehearsal.Err.contains("\nИзменения отменены: обработано строк: "), qPrintable(rehearsal.Err));
    QVERIFY(!rehearsal.Err.contains("Перенесено строк"));
    if (failingRow) {
        QVERIFY2(rehearsal.Err.contains("Это пробный перенос: все изменения базы приемника будут отменены."),
                 qPrintable(rehearsal.Err));
        QVERIFY(!rehearsal.Out.contains("Проверка пройдена") && !rehearsal.Out.contains("Проверка НЕ пройдена"));
    } else {
        // Checked inside the transaction, while it still held the copy.
        QCOMPARE(rehearsalOut.at(rehearsalOut.size() - 2).left(18), QString("Проверка пройдена:"));
    }

    const TRun real = Transfer(AdminArguments() + QStringList{"--table-log", "--yes", source_, dest});
    QVERIFY2(real.Exit == exitCode - 10, qPrintable(Describe(real)));
    const QStringList realOut = OutLines(real);
    // A real run that failed ends with its partial-commit note instead.
    QCOMPARE(rehearsalOut.mid(0, rehearsalOut.size() - 1), failingRow ? realOut.mid(0, realOut.size() - 1) : realOut);
    QVERIFY(snapshot() != before);
}

void tst_QuarnelTransfer::reportFileTellsTheRun_data() {
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("completed") << false << 0 << "Итог: экспорт завершен";
    QTest::newRow("rehearsal with a failing row")
        << true << 11
        << "Итог: пробный перенос, экспорт прерван: строку не удалось сохранить; транзакция приемника отменена";
}

// The report holds what the run printed, under a header that names both
// databases and never a password; only its owner may read it.
void tst_QuarnelTransfer::reportFileTellsTheRun() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QString, outcome);
    const QString name = dryRun ? "tst_qt_report_dry" : "tst_qt_report";
    const QString dest = MakeDestination(name, {"create"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    if (dryRun) destination.Connection.Execute("alter table repair add column MustHave int not null");
    const QString report = dir_.filePath(name + ".txt");

    const TRun run =
        Transfer(AdminArguments() + QStringList{"--report", report, dryRun ? "--dry-run" : "--yes", source_, dest});
    QVERIFY2(run.Exit == exitCode, qPrintable(Describe(run)));
    QCOMPARE(QFile::permissions(report), OwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QString text = QString::fromUtf8(testdb::FileBytes(report));
    const QStringList lines = text.split('\n');
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    for (const QString& secret : {facts.Password, AdminPassword})
        QVERIFY2(!text.contains(secret), "a password shows in the report");

    QCOMPARE(lines.at(0), QString("Отчет о переносе базы данных Vostrel"));
    QCOMPARE(lines.at(1), QString(dryRun ? "Вид: пробный перенос (транзакция приемника отменена)" : "Вид: перенос"));
    QCOMPARE(lines.at(2), "Источник: " + QDir(dir_.path()).filePath("source.db"));
    QCOMPARE(lines.at(3),
             QString("Приемник: %1:%2/%3 (пользователь %4)").arg(facts.Host).arg(facts.Port).arg(name, facts.User));
    QCOMPARE(lines.at(4), QString("Версия источника: 1.139.0"));
    QCOMPARE(lines.at(5), QString("Версия приемника: 1.139.0"));
    QVERIFY(lines.at(6).startsWith("Параметры: журнал работы программы - нет;"));
    QVERIFY(lines.at(7).startsWith("Начало: ") && lines.at(8).startsWith("Конец: "));
    QVERIFY(QDateTime::fromString(lines.at(7).section(": ", 1), "yyyy-MM-dd HH:mm:ss").isValid());
    QVERIFY(QDateTime::fromString(lines.at(8).section(": ", 1), "yyyy-MM-dd HH:mm:ss").isValid());
    // A rehearsal's rows were rolled back: processed, not transferred.
    QVERIFY2(lines.at(9).contains(
                 QRegularExpression(dryRun ? "^Обработано строк: [1-9]\\d* из [1-9]\\d* \\(изменения отменены\\)$"
                                           : "^Перенесено строк: [1-9]\\d* из [1-9]\\d*$")),
             qPrintable(lines.at(9)));
    QCOMPARE(lines.at(10), outcome);

    // The sections: what the run printed, in order.
    const qsizetype log = lines.indexOf("== Журнал работы ==");
    const qsizetype errors = lines.indexOf("== Ошибки ==");
    const qsizetype check = lines.indexOf("== Проверка ==");
    QVERIFY(log > 10 && errors > log && check > errors);
    const QStringList out = run.Out.split('\n', Qt::SkipEmptyParts);
    const QStringList printedLog = dryRun ? out : out.mid(0, out.indexOf(lines.at(check + 1)));
    QCOMPARE(lines.mid(log + 1, errors - log - 2), printedLog);
    const QStringList errorLines = lines.mid(errors + 1, check - errors - 2);
    QVERIFY(!errorLines.isEmpty());
    for (const QString& line : errorLines) QVERIFY2(run.Err.contains(line + "\n"), qPrintable(line));
    // Counted in the header and at the end of what the run printed.
    const qsizetype errorCount = errorLines.filter(QRegularExpression("^Ошибка: ")).size();
    const qsizetype noticeCount = errorLines.filter(QRegularExpression("^Совместимость: ")).size();
    QCOMPARE(errorCount + noticeCount, errorLines.size());
    QCOMPARE(lines.at(11),
             QString("Ошибки и замечания: ошибок: %1, замечаний совместимости: %2").arg(errorCount).arg(noticeCount));
    QVERIFY2(lines.at(12).startsWith("По таблицам: ") && lines.at(12).contains(" — ошибок: "),
             qPrintable(lines.at(12)));
    QVERIFY2(run.Err.contains(QString("\nОшибок: %1, замечаний совместимости: %2.\n").arg(errorCount).arg(noticeCount)),
             qPrintable(run.Err.right(500)));
    if (dryRun) {
        QCOMPARE(lines.at(check + 1), QString("(нет)"));
    } else {
        QVERIFY(lines.at(check + 1).startsWith("Проверка"));
        QVERIFY2(text.endsWith("\n" + out.last() + "\n"), qPrintable(text.right(300)));
        QVERIFY(out.last().startsWith("Проверка пройдена"));
    }
}

// An error that ends the run early is the report's outcome; the work log
// up to it is kept.
void tst_QuarnelTransfer::reportOfARunEndedByAnError() {
    const QString file = dir_.filePath("without-equip.db");
    const QString failure = RunTool({"create", "--kind", "sqlite", "--target", file, "--force"});
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    {
        db::TADOConnection dest;
        dest.SetConnectionString(testdb::JetConnectionString(file));
        dest.Open();
        dest.Execute("drop table equip");
    }
    const QString description = dir_.filePath("without-equip.ini");
    WriteFile(description, "[Database]\nKind=sqlite\nFile=without-equip.db\n", OwnerOnly);
    const QString report = dir_.filePath("without-equip.txt");

    const TRun run = Transfer(AdminArguments() + QStringList{"--report", report, "--yes", source_, description});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QCOMPARE(QFile::permissions(report), OwnerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QStringList lines = QString::fromUtf8(testdb::FileBytes(report)).split('\n');
    QVERIFY2(lines.size() > 10 && lines.at(10).startsWith("Итог: ошибка: База приемника, таблица equip: "),
             qPrintable(lines.mid(0, 12).join('\n')));
    QVERIFY(lines.at(10).contains("equip"));
    QVERIFY(lines.contains("Проверка: не выполнялась"));
    QVERIFY2(lines.at(9).startsWith("Обработано строк: ") && lines.at(9).endsWith(" (изменения отменены)"),
             qPrintable(lines.at(9)));
    QVERIFY(lines.contains("Перенос данных таблицы client"));
    QVERIFY(!lines.contains("Перенос данных таблицы repair"));
}

void tst_QuarnelTransfer::reportNeverReplacesAFileOfTheRun_data() {
    QTest::addColumn<QString>("report");  // relative to the test's folder
    QTest::addColumn<bool>("dryRun");
    QTest::newRow("the source database") << "source.db" << false;
    QTest::newRow("the destination database of a rehearsal, spelt otherwise") << "./sub/../rdest.db" << true;
    QTest::newRow("the password file") << "admin.pw" << false;
    QTest::newRow("the destination's description") << "rdest.ini" << true;
}

// A report path that reaches a file the run reads or writes stops the run
// before anything is written, and that file keeps every byte.
void tst_QuarnelTransfer::reportNeverReplacesAFileOfTheRun() {
    QFETCH(QString, report);
    QFETCH(bool, dryRun);
    static const QString dest = MakeSource("rdest", 50);
    QVERIFY(!dest.isEmpty());
    QDir(dir_.path()).mkpath("sub");
    const QString target = QDir::cleanPath(dir_.filePath(report));
    const QByteArray before = testdb::FileBytes(target);
    const QByteArray destBefore = testdb::FileBytes(dir_.filePath("rdest.db"));

    const TRun run = Transfer(AdminArguments() + QStringList{"--report", dir_.filePath(report),
                                                             dryRun ? "--dry-run" : "--yes", source_, dest});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("quarnel-transfer: Файл отчета " + dir_.filePath(report) +
                              " - это файл, который перенос читает или пишет"),
             qPrintable(Describe(run)));
    QVERIFY(!run.Out.contains("Перенос данных таблицы"));
    QCOMPARE(testdb::FileBytes(target), before);
    QCOMPARE(testdb::FileBytes(dir_.filePath("rdest.db")), destBefore);
}

void tst_QuarnelTransfer::refusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QStringList admin{"--admin-user", "admin", "--admin-password-file", "@adminpw"};
    QTest::newRow("missing source description")
        << admin + QStringList{"--yes", "@missing", "@dest"} << "файл описания базы не найден";
    QTest::newRow("missing destination description")
        << admin + QStringList{"--yes", "@source", "@missing"} << "файл описания базы не найден";
    QTest::newRow("one description only") << admin + QStringList{"--yes", "@source"} << "нужны два файла";
    QTest::newRow("destination is the source")
        << admin + QStringList{"--yes", "@source", "@source"} << "База приемник совпадает с базой источником!";
    QTest::newRow("destination is the source through a hard link")
        << admin + QStringList{"--yes", "@source", "@hardsource"} << "База приемник совпадает с базой источником!";
    for (const char* host : {"127.1", "localhost", "LOCALHOST"})
        QTest::addRow("destination is the server source as %s", host)
            << admin + QStringList{"--yes", "@serversource", QString("@dest_") + host}
            << "База приемник совпадает с базой источником!";
    QTest::newRow("different versions") << admin + QStringList{"--yes", "@source", "@olddest"}
                                        << "Версия источника не совпадает с версией приемника! Продолжение невозможно.";
    // Two blank versions are equal texts, and still no version to go by.
    QTest::newRow("source and destination whose versions read blank")
        << admin + QStringList{"--yes", "@blanksource", "@blankdest"}
        << "quarnel-transfer: Версия источника неизвестна! Продолжение невозможно.";
    QTest::newRow("no --yes") << admin + QStringList{"@source", "@dest"} << "База приемника будет очищена.";
    QTest::newRow("source whose users cannot be read")
        << admin + QStringList{"--yes", "@nouserssource", "@dest"} << "quarnel-transfer: База источника: ";
    QTest::newRow("destination whose version cannot be read")
        << admin + QStringList{"--yes", "@source", "@noversiondest"} << "quarnel-transfer: База приемника: ";
    QTest::newRow("--dry-run with --commit-each-row")
        << admin + QStringList{"--dry-run", "--commit-each-row", "@source", "@dest"}
        << "--dry-run с --commit-each-row: Пробный перенос невозможен в режиме фиксации транзакции после каждой записи";
    QTest::newRow("wrong administrator password")
        << QStringList{"--admin-user", "admin", "--admin-password-file", "@wrongpw", "--yes", "@source", "@dest"}
        << "Неверный пароль.";
    QTest::newRow("not an administrator")
        << QStringList{"--admin-user", "priem", "--admin-password-file", "@priempw", "--yes", "@source", "@dest"}
        << "Доступ разрешен только с администраторскими правами.";
    QTest::newRow("unknown user") << QStringList{"--admin-user", "nobody", "--admin-password-file", "@adminpw", "--yes",
                                                 "@source",      "@dest"}
                                  << "Пользователь nobody не найден";
    QTest::newRow("no --admin-user") << QStringList{"--yes", "@source", "@dest"} << "не указан --admin-user";
    QTest::newRow("password file that is a FIFO")
        << QStringList{"--admin-user", "admin", "--admin-password-file", "@fifopw", "--yes", "@source", "@dest"}
        << "файл пароля - не обычный файл";
    QTest::newRow("password file of 1 GiB")
        << QStringList{"--admin-user", "admin", "--admin-password-file", "@bigpw", "--yes", "@source", "@dest"}
        << "файл пароля больше 64 КБ";
    QTest::newRow("password file open to others")
        << QStringList{"--admin-user", "admin", "--admin-password-file", "@openpw", "--yes", "@source", "@dest"}
        << "chmod 600";
    QTest::newRow("description with a password open to others")
        << admin + QStringList{"--yes", "@source", "@opendest"} << "chmod 600";
    QTest::newRow("wrong server password")
        << admin + QStringList{"--yes", "@source", "@badpassdest"} << "Не могу соединиться с базой данных.";
    QTest::newRow("no terminal to ask for a password")
        << admin + QStringList{"--yes", "@source", "@nopassdest"} << "нет терминала";
    QTest::newRow("database name the connection string cannot carry")
        << admin + QStringList{"--yes", "@source", "@semicolondest"} << "Database: символ «;» недопустим";
    QTest::newRow("unknown option") << admin + QStringList{"--bogus", "@source", "@dest"} << "bogus";
    QTest::newRow("report that cannot be written")
        << admin + QStringList{"--report", "@badreport", "--yes", "@source", "@dest"}
        << "Не могу создать файл отчета " + QDir::cleanPath(QDir::tempPath());
}

void tst_QuarnelTransfer::refusals() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    static QMap<QString, QString> files;
    if (files.isEmpty()) {
        files["@source"] = source_;
        files["@adminpw"] = adminPassword_;
        files["@missing"] = dir_.filePath("nowhere.ini");
        files["@badreport"] = dir_.filePath("nowhere/report.txt");
        files["@dest"] = MakeDestination("tst_qt_refused", {"generate", "--rows", "200", "--seed", "4"});
        files["@olddest"] = MakeDestination("tst_qt_refused_old", {"create", "--schema-version", "1.138.0"});
        files["@nopassdest"] = dir_.filePath("nopass.ini");
        files["@badpassdest"] = dir_.filePath("badpass.ini");
        files["@opendest"] = dir_.filePath("open.ini");
        files["@semicolondest"] = dir_.filePath("semicolon.ini");
        QString text = QString::fromUtf8([&] {
            QFile file(files["@dest"]);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
        QVERIFY(text.contains("Password="));
        const QString password = testdb::MariaDbFacts().Password;
        WriteFile(files["@opendest"], text, OpenToAll);
        WriteFile(files["@badpassdest"], QString(text).replace("Password=" + password, "Password=" + WrongPassword),
                  OwnerOnly);
        WriteFile(files["@semicolondest"], QString(text).replace("\nDatabase=", "\nDatabase=a;"), OwnerOnly);
        WriteFile(files["@nopassdest"], QString(text).remove("Password=" + password + "\n"), OwnerOnly);
        for (const auto& [key, secret] : {std::pair{"@wrongpw", WrongPassword}, std::pair{"@priempw", PriemPassword}}) {
            files[key] = dir_.filePath(QString(key).mid(1));
            WriteFile(files[key], secret + "\n", OwnerOnly);
        }
        files["@noversiondest"] = dir_.filePath("noversion.ini");
        QCOMPARE(RunTool({"create", "--kind", "sqlite", "--target", dir_.filePath("noversion.db"), "--force"}),
                 QString());
        {
            db::TADOConnection noVersion;
            noVersion.SetConnectionString(testdb::JetConnectionString(dir_.filePath("noversion.db")));
            noVersion.Open();
            noVersion.Execute("drop table system");
        }
        WriteFile(files["@noversiondest"], "[Database]\nKind=sqlite\nFile=noversion.db\n", OwnerOnly);
        for (const auto& [key, file] :
             {std::pair{"@blanksource", "blanksource"}, std::pair{"@blankdest", "blankdest"}}) {
            files[key] = dir_.filePath(QString(file) + ".ini");
            QVERIFY(QFile::copy(dir_.filePath("source.db"), dir_.filePath(QString(file) + ".db")));
            db::TADOConnection blank;
            blank.SetConnectionString(testdb::JetConnectionString(dir_.filePath(QString(file) + ".db")));
            blank.Open();
            blank.Execute("delete from system");
            WriteFile(files[key], QString("[Database]\nKind=sqlite\nFile=%1.db\n").arg(file), OwnerOnly);
        }
        files["@nouserssource"] = dir_.filePath("nousers.ini");
        QVERIFY(QFile::copy(dir_.filePath("source.db"), dir_.filePath("nousers.db")));
        {
            db::TADOConnection noUsers;
            noUsers.SetConnectionString(testdb::JetConnectionString(dir_.filePath("nousers.db")));
            noUsers.Open();
            noUsers.Execute("drop table spusers");
        }
        WriteFile(files["@nouserssource"], "[Database]\nKind=sqlite\nFile=nousers.db\n", OwnerOnly);
        files["@fifopw"] = dir_.filePath("fifo.pw");
        QCOMPARE(mkfifo(QFile::encodeName(files["@fifopw"]).constData(), 0600), 0);
        files["@bigpw"] = dir_.filePath("big.pw");
        WriteFile(files["@bigpw"], AdminPassword + "\n", OwnerOnly);
        QVERIFY(QFile::resize(files["@bigpw"], qint64(1) << 30));
        files["@openpw"] = dir_.filePath("openadmin.pw");
        WriteFile(files["@openpw"], AdminPassword + "\n", OpenToAll);
        files["@hardsource"] = dir_.filePath("hardsource.ini");
        QCOMPARE(link(dir_.filePath("source.db").toLocal8Bit().constData(),
                      dir_.filePath("hard.db").toLocal8Bit().constData()),
                 0);
        WriteFile(files["@hardsource"], "[Database]\nKind=sqlite\nFile=hard.db\n", OwnerOnly);
        // The refused destination as a source the administrator can log in to.
        TServerDatabase serverSource("tst_qt_refused");
        serverSource.Connection.Execute("update spusers set PasswordHash = '" + vostrel::HashPassword(AdminPassword) +
                                        "' where name = 'admin'");
        files["@serversource"] = files["@dest"];
        const QString server = "Server=" + testdb::MariaDbFacts().Host + "\n";
        QVERIFY(text.contains(server));
        for (const char* host : {"127.1", "localhost", "LOCALHOST"}) {
            const QString key = QString("@dest_") + host;
            files[key] = dir_.filePath(key.mid(1) + ".ini");
            WriteFile(files[key], QString(text).replace(server, QString("Server=") + host + "\n"), OwnerOnly);
        }
    }
    // Every refusal comes before the destination is touched.
    TServerDatabase destination("tst_qt_refused");
    const qint64 clients = destination.Count("client");
    const qint64 basa = destination.Count("basa");
    QVERIFY(clients > 0 && basa > 0);

    QStringList resolved;
    for (const QString& argument : arguments) resolved << files.value(argument, argument);
    const TRun run = Transfer(resolved);
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(message), qPrintable(Describe(run)));
    QVERIFY2(FindSecret(run).isEmpty(), qPrintable(FindSecret(run)));
    QVERIFY(!run.Out.contains("Перенос данных таблицы"));
    QCOMPARE(destination.Count("client"), clients);
    QCOMPARE(destination.Count("basa"), basa);
}

void tst_QuarnelTransfer::promptAndProgressOnTheTerminal() {
    QUARNEL_REQUIRE_MARIADB();
    const QString dest = MakeDestination("tst_qt_progress", {"create"});
    QVERIFY(!dest.isEmpty());
    TPseudoTerminal terminal;
    QVERIFY(terminal.Opened());

    const TRun run = Transfer({"--admin-user", "admin", "--yes", bigSource_, dest}, &terminal, AdminPassword);
    QVERIFY2(run.Exit == 0, qPrintable(Describe(run)));
    // Asked on the terminal with echo off: the password typed never shows.
    QVERIFY(run.Terminal.contains("Пароль пользователя Vostrel admin в базе источника:"));
    QVERIFY2(FindSecret(run).isEmpty(), qPrintable(FindSecret(run)));
    // Standard output still has the work log, and no progress line.
    QVERIFY(run.Out.contains("Перенос данных таблицы basa"));
    QVERIFY(!run.Out.contains("строк/с"));
    QVERIFY(run.Terminal.contains("Экспорт завершен"));

    const std::vector<TProgressFrame> frames = ProgressFrames(run.Terminal);
    QVERIFY2(frames.size() >= 10, qPrintable(run.Terminal.right(3000)));
    // A frame ends in the row being copied, as the window's status bar shows it.
    static const QRegularExpression row("строк  прошло \\d+:\\d\\d  Экспорт таблицы basa: \\d+ из \\d+(\r|\n|\x1b)");
    QVERIFY2(run.Terminal.contains(row), qPrintable(run.Terminal.right(3000)));
    for (size_t i = 1; i < frames.size(); ++i) {
        QVERIFY2(frames[i].Done >= frames[i - 1].Done && frames[i].Percent >= frames[i - 1].Percent,
                 qPrintable(QString("frame %1 went back").arg(i)));
    }
    const TProgressFrame& last = frames.back();
    QCOMPARE(last.Percent, 100);
    QCOMPARE(last.Done, last.Total);
    QVERIFY(run.Terminal.contains(QString("Перенесено строк: %1 из %1 за ").arg(last.Total)));
    QCOMPARE(last.SecondsLeft, std::optional<int>(0));
    // The estimate does not leap: from one frame to the next it at most
    // doubles, and climbs by about 3 s a second of work besides (the seconds
    // shown are whole). How many frames show one, and whether the run's
    // tables make it climb at all, depend on the machine's speed; the model's
    // rules are checked on recorded sequences.
    std::vector<const TProgressFrame*> estimated;
    for (size_t i = 0; i + 1 < frames.size(); ++i)
        if (frames[i].SecondsLeft) estimated.push_back(&frames[i]);
    qInfo("%zu frames, %zu with an estimate", frames.size(), estimated.size());
    for (size_t i = 1; i < estimated.size(); ++i) {
        const TProgressFrame& before = *estimated[i - 1];
        const TProgressFrame& now = *estimated[i];
        const int allowed = *before.SecondsLeft + 3 * (std::max(now.SecondsWorked - before.SecondsWorked, 0) + 1);
        QVERIFY2(*now.SecondsLeft <= *before.SecondsLeft + allowed,
                 qPrintable(QString("estimate %1 s at %2 s of work after %3 s at %4 s")
                                .arg(*now.SecondsLeft)
                                .arg(now.SecondsWorked)
                                .arg(*before.SecondsLeft)
                                .arg(before.SecondsWorked)));
    }
}

void tst_QuarnelTransfer::signalStopsTheRun() {
    QUARNEL_REQUIRE_MARIADB();
    const QString dest = MakeDestination("tst_qt_stopped", {"generate", "--rows", "200", "--seed", "6"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination("tst_qt_stopped");
    const qint64 clients = destination.Count("client");
    // The watcher is called on each poll and the line it looks for stays in the gathered output,
    // so this flag limits it to one signal. It also shows afterwards that the signal was sent at
    // all.
    bool signalled = false;
    const TWatch stopInBasa = [&](QProcess& process, const QString& out) {
        if (signalled || !out.contains("Перенос данных таблицы basa")) return;
        // Sends SIGTERM, which the command can catch. It has to roll back and explain itself, so
        // killing it outright would test something else.
        process.terminate();
        signalled = true;
    };

    const TRun run =
        Transfer(AdminArguments() + QStringList{"--yes", bigSource_, dest}, nullptr, QString(), stopInBasa);
    QVERIFY(signalled);
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("quarnel-transfer: Перенос остановлен по сигналу; транзакция приемника отменена."),
             qPrintable(Describe(run)));
    QVERIFY(!run.Err.contains("Экспорт завершен"));
    // The kassa table comes after basa, so the run did stop and did not go on to the end.
    QVERIFY(!run.Out.contains("Перенос данных таблицы kassa"));
    // By the time basa is copied, client has already been replaced inside the transaction. The old
    // count can only be there again because that was rolled back.
    QCOMPARE(destination.Count("client"), clients);
}

// Nodes of a Galera cluster do not share named locks, yet hold one copy of
// every database: the same database through another node is the source.
void tst_QuarnelTransfer::clusterDatabaseThroughAnotherNodeIsRefused_data() {
    QTest::addColumn<QStringList>("options");
    QTest::newRow("--dry-run") << QStringList{"--dry-run"};
    QTest::newRow("--yes") << QStringList{"--yes"};
    QTest::newRow("--yes --commit-each-row") << QStringList{"--yes", "--commit-each-row"};
}

void tst_QuarnelTransfer::clusterDatabaseThroughAnotherNodeIsRefused() {
    QUARNEL_REQUIRE_CLUSTER();
    QFETCH(QStringList, options);
    const QString database = "tst_qt_gself";
    static bool made = false;
    if (!made) {
        const QString failure = MakeClusterDatabase(database, 200);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        made = true;
    }
    testcluster::WaitForReplication(1);
    db::TADOConnection source;
    source.SetConnectionString(testcluster::NodeConnectionString(1, database));
    source.Open();
    const QStringList before = testdb::Checksums(source);
    QVERIFY(testdb::CountRows(source, "client") > 0);

    const TRun run =
        Transfer(AdminArguments() + options + QStringList{NodeDescription(1, database), NodeDescription(2, database)});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("База приемник совпадает с базой источником!"), qPrintable(Describe(run)));
    QVERIFY(!run.Out.contains("Перенос данных таблицы"));
    testcluster::WaitForReplication(2);
    QCOMPARE(testdb::Checksums(source), before);
}

// Another session holds SELECT ... FOR UPDATE on an empty spsklad; the
// run's first insert there waits out its bound, and the server (started
// with innodb_rollback_on_timeout) rolls the whole transaction back. Nothing
// may run after that (the journal's emptying would be kept), and every line
// says what the destination holds: its old rows.
void tst_QuarnelTransfer::lockWaitTheServerEndedLeavesTheDestination() {
    QUARNEL_REQUIRE_MARIADB();
    const QString name = "tst_qt_lockwait";
    const QString dest = MakeDestination(name, {"generate", "--rows", "200", "--seed", "7"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    QCOMPARE(testdb::Number(destination.Connection, "select @@innodb_rollback_on_timeout"), 1);
    // Emptied by truncate, not delete: rows a delete marks stay until purged,
    // and the lock on them would stop the run's own delete instead of its insert.
    destination.Connection.Execute("truncate table spsklad");
    const qint64 clients = destination.Count("client");
    const qint64 journal = destination.Count("tablelog");
    QVERIFY(clients > 0 && journal > 0);
    destination.Connection.BeginTrans();
    db::TADOQuery hold(&destination.Connection);
    hold.SetSQL("select * from spsklad for update");
    hold.Open();

    const TRun run = Transfer(AdminArguments() + QStringList{"--lock-wait", "1", "--yes", source_, dest});
    hold.Close();
    destination.Connection.RollbackTrans();
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("Lock wait timeout exceeded") &&
                 run.Err.contains("Ожидание блокировки, которую держит другой сеанс, ограничено для переноса 1 с."),
             qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(DatabaseRolledBackNote()), qPrintable(Describe(run)));
    // The run ends there, not at the next statement the connection refuses.
    QVERIFY2(run.Err.contains("quarnel-transfer: База приемника: строку не удалось сохранить, и база данных сама "
                              "отменила транзакцию.") &&
                 !run.Err.contains("таблица tablelog"),
             qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("Транзакция базы приемника отменена: база приемника осталась такой, как до экспорта"),
             qPrintable(Describe(run)));
    QVERIFY2(!run.Err.contains(PartialCommitNote()) && !run.Out.contains(PartialCommitNote()),
             qPrintable(Describe(run)));
    QVERIFY2(!run.Out.contains("НЕ найдена"), qPrintable(run.Out.right(2000)));
    QCOMPARE(destination.Count("client"), clients);
    QCOMPARE(destination.Count("tablelog"), journal);
}

// Another session's LOCK TABLES ... READ keeps the run's "delete from
// spsklad" waiting for the whole lock wait; SIGTERM stops that statement
// (KILL QUERY from a second session) while the lock is still held, and the
// run ends as stopped, rolled back.
void tst_QuarnelTransfer::signalStopsAStatementWaitingForALock() {
    QUARNEL_REQUIRE_MARIADB();
    const QString name = "tst_qt_locked";
    const QString dest = MakeDestination(name, {"generate", "--rows", "200", "--seed", "8"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    const qint64 clients = destination.Count("client");
    const qint64 stores = destination.Count("spsklad");
    destination.Connection.Execute("lock tables spsklad read");
    bool signalled = false;
    const TWatch stopInSpSklad = [&](QProcess& process, const QString& out) {
        if (signalled || !out.contains("Перенос данных таблицы spsklad")) return;
        process.terminate();
        signalled = true;
    };

    // A bound longer than the test may wait: only the signal can end the wait.
    const TRun run = Transfer(AdminArguments() + QStringList{"--lock-wait", "3600", "--yes", source_, dest}, nullptr,
                              QString(), stopInSpSklad);
    destination.Connection.Execute("unlock tables");
    QVERIFY(signalled);
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("quarnel-transfer: Перенос остановлен по сигналу; транзакция приемника отменена."),
             qPrintable(Describe(run)));
    // The server's own word for a statement stopped by KILL QUERY, not a lock wait that ran out.
    QVERIFY2(run.Out.contains("Экспорт прерван по запросу во время выполнения команды (") &&
                 run.Out.contains("Query execution was interrupted"),
             qPrintable(run.Out.right(2000)));
    QCOMPARE(destination.Count("client"), clients);
    QCOMPARE(destination.Count("spsklad"), stores);
}

// A file destination whose "delete from spsklad" runs for minutes (a
// trigger counts to a billion for each row): SIGTERM interrupts it
// (sqlite3_interrupt) and the run ends as stopped, rolled back.
void tst_QuarnelTransfer::signalInterruptsALongSqliteStatement() {
    const QString dest = MakeSource("slow_delete", 20);
    QVERIFY(!dest.isEmpty());
    const QString file = dir_.filePath("slow_delete.db");
    {
        db::TADOConnection connection;
        connection.SetConnectionString(testdb::JetConnectionString(file));
        connection.Open();
        connection.Execute("create trigger slow before delete on spsklad begin select count(*) from (with recursive "
                           "c(x) as (select 1 union all select x + 1 from c where x < 1000000000) select x from c); "
                           "end");
    }
    const QByteArray before = testdb::FileBytes(file);
    bool signalled = false;
    const TWatch stopInSpSklad = [&](QProcess& process, const QString& out) {
        if (signalled || !out.contains("Перенос данных таблицы spsklad")) return;
        process.terminate();
        signalled = true;
    };

    const TRun run =
        Transfer(AdminArguments() + QStringList{"--yes", source_, dest}, nullptr, QString(), stopInSpSklad);
    QVERIFY(signalled);
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("quarnel-transfer: Перенос остановлен по сигналу; транзакция приемника отменена."),
             qPrintable(Describe(run)));
    QVERIFY2(run.Out.contains("Экспорт прерван по запросу во время выполнения команды (") &&
                 run.Out.contains("interrupted"),
             qPrintable(run.Out.right(2000)));
    QCOMPARE(testdb::FileBytes(file), before);
}

void tst_QuarnelTransfer::lostCommitIsFoundOut_data() {
    QTest::addColumn<bool>("serverGetsCommit");
    QTest::addColumn<bool>("commitEachRow");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("the commit's answer is lost") << true << false << 0;
    QTest::newRow("the commit itself is lost") << false << false << 6;
    // The first row's commit: the rest of the run never came, so no check can pass.
    QTest::newRow("a row's commit, its answer lost") << true << true << 6;
    QTest::newRow("a row's commit, itself lost") << false << true << 6;
}

// The connection breaks during COMMIT (a proxy of the test's own drops the
// server's answer, or the COMMIT itself): the run says the outcome is
// unknown, never that it rolled back, and a check on a new session settles
// it where it can. With a commit after each row, the row's table is named
// as neither partial nor replaced for certain.
void tst_QuarnelTransfer::lostCommitIsFoundOut() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(bool, serverGetsCommit);
    QFETCH(bool, commitEachRow);
    QFETCH(int, exitCode);
    const QString name =
        QString(serverGetsCommit ? "tst_qt_commit_answer" : "tst_qt_commit_lost") + (commitEachRow ? "_row" : "");
    const QString dest = MakeDestination(name, {"create"});
    QVERIFY(!dest.isEmpty());
    const testdb::TMariaDbFacts facts = testdb::MariaDbFacts();
    const TCommitDroppingProxy proxy(facts.Host, facts.Port, serverGetsCommit);
    const QString viaProxy = dir_.filePath(name + "-proxy.ini");
    WriteFile(viaProxy,
              QString(QString::fromUtf8(testdb::FileBytes(dest)))
                  .replace(QString("Port=%1\n").arg(facts.Port), QString("Port=%1\n").arg(proxy.Port())),
              OwnerOnly);

    const QStringList perRow = commitEachRow ? QStringList{"--commit-each-row"} : QStringList{};
    const TRun run = Transfer(AdminArguments() + perRow + QStringList{"--yes", source_, viaProxy});
    QVERIFY(proxy.Dropped());
    QVERIFY2(run.Exit == exitCode, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(CommitUnknownText()), qPrintable(Describe(run)));
    QVERIFY2(!run.Err.contains("Транзакция базы приемника отменена") && !run.Err.contains("Экспорт завершен"),
             qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(exitCode == 0 ? CommitAppliedText() : CommitStillUnknownText(commitEachRow)) &&
                 !(commitEachRow && run.Err.contains("вероятнее всего")),
             qPrintable(Describe(run)));
    TServerDatabase destination(name);
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    source.Open();
    if (commitEachRow) {
        const QString listing = "Таблицы приемника заменены: нет; частично (прежние строки удалены, новые "
                                "перенесены до остановки): нет; остались прежними: clientcategory, ";
        const QString unknown =
            "; частично или полностью, неизвестно (связь потеряна при фиксации последней строки): clientgrup.";
        for (const QString* text : {&run.Err, &run.Out})
            QVERIFY2(text->contains(listing) && text->contains(unknown), qPrintable(Describe(run)));
        QCOMPARE(destination.Count("clientgrup"), serverGetsCommit ? 1 : 0);
        QCOMPARE(destination.Count("client"), 0);
        return;
    }
    QCOMPARE(destination.Count("client"), serverGetsCommit ? testdb::Number(source, "select count(*) from client") : 0);
}

void tst_QuarnelTransfer::perRowStopNamesWhatItLeft_data() {
    QTest::addColumn<bool>("tableLocked");  // else a row of repair fails to save
    QTest::addColumn<QString>("partial");
    QTest::addColumn<QString>("untouched");  // one of those left as they were
    QTest::newRow("the delete of a locked table waits out its bound") << true << "нет"
                                                                      << "spsklad";
    QTest::newRow("a row that cannot be saved") << false << "repair"
                                                << "basa";
}

// A run with a commit after each row that stops halfway says which tables
// it replaced, which one it left partial and which it did not reach, in the
// message and the work log, and ends as a partial run; the destination holds
// just that.
void tst_QuarnelTransfer::perRowStopNamesWhatItLeft() {
    QUARNEL_REQUIRE_MARIADB();
    QFETCH(bool, tableLocked);
    QFETCH(QString, partial);
    QFETCH(QString, untouched);
    const QString name = tableLocked ? "tst_qt_perrow_locked" : "tst_qt_perrow_row";
    const QString dest = MakeDestination(name, {"generate", "--rows", "200", "--seed", "3"});
    QVERIFY(!dest.isEmpty());
    TServerDatabase destination(name);
    const qint64 untouchedRows = destination.Count(untouched);
    QVERIFY(untouchedRows > 0);
    if (tableLocked) {
        destination.Connection.Execute("lock tables spsklad read");
    } else {
        destination.Connection.Execute("alter table repair add column MustHave int not null");
    }

    const TRun run =
        Transfer(AdminArguments() + QStringList{"--commit-each-row", "--lock-wait", "1", "--yes", source_, dest});
    if (tableLocked) destination.Connection.Execute("unlock tables");
    QVERIFY2(run.Exit == 1, qPrintable(Describe(run)));
    const QString listing = "Таблицы приемника заменены: clientgrup, clientcategory, client, equip";
    const QString rest =
        "; частично (прежние строки удалены, новые перенесены до остановки): " + partial + "; остались прежними: ";
    for (const QString* text : {&run.Err, &run.Out})
        QVERIFY2(text->contains(listing) && text->contains(rest) && text->contains(untouched + ", "),
                 qPrintable(Describe(run)));
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    source.Open();
    QCOMPARE(destination.Count("client"), testdb::Number(source, "select count(*) from client"));
    QCOMPARE(destination.Count(untouched), untouchedRows);
    if (!tableLocked) QCOMPARE(destination.Count("repair"), 0);
}

void tst_QuarnelTransfer::outputThatCannotBeWrittenFailsTheRun_data() {
    QTest::addColumn<bool>("fullStdout");
    QTest::addColumn<QString>("failure");
    QTest::newRow("standard output on a full device") << true << "не удалось записать стандартный вывод (";
    QTest::newRow("report on a full disk") << false << "Не могу записать файл отчета ";
}

// A committed run whose work log or report is lost is not a success: its
// own exit code, and a message that the copy stays; an old report stays whole.
void tst_QuarnelTransfer::outputThatCannotBeWrittenFailsTheRun() {
    QFETCH(bool, fullStdout);
    QFETCH(QString, failure);
    const QString dest = MakeSource(fullStdout ? "full_out" : "full_report", 10);
    QVERIFY(!dest.isEmpty());
    QStringList arguments = AdminArguments() + QStringList{"--yes", "--commit-each-row", source_, dest};
    std::optional<testdb::TSmallDisk> disk;
    QString report;
    if (!fullStdout) {
        disk.emplace(64 * 1024);
        if (!disk->Mounted()) return;
        report = disk->FilePath("report.txt");
        WriteFile(report, "the previous report\n", OwnerOnly);
        arguments = QStringList{"--report", report} + arguments;
    }

    QProcess process;
    if (fullStdout) process.setStandardOutputFile("/dev/full");
    process.start(BinPath("quarnel-transfer"), arguments);
    QVERIFY(process.waitForFinished(180000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 5,
             qPrintable(QString("exit %1\n%2").arg(process.exitCode()).arg(err.right(3000))));
    QVERIFY2(err.contains("quarnel-transfer: " + failure) &&
                 err.contains("Перенос выполнен: скопированные данные остаются в базе приемника."),
             qPrintable(err.right(3000)));
    db::TADOConnection source, copy;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("source.db")));
    copy.SetConnectionString(testdb::JetConnectionString(QFileInfo(dest).absolutePath() + "/" +
                                                         (fullStdout ? "full_out.db" : "full_report.db")));
    source.Open();
    copy.Open();
    QCOMPARE(testdb::CountRows(copy, "basa"), testdb::CountRows(source, "basa"));
    if (!fullStdout) QCOMPARE(QString::fromUtf8(testdb::FileBytes(report)), QString("the previous report\n"));
}

namespace {

// A global setting of cluster node 3 for the life of the object; the tests of
// the write-set limits are the only ones that change node 3.
class TNodeSetting {
public:
    TNodeSetting(const QString& name, qint64 value) : name_(name) {
        db::TADOConnection node;
        node.SetConnectionString(testcluster::NodeConnectionString(3, QString()));
        node.Open();
        before_ = testdb::Number(node, "select @@global." + name);
        node.Execute(QString("set global %1 = %2").arg(name).arg(value));
    }
    ~TNodeSetting() { testcluster::OnNode(3, QString("set global %1 = %2").arg(name_).arg(before_)); }
    TNodeSetting(const TNodeSetting&) = delete;
    TNodeSetting& operator=(const TNodeSetting&) = delete;

private:
    QString name_;
    qint64 before_ = 0;
};

}  // namespace

// Rows over wsrep_max_ws_rows would fail only at the commit: the run is
// refused before it writes, a rehearsal included.
void tst_QuarnelTransfer::runOverTheNodesRowLimitIsRefused_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("message");
    const QString single = "Перенос невозможен: база приемника - узел кластера Galera, который допускает в одной "
                           "транзакции не более 1000 строк (wsrep_max_ws_rows), а транзакция переноса изменила бы до ";
    QTest::newRow("--dry-run") << QStringList{"--dry-run"} << 1000 << single;
    QTest::newRow("--yes") << QStringList{"--yes"} << 1000 << single;
    QTest::newRow("--yes --commit-each-row, one table's delete")
        << QStringList{"--yes", "--commit-each-row"} << 20 << "а транзакция таблицы ";
}

void tst_QuarnelTransfer::runOverTheNodesRowLimitIsRefused() {
    QUARNEL_REQUIRE_CLUSTER();
    QFETCH(QStringList, options);
    QFETCH(int, limit);
    QFETCH(QString, message);
    const QString database = "tst_qt_gfull";
    static bool made = false;
    if (!made) {
        const QString failure = MakeClusterDatabase(database, 300);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        made = true;
    }
    testcluster::WaitForReplication(1);
    db::TADOConnection dest;
    dest.SetConnectionString(testcluster::NodeConnectionString(3, database));
    dest.Open();
    const QStringList before = testdb::Checksums(dest);

    const TNodeSetting rows("wsrep_max_ws_rows", limit);
    const TRun run = Transfer(AdminArguments() + options + QStringList{source_, NodeDescription(3, database)});
    QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains(message), qPrintable(Describe(run)));
    QVERIFY(!run.Out.contains("Перенос данных таблицы"));
    QCOMPARE(testdb::Checksums(dest), before);
}

// Over wsrep_max_ws_size the run's transaction replicates in fragments and
// commits, and every node then holds the copy; a rehearsal's fragments are
// rolled back on every node.
void tst_QuarnelTransfer::runOverTheNodesSizeLimitReplicatesInFragments_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("--yes") << "--yes" << 0;
    QTest::newRow("--dry-run") << "--dry-run" << 10;
}

void tst_QuarnelTransfer::runOverTheNodesSizeLimitReplicatesInFragments() {
    QUARNEL_REQUIRE_CLUSTER();
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    const QString database = "tst_qt_gsize";
    const QString failure = MakeClusterDatabase(database, 50);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    testcluster::WaitForReplication(1);
    db::TADOConnection other;
    other.SetConnectionString(testcluster::NodeConnectionString(1, database));
    other.Open();
    const QStringList before = testdb::Checksums(other);

    const TNodeSetting size("wsrep_max_ws_size", 1048576);
    const TRun run = Transfer(AdminArguments() + QStringList{option, bigSource_, NodeDescription(3, database)});
    QVERIFY2(run.Exit == exitCode, qPrintable(Describe(run)));
    QVERIFY2(run.Err.contains("нужен монопольный доступ ко всему кластеру"), qPrintable(Describe(run)));
    QVERIFY2(run.Out.contains("База приемника - узел кластера Galera: транзакции переноса реплицируются частями по "
                              "524288 байт (потоковая репликация; wsrep_max_ws_size = 1048576)."),
             qPrintable(Describe(run)));
    testcluster::WaitForReplication(3);
    db::TADOConnection written;
    written.SetConnectionString(testcluster::NodeConnectionString(3, database));
    written.Open();
    QCOMPARE(testdb::Checksums(other), testdb::Checksums(written));
    if (exitCode != 0) {
        QCOMPARE(testdb::Checksums(other), before);
        return;
    }
    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("big.db")));
    source.Open();
    QCOMPARE(testdb::CountRows(other, "client"), testdb::Number(source, "select count(*) from client"));
}

namespace {

// Node 3 brought back, however the test that killed it ends.
struct TRevival {
    bool Killed = false;
    ~TRevival() {
        if (Killed) testcluster::ReviveNode(3);
    }
};

bool Exists(db::TADOConnection& connection, const QString& table) {
    try {
        testdb::CountRows(connection, table);
        return true;
    } catch (const db::EDatabaseError&) {
        return false;
    }
}

// The tables of a list of the per-row stop ("…: a, b; …"), after `label`.
QStringList Listed(const QString& text, const QString& label) {
    const qsizetype at = text.indexOf(label);
    if (at < 0) return {};
    const QString list = text.mid(at + label.size()).section(QRegularExpression("[;.\n]"), 0, 0).trimmed();
    return list == "нет" ? QStringList{} : list.split(", ");
}

}  // namespace

void tst_QuarnelTransfer::clusterStopSaysWhatTheNodesHold_data() {
    QTest::addColumn<bool>("killed");  // else the node's row limit is lowered under the run
    QTest::addColumn<bool>("commitEachRow");
    QTest::newRow("wsrep_max_ws_rows lowered under a single transaction") << false << false;
    QTest::newRow("writing node killed in a single transaction") << true << false;
    QTest::newRow("writing node killed in a run with a commit after each row") << true << true;
}

// Midway through a run into node 3 the node's row limit drops under it
// (error 1180: the node rolls the whole transaction back), or the node is
// killed. The run says only what the surviving nodes hold: in one
// transaction, that nothing of it stays, with the exit code of a rolled-back
// run; with a commit after each row, which tables it replaced, left partial
// or never reached, as node 1 holds them. No table that exists is said to be
// missing. The node comes back at the end.
void tst_QuarnelTransfer::clusterStopSaysWhatTheNodesHold() {
    QUARNEL_REQUIRE_CLUSTER();
    QFETCH(bool, killed);
    QFETCH(bool, commitEachRow);
    const QString database = QString("tst_qt_gstop%1%2").arg(killed).arg(commitEachRow);
    const QString failure = MakeClusterDatabase(database, 300);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    testcluster::WaitForReplication(1);
    db::TADOConnection survivor;
    survivor.SetConnectionString(testcluster::NodeConnectionString(1, database));
    survivor.Open();
    const QStringList before = testdb::Checksums(survivor);
    QHash<QString, qint64> rowsBefore;
    for (const TPlanStep& step : TransferPlan()) {
        const QString table = QString(step.Table).toLower();
        if (Exists(survivor, table)) rowsBefore[table] = testdb::CountRows(survivor, table);
    }

    TRevival revival;
    std::optional<TNodeSetting> limit;
    const TWatch underTheRun = [&](QProcess&, const QString& out) {
        if (revival.Killed || limit || !out.contains("Перенос данных таблицы basa\n")) return;
        if (killed) {
            testcluster::KillNode(3);
            revival.Killed = true;
        } else {
            limit.emplace("wsrep_max_ws_rows", 10);
        }
    };
    const QStringList perRow = commitEachRow ? QStringList{"--commit-each-row"} : QStringList{};
    const TRun run =
        Transfer(AdminArguments() + perRow + QStringList{"--yes", bigSource_, NodeDescription(3, database)}, nullptr,
                 QString(), underTheRun);
    QVERIFY2(revival.Killed || limit, qPrintable(Describe(run)));
    limit.reset();
    // Rows committed one by one do stay; a single transaction keeps none.
    QVERIFY2(commitEachRow || (!run.Err.contains(PartialCommitNote()) && !run.Out.contains(PartialCommitNote())),
             qPrintable(Describe(run)));
    QVERIFY2(!run.Err.contains("Экспорт завершен"), qPrintable(Describe(run)));

    db::TADOConnection source;
    source.SetConnectionString(testdb::JetConnectionString(dir_.filePath("big.db")));
    source.Open();
    for (const QString& line : run.Out.split('\n')) {
        if (!line.endsWith(" НЕ найдена")) continue;
        const QString table = line.section("Таблица ", 1).section(' ', 0, 0).toLower();
        QVERIFY2(!Exists(source, table) || !Exists(survivor, table), qPrintable(Describe(run)));
    }
    if (!commitEachRow) {
        QVERIFY2(run.Exit == 2, qPrintable(Describe(run)));
        QVERIFY2(run.Err.contains("Транзакция базы приемника отменена: база приемника осталась такой, как до экспорта"),
                 qPrintable(Describe(run)));
        // A surviving node takes back what the dead one had replicated in fragments.
        QDeadlineTimer deadline(30000);
        while (testdb::Checksums(survivor) != before && !deadline.hasExpired()) QThread::msleep(50);
        QCOMPARE(testdb::Checksums(survivor), before);
        return;
    }
    // A commit under way when the node died has no answer: exit 6, its table named as unknown.
    QVERIFY2(run.Exit == 1 || run.Exit == 6, qPrintable(Describe(run)));
    const QStringList replaced = Listed(run.Err, "Таблицы приемника заменены: ");
    const QStringList partial = Listed(run.Err, "частично (прежние строки удалены, новые перенесены до остановки): ");
    const QStringList untouched = Listed(run.Err, "остались прежними: ");
    const QStringList unknown = Listed(run.Err, "неизвестно (связь потеряна при фиксации последней строки): ");
    QVERIFY2(replaced.contains("client") && untouched.contains("basaparts") && partial.size() + unknown.size() <= 1,
             qPrintable(Describe(run)));
    QCOMPARE(unknown.isEmpty(), run.Exit == 1);
    for (const QString& table : replaced) {
        if (table == "tablelog") continue;  // only emptied
        QCOMPARE(testdb::CountRows(survivor, table), testdb::CountRows(source, table));
    }
    for (const QString& table : untouched) QCOMPARE(testdb::CountRows(survivor, table), rowsBefore[table]);
    for (const QString& table : partial + unknown)
        QVERIFY(testdb::CountRows(survivor, table) <= testdb::CountRows(source, table));
}

namespace {

// The core files `program` leaves in a folder of its own when SIGQUIT comes
// while it waits on its terminal (after `prompt` shows; none: at once), with
// core files allowed to any size.
QStringList CoresAfterQuit(const QString& program, const QStringList& arguments, const QString& prompt) {
    QTemporaryDir folder;
    TPseudoTerminal terminal;
    if (!terminal.Opened()) return {"no terminal"};
    const QByteArray slave = terminal.SlaveName();
    QProcess process;
    process.setWorkingDirectory(folder.path());
    process.setChildProcessModifier([slave] {
        setsid();
        const int fd = open(slave.constData(), O_RDWR);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, STDERR_FILENO);
        const rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &unlimited);
    });
    process.start(program, arguments);
    if (!process.waitForStarted()) return {"not started"};
    QString screen;
    QElapsedTimer waited;
    waited.start();
    while (!prompt.isEmpty() && !screen.contains(prompt) && waited.elapsed() < 60000) {
        process.waitForFinished(20);
        screen += QString::fromUtf8(terminal.Read());
    }
    kill(pid_t(process.processId()), SIGQUIT);
    process.waitForFinished(60000);
    return QDir(folder.path()).entryList({"core*"}, QDir::Files);
}

}  // namespace

// A process that holds passwords leaves no core file, however the user's
// limits allow one. A plain program under the same limits does, so the
// machine's core settings cannot make the check pass by themselves.
void tst_QuarnelTransfer::noCoreFileHoldsAPassword() {
    // Only a plain pattern puts the core file into the process's folder.
    if (!testdb::FileBytes("/proc/sys/kernel/core_pattern").startsWith("core"))
        QSKIP("core files do not go to the process's folder on this machine");
    // The limits may forbid what the test asks for: then nothing can be shown here.
    if (CoresAfterQuit("/bin/sleep", {"60"}, QString()).size() != 1)
        QSKIP("a plain program leaves no core file here either");
    const QStringList cores =
        CoresAfterQuit(BinPath("quarnel-transfer"), {"--admin-user", "admin", "--yes", source_, source_},
                       "Пароль пользователя Vostrel admin");
    QVERIFY2(cores.isEmpty(), qPrintable(cores.join(", ")));
}

// Creates a QCoreApplication, which BinPath needs to find the directory of the executables; no
// display is required.
QTEST_GUILESS_MAIN(tst_QuarnelTransfer)
#include "tst_QuarnelTransfer.moc"
