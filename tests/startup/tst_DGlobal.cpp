/*
 * Checks the message boxes and the components of the data module. A message call blocks until its
 * box is closed, so each test sets up a TDialogPilot first; its step records the box in a TSeenBox
 * and presses a button, and the test compares the record once the call returns. MessageBoxes takes
 * its cases from MessageBoxes_data.
 */
#include "DGlobal.h"

#include "DialogPilot.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QtTest>

class TestDGlobal : public QObject {
    Q_OBJECT
private slots:
    // The expected button texts are Russian, so the translations must be in place before the first
    // box is built.
    void initTestCase() { LoadQtTranslations(*qApp); }

    void MessageBoxes_data() {
        QTest::addColumn<int>("which");       // 0 confirm, 1 error, 2 info, 3 critical, 4 ShowMessageBox
        QTest::addColumn<unsigned>("flags");  // for ShowMessageBox
        QTest::addColumn<int>("press");       // QMessageBox::StandardButton
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("icon");  // QMessageBox::Icon
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("result");
        // The result column holds Win32 answer codes: 1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No.
        QTest::newRow("confirm yes") << 0 << 0u << int(QMessageBox::Yes) << "Подтверждение"
                                     << int(QMessageBox::Question) << QStringList({"Да", "Нет"}) << 6;
        QTest::newRow("confirm no") << 0 << 0u << int(QMessageBox::No) << "Подтверждение" << int(QMessageBox::Question)
                                    << QStringList({"Да", "Нет"}) << 7;
        QTest::newRow("error") << 1 << 0u << int(QMessageBox::Ok) << "Ошибка" << int(QMessageBox::Warning)
                               << QStringList({"OK"}) << 1;
        QTest::newRow("info") << 2 << 0u << int(QMessageBox::Ok) << "Сообщение" << int(QMessageBox::Information)
                              << QStringList({"OK"}) << 1;
        QTest::newRow("critical") << 3 << 0u << int(QMessageBox::Ok) << "Критическая ошибка"
                                  << int(QMessageBox::Critical) << QStringList({"OK"}) << 1;
        QTest::newRow("OK and Cancel, Cancel") << 4 << 0x01u << int(QMessageBox::Cancel) << "Свой заголовок"
                                               << int(QMessageBox::NoIcon) << QStringList({"OK", "Отмена"}) << 2;
        // Flags are laid out as for the Win32 MessageBox: the low digit picks the buttons and the
        // next one the icon. 0x23 is 3 for Yes, No and Cancel plus 0x20 for the question icon;
        // 0x01 above has no icon part, and 0x15 below is Retry and Cancel with the critical icon.
        QTest::newRow("Yes, No and Cancel, No")
            << 4 << 0x23u << int(QMessageBox::No) << "Свой заголовок" << int(QMessageBox::Question)
            << QStringList({"Да", "Нет", "Отмена"}) << 7;
        QTest::newRow("Retry and Cancel, Retry")
            << 4 << 0x15u << int(QMessageBox::Retry) << "Свой заголовок" << int(QMessageBox::Critical)
            << QStringList({"Повторить", "Отмена"}) << 4;
    }
    void MessageBoxes() {
        QFETCH(int, which);
        QFETCH(unsigned, flags);
        QFETCH(int, press);
        QFETCH(QString, caption);
        QFETCH(int, icon);
        QFETCH(QStringList, buttons);
        QFETCH(int, result);
        TDataGlobal module;
        TSeenBox seen;
        // seen is declared before the pilot because the step writes through its address. The row's
        // tag goes into the screenshot name, so rows do not overwrite each other's pictures.
        TDialogPilot pilot(
            {AnswerBox(&seen, QMessageBox::StandardButton(press), QString("DGlobal-") + QTest::currentDataTag())});
        const QString text = "Текст сообщения";
        int answer = 0;
        switch (which) {
        case 0: answer = module.ShowConfirm(text); break;
        case 1: answer = module.ShowError(text); break;
        case 2: answer = module.ShowInfo(text); break;
        case 3: answer = module.ShowCritical(text); break;
        // Here the caption is an input as well as the expected value; the other calls supply a
        // caption of their own.
        default: answer = module.ShowMessageBox(text, caption, flags); break;
        }
        // Checked first, since without an answered box seen would hold just its defaults.
        QCOMPARE(pilot.StepsDone(), 1);
        QCOMPARE(answer, result);
        QCOMPARE(seen.Caption, caption);
        QCOMPARE(seen.Text, text);
        QCOMPARE(int(seen.Icon), icon);
        // Which buttons; their order on screen is the platform style's.
        seen.Buttons.sort();
        buttons.sort();
        QCOMPARE(seen.Buttons, buttons);
    }

    // A Windows line break is a line break; the text is shown as plain text.
    void LineBreaksAndMarkup() {
        TSeenBox seen;
        TDialogPilot pilot({AnswerBox(&seen, QMessageBox::Ok, "DGlobal-line-break")});
        ApplicationMessageBox("Первая строка.\r\n(<b>вторая</b>)", "Заголовок", mb::Ok | mb::IconWarning);
        QCOMPARE(seen.Text, QString("Первая строка.\n(<b>вторая</b>)"));
        // Under Qt::AutoText, which is also the default of TSeenBox, Qt could take the <b> tags
        // for markup and hide them.
        QCOMPARE(seen.Format, Qt::PlainText);
    }

    void DataModuleComponents() {
        const TDataGlobal module;
        QCOMPARE(module.ImageList2.Images.size(), 13);
        QCOMPARE(module.ImageList2.Width, 16);
        QCOMPARE(module.ImageList2.Height, 16);
        for (const QPixmap& image : module.ImageList2.Images) {
            QCOMPARE(image.size(), QSize(16, 16));
            // The size check alone would pass a fully transparent picture, so the centre pixel
            // must show something.
            QVERIFY(image.toImage().pixelColor(8, 8).alpha() > 0);
        }
        QCOMPARE(module.EditStyleController.BorderStyle, TdxEditStyleController::xbsFlat);
        // Constructing the module must neither open a database nor leave the login prompt switched
        // on.
        QVERIFY(!module.ADOConnection1.LoginPrompt);
        QVERIFY(!module.ADOConnection1.Connected());
        QCOMPARE(module.ADOConnection1.ConnectionString(), QString());
    }
};

QTEST_MAIN(TestDGlobal)
#include "tst_DGlobal.moc"
