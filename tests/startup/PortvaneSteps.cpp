/*
 * Builds the steps that a TDialogPilot runs on the database choice and login dialogs. Choose and
 * LogIn first check the window's object name, so a dialog arriving out of turn fails the test
 * instead of being filled in. Pressing the button comes last, after the screenshot, because it may
 * close the window.
 */
#include "PortvaneSteps.h"

#include "TestDatabases.h"

#include <QComboBox>
#include <QTreeWidget>
#include <QtTest>

namespace portvanesteps {

namespace {

void Shot(QWidget* window, const QString& screenshot) {
    if (!screenshot.isEmpty()) window->grab().save(testdb::ScreenshotPath(screenshot));
}

}  // namespace

TDialogPilot::TStep Choose(int row, const QString& password, const QString& screenshot) {
    return [=](QWidget* window) {
        QCOMPARE(window->objectName(), QString("TBasaSelectDialog"));
        auto* grid = window->findChild<QTreeWidget*>("grdBases");
        // Rows count from 0. The bound is checked because topLevelItem returns null for a row past
        // the end.
        QVERIFY(grid != nullptr && row < grid->topLevelItemCount());
        grid->setCurrentItem(grid->topLevelItem(row));
        TypeInto(window, "txtPassword", password);
        Shot(window, screenshot);
        PressOk(window);
    };
}

TDialogPilot::TStep CancelDialog(const QString& screenshot) {
    return [=](QWidget* window) {
        Shot(window, screenshot);
        PressCancel(window);
    };
}

TDialogPilot::TStep LogIn(const QString& user, const QString& password, const QString& screenshot) {
    return [=](QWidget* window) {
        QCOMPARE(window->objectName(), QString("TPassDialog"));
        auto* users = window->findChild<QComboBox*>("cmbUser");
        QVERIFY(users != nullptr);
        // Looking the user up by text keeps the step independent of the list's order. findText
        // gives -1 for an unknown name, which setCurrentIndex would take as clearing the
        // selection.
        const int index = users->findText(user);
        QVERIFY2(index >= 0, qPrintable(user));
        users->setCurrentIndex(index);
        TypeInto(window, "txtPassword", password);
        Shot(window, screenshot);
        PressOk(window);
    };
}

}  // namespace portvanesteps
