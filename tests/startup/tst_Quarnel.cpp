// The real quarnel executable, run as a user starts it, with the test's
// folders and a preloaded helper that answers its windows.

#include "BaseEntries.h"
#include "TBaseList.h"
#include "TVostrelDatabase.h"
#include "TestFolders.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using testdb::TBackendKind;
using testdb::TVostrelDatabase;
using testdb::TVostrelShape;

namespace {

// The defaults describe a failed run, so a record nobody filled in cannot pass for a normal exit.
struct TRun {
    int ExitCode = -1;
    QProcess::ExitStatus Status = QProcess::CrashExit;
    QStringList Lines;  // standard error
};

// Runs the program to its end and collects its exit data and standard error. dialogs is "accept"
// or "reject" and reaches the preloaded helper through the environment, together with the
// offscreen platform that spares the run a display.
TRun RunQuarnel(const QString& program, const QProcessEnvironment& base, const QString& dialogs) {
    QProcessEnvironment environment = base;
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_PRELOAD", QUARNEL_TEST_DISMISSER);
    environment.insert("QUARNEL_TEST_DIALOGS", dialogs);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, {});
    TRun run;
    // A run that hangs is killed after 60 s. The second wait lets QProcess take in the end of the
    // process, so that the exit status read below is that of the killed run.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
    }
    run.ExitCode = process.exitCode();
    run.Status = process.exitStatus();
    run.Lines = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return run;
}

// Keeps the helper's lines and drops other output such as Qt warnings. The helper writes line
// breaks inside a text as \n, so one line stands for one answered window and the counts below are
// counts of windows.
QStringList Answered(const TRun& run) {
    QStringList answered;
    for (const QString& line : run.Lines)
        if (line.startsWith("box|") || line.startsWith("dialog|")) answered.append(line);
    return answered;
}

}  // namespace

class TestQuarnel : public QObject {
    Q_OBJECT
private slots:
    void ChoiceCancelledEndsWithZero() {
        const TTestFolders folders;
        // The file does not exist, but that plays no part here: the choice is rejected, and the
        // single answered window shows that no connection error followed.
        WriteBaseList(folders.BaseListIni(), {FileBase(folders.Root() + "/missing.sqlite")});
        const TRun run = RunQuarnel(QUARNEL_EXECUTABLE, folders.Environment(), "reject");
        QCOMPARE(run.Status, QProcess::NormalExit);
        QCOMPARE(run.ExitCode, 0);
        QCOMPARE(Answered(run), QStringList({"dialog|Vostrel - Quarnel: выбор базы данных"}));
    }

    void ConnectionFailureEndsWithZero() {
        const TTestFolders folders;
        const QString missing = folders.Root() + "/missing.sqlite";
        WriteBaseList(folders.BaseListIni(), {FileBase(missing)});
        const TRun run = RunQuarnel(QUARNEL_EXECUTABLE, folders.Environment(), "accept");
        QCOMPARE(run.ExitCode, 0);
        const QStringList answered = Answered(run);
        // The first window is the database choice and the second the error box. The count is
        // checked before at(1) is read.
        QCOMPARE(answered.size(), 2);
        QVERIFY2(answered.at(1).startsWith("box|Vostrel - Quarnel Ошибка|Не могу соединиться с базой данных."),
                 qPrintable(answered.at(1)));
        // Searches the whole of standard error, not just the answered windows.
        QVERIFY(!run.Lines.join('\n').contains("mu4kx9wa"));
    }

    void UnreadableVersionEndsWithZero() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/nosystem.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file, TVostrelShape::UsersOf(QString()));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        const TRun run = RunQuarnel(QUARNEL_EXECUTABLE, folders.Environment(), "accept");
        QCOMPARE(run.ExitCode, 0);
        const QStringList answered = Answered(run);
        QCOMPARE(answered.size(), 2);
        QVERIFY2(answered.at(1).startsWith("box|Vostrel - Quarnel Ошибка|Не могу прочитать версию базы данных."),
                 qPrintable(answered.at(1)));
    }

    // Three empty passwords: three refusals, then the end.
    void WrongPasswordsEndWithZero() {
        const TTestFolders folders;
        const QString file = folders.Root() + "/vostrel.sqlite";
        TVostrelDatabase::Make(TBackendKind::Sqlite, file,
                               TVostrelShape::UsersOf("1.126.0", {{"Админ", "пароль", true, 0, {}}}));
        WriteBaseList(folders.BaseListIni(), {FileBase(file)});
        const TRun run = RunQuarnel(QUARNEL_EXECUTABLE, folders.Environment(), "accept");
        QCOMPARE(run.ExitCode, 0);
        const QStringList answered = Answered(run);
        QCOMPARE(answered.size(), 7);
        QCOMPARE(answered.last(), QString("box|Вход в систему|Неверный пароль. Попытки входа исчерпаны."));
    }

    void MissingLibraryEndsWithAMessage() {
        QTemporaryDir dir;
        // The copy stands alone in its folder, with no libPortvane.so beside it.
        const QString copy = dir.filePath("quarnel");
        QVERIFY(QFile::copy(QUARNEL_EXECUTABLE, copy));
        QVERIFY(QFile::setPermissions(copy, QFile::permissions(copy) | QFile::ExeOwner));
        const TTestFolders folders;
        const TRun run = RunQuarnel(copy, folders.Environment(), "accept");
        QCOMPARE(run.Status, QProcess::NormalExit);
        // This failure ends with 1, unlike the cancelled choice and the refused logins above,
        // which end with 0.
        QCOMPARE(run.ExitCode, 1);
        const QStringList answered = Answered(run);
        QCOMPARE(answered.size(), 1);
        QVERIFY2(answered.at(0).startsWith("box|Vostrel - Quarnel Ошибка|Не могу загрузить библиотеку запуска "
                                           "libPortvane.so."),
                 qPrintable(answered.at(0)));
        // The message must name the path in the copy's own folder, which shows that the library
        // was looked for beside the executable.
        QVERIFY2(answered.at(0).contains(dir.path() + "/libPortvane.so"), qPrintable(answered.at(0)));
    }
};

// The windows belong to the child process, so the test itself needs no GUI application.
QTEST_GUILESS_MAIN(TestQuarnel)
#include "tst_Quarnel.moc"
