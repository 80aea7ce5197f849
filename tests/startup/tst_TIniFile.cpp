#include "TIniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestTIniFile : public QObject {
    Q_OBJECT
private slots:
    // What is written reads back unchanged, whatever quotes and spaces it holds.
    void WrittenValuesReadBack_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "value";
        QTest::newRow("empty") << "";
        QTest::newRow("spaces around") << "  spaced  ";
        QTest::newRow("enclosed in quotes") << "\"quoted\"";
        QTest::newRow("single quotes") << "'x'";
        QTest::newRow("equals and semicolon") << "SERVER=a;PORT=1;";
        QTest::newRow("Cyrillic") << "Мастерская «Восток»";
    }
    void WrittenValuesReadBack() {
        QFETCH(QString, value);
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        TIniFile ini(path);
        ini.WriteString("Base1", "Name", value);
        ini.UpdateFile();
        QCOMPARE(TIniFile(path).ReadString("base1", "name", "default"), value);
    }

    void WriteReplacesAndEraseRemoves() {
        QTemporaryDir dir;
        const QString path = dir.filePath("list.ini");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[A]\nKey=old\n[B]\nKey=b\n");
        }
        TIniFile ini(path);
        ini.WriteString("a", "KEY", "new");
        ini.EraseSection("b");
        ini.WriteString("C", "Key", "c");
        ini.UpdateFile();
        const TIniFile back(path);
        QCOMPARE(back.Sections(), QStringList({"A", "C"}));
        QCOMPARE(back.ReadString("A", "Key", ""), QString("new"));
        QCOMPARE(back.ReadString("B", "Key", "gone"), QString("gone"));
    }

    void UnwritableFileRaisesItsMessage() {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath("missing/list.ini"));
        ini.WriteString("A", "Key", "v");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ini.UpdateFile());
    }
};

QTEST_GUILESS_MAIN(TestTIniFile)
#include "tst_TIniFile.moc"
