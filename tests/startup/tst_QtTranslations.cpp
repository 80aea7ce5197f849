// Qt's own texts in Russian, as a file dialog shows them: a real dialog
// (Qt's own, not the desktop's) over a real folder, shown offscreen.

#include "QtTranslations.h"
#include "TestDatabases.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class tst_QtTranslations : public QObject {
    Q_OBJECT
private slots:
    // Loaded before the dialog exists, so that its texts are translated as they are created.
    void initTestCase() { LoadQtTranslations(*qApp); }
    void fileDialogListsFolderKindsInRussian();
};

void tst_QtTranslations::fileDialogListsFolderKindsInRussian() {
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkdir("Отчёты"));
    // The icon provider is asked directly first, which separates a missing translation from a
    // fault in the dialog's model.
    QCOMPARE(QFileIconProvider().type(QFileInfo(root.filePath("Отчёты"))), QString("Папка"));

    QFileDialog dialog(nullptr, "Сохранить", root.path());
    // Set before show(). A native dialog would not offer the child widgets and the file model that
    // are searched for below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex folder = model->index(root.filePath("Отчёты"));
    QVERIFY(folder.isValid());
    // Column 2 is the file type, after name and size. QFileSystemModel gathers file details in the
    // background, so the value is polled until it appears.
    QTRY_COMPARE(model->data(folder.siblingAtColumn(2)).toString(), QString("Папка"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Тип"));
    // The dialog's own labels and buttons come from qtbase_ru.
    QStringList labels;
    // Collecting the label texts lets a failure print what the dialog really showed.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
    QVERIFY2(labels.contains("Перейти к:"), qPrintable(labels.join(" | ")));
    QVERIFY(dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text().contains("Отмена"));
    QVERIFY(dialog.grab().save(testdb::ScreenshotPath("QFileDialog-ru")));
}

QTEST_MAIN(tst_QtTranslations)
#include "tst_QtTranslations.moc"
