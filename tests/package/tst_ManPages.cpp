// The manual pages made at build time say what --help says, line for line:
// rendered by man itself, they hold the help's text and nothing else beyond
// the page's own frame.

#include <QProcess>
#include <QtTest>

namespace {

// Non-blank lines without their indent: man indents sections its own way.
QStringList Lines(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split('\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) lines.append(trimmed);
    }
    return lines;
}

QString Output(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

class tst_ManPages : public QObject {
    Q_OBJECT
private slots:
    void pageHoldsTheHelp_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("added");  // lines the page adds in front of the help
        QTest::newRow("quarnel-transfer") << "quarnel-transfer" << QStringList();
        QTest::newRow("vostrel-db") << "vostrel-db"
                                    << QStringList{"NAME", "vostrel-db - makes, fills and compares Vostrel databases",
                                                   "DESCRIPTION"};
    }

    void pageHoldsTheHelp() {
        QFETCH(QString, program);
        QFETCH(QStringList, added);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        const QString help = Output(QUARNEL_BUILD_FOLDER "/bin/" + program, {"--help"}, environment);
        QVERIFY(!help.isEmpty());
        // Wide enough that man breaks no line of the help.
        environment.insert("MANWIDTH", "250");
        environment.insert("LANG", "C.UTF-8");
        const QString page = QUARNEL_BUILD_FOLDER "/packaging/man/" + program + ".1.gz";
        QStringList rendered = Lines(Output("man", {"-l", page}, environment));
        QVERIFY2(rendered.size() > 2, qPrintable(page));
        QVERIFY2(rendered.first().startsWith(program.toUpper() + "(1)"), qPrintable(rendered.first()));
        rendered.removeFirst();
        rendered.removeLast();  // the footer
        QCOMPARE(rendered, added + Lines(help));
    }
};

QTEST_GUILESS_MAIN(tst_ManPages)
#include "tst_ManPages.moc"
