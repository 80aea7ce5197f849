// The query export window over a real SQLite result, shown offscreen; the
// files it saves are read back record by record.

#include "DGlobal.h"
#include "FExportData.h"
#include "TADOConnection.h"
#include "TADOQuery.h"
#include "TDBGrid.h"
#include "TDataSource.h"
#include "TMnemonics.h"
#include "TSmallDisk.h"
#include "TStatusBar.h"
#include "TWindowState.h"
#include "TdxDBGrid.h"
#include "TestDatabases.h"
#include "XlsTestSupport.h"
#include "procAdmin.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace xlstest;

namespace {

// Answers the modal windows that open while it lives, one step each, in
// order, and remembers what each showed. A modal window beyond the steps
// is recorded and closed, so a wrong path cannot hang the test.
class TModalScript : public QObject {
public:
    struct TSeen {
        QString ClassName;
        QString Title;
        QString Text;
        QString Details;
        QImage Icon;
    };
    using TStep = std::function<void(QWidget*)>;

    explicit TModalScript(QList<TStep> steps) : steps_(std::move(steps)), stepCount_(steps_.size()) {
        connect(&timer_, &QTimer::timeout, this, &TModalScript::Answer);
        timer_.start(10);
    }

    QList<TSeen> Seen;

private:
    void Answer() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == last_) return;
        last_ = modal;
        TSeen seen{modal->metaObject()->className(),
                   modal->windowTitle(),
                   {},
                   {},
                   modal->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32)};
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.Text = box->text();
            seen.Details = box->detailedText();
        }
        Seen.append(seen);
        if (!steps_.isEmpty()) steps_.takeFirst()(modal);
        // A failed step, or no step left: close the window so the test goes on.
        if ((QTest::currentTestFailed() || Seen.size() > stepCount_) && modal->isVisible()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    }

    QList<TStep> steps_;
    qsizetype stepCount_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// Types the name into the save dialog, in its folder, as a user does.
TModalScript::TStep ChooseFile(const QString& path) {
    return [path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name);
        name->setText(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

TModalScript::TStep Press(QMessageBox::StandardButton button) {
    return [button](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box);
        box->button(button)->click();
    };
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// xdg-open for the life of a test: a script in a folder put first on PATH
// that notes the file it is given and ends with `exitCode` and `message` on
// its error output; or, when `present` is false, no xdg-open on PATH at all.
class TXdgOpen {
public:
    TXdgOpen(const QString& folder, bool present, int exitCode = 0, const QString& message = {})
        : path_(qgetenv("PATH")), log_(folder + "/opened.txt") {
        QDir().mkpath(folder);
        QFile::remove(log_);
        const QString script = folder + "/xdg-open";
        QFile::remove(script);
        if (present) {
            QFile file(script);
            [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
            file.write(QString("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\necho '%2' >&2\nexit %3\n")
                           .arg(log_, message)
                           .arg(exitCode)
                           .toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Without xdg-open, nothing else on PATH either: the system may have one.
        qputenv("PATH", present ? (folder + ":" + path_).toLocal8Bit() : folder.toLocal8Bit());
    }
    ~TXdgOpen() { qputenv("PATH", path_); }
    TXdgOpen(const TXdgOpen&) = delete;
    TXdgOpen& operator=(const TXdgOpen&) = delete;

    QStringList Opened() const {
        QFile file(log_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QByteArray path_;
    QString log_;
};

// The texts a label showed on screen, one per change that was painted.
class TPaintedTexts : public QObject {
public:
    explicit TPaintedTexts(QLabel* label) : label_(label) { label->installEventFilter(this); }
    QStringList Texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint && label_->text().startsWith("Записано") &&
            (Texts.isEmpty() || Texts.last() != label_->text()))
            Texts.append(label_->text());
        return false;
    }

private:
    QLabel* label_;
};

// Chooses a filter of the save dialog, as a user picks it from the list.
TModalScript::TStep ChooseFilter(const QString& filter, const QString& path) {
    return [filter, path](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        QVERIFY(dialog);
        dialog->selectNameFilter(filter);
        emit dialog->filterSelected(filter);
        ChooseFile(path)(modal);
    };
}

const QString Memo300 = QString(300, QChar(u'м'));

}  // namespace

class TestFExportData : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    db::TADOConnection connection_;
    db::TADOQuery query_{&connection_};
    TDataSource* source_ = nullptr;
    TDBGrid* sourceGrid_ = nullptr;
    QWidget* console_ = nullptr;

    // Opens `sql` as the console's result.
    void OpenResult(const QString& sql) {
        query_.Close();
        query_.SetSQL(sql);
        query_.Open();
        source_->DataSetChanged();
    }

    // Shows the window over the console's current result; the caller owns it.
    std::unique_ptr<TfrmExportData> ShowWindow() {
        auto form = std::make_unique<TfrmExportData>(console_);
        form->SourceGrid = sourceGrid_;
        form->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(form.get())); }();
        return form;
    }

    // Runs the save with the modal answers given; returns what was shown.
    QList<TModalScript::TSeen> Save(TfrmExportData& form, QList<TModalScript::TStep> steps) {
        TModalScript script(std::move(steps));
        form.cmdSaveXLS->click();
        return script.Seen;
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ExePath = QCoreApplication::applicationFilePath();
        qputenv("QUARNEL_APPDATA_DIR", dir_.filePath("appdata").toUtf8());
        DataGlobal = new TDataGlobal(qApp);
        const QString file = Path("export.sqlite");
        connection_.SetConnectionString(testdb::NewSqliteFile(file));
        connection_.Open();
        connection_.Execute("create table client (kod integer primary key, name varchar(50), summa double, "
                            "born datetime, note text, cnt int)");
        connection_.Execute("insert into client values (1, 'Петров', 10.5, '2024-03-01 09:30:00', 'коротко', 3)");
        connection_.Execute("insert into client values (2, 'иванов', null, null, '" + Memo300 + "', null)");
        connection_.Execute("insert into client values (3, 'Сидоров', -2.25, '1999-12-31 00:00:00', null, 7)");
        connection_.Execute("insert into client values (4, null, 0, '2001-01-01 00:00:00', 'x', 1)");
        connection_.Execute("insert into client values (5, 'Алексеев', 100, '2010-06-15 12:00:00', 'y', 2)");
        connection_.Execute("create table huge (kod integer primary key)");
        connection_.Execute("insert into huge with recursive n(i) as (select 1 union all select i + 1 from n "
                            "where i < 100001) select i from n");
        connection_.Execute("create table big (kod integer primary key, t varchar(20))");
        connection_.Execute("insert into big with recursive n(i) as (select 1 union all select i + 1 from n "
                            "where i < 16384) select i, 'строка ' || i from n");

        console_ = new QWidget;
        console_->resize(798, 636);
        console_->move(40, 30);
        console_->show();
        source_ = new TDataSource(console_);
        source_->SetDataSet(&query_);
        sourceGrid_ = new TDBGrid(console_);
        sourceGrid_->SetDataSource(source_);
    }

    void cleanupTestCase() {
        query_.Close();
        delete console_;
    }

    void window() {
        QFile::remove(TWindowState::FilePath());  // a first showing
        OpenResult("select * from client");
        const auto form = ShowWindow();
        QCOMPARE(form->windowTitle(), QString("Экспорт данных"));
        QCOMPARE(form->size(), QSize(856, 506));
        QVERIFY(qAbs(form->geometry().center().x() - console_->geometry().center().x()) <= 1);
        QVERIFY(qAbs(form->geometry().center().y() - console_->geometry().center().y()) <= 1);
        QCOMPARE(form->Panel1->height(), 34);
        QCOMPARE(form->cmdSaveXLS->text(), QString("&Сохранить в xls..."));
        QCOMPARE(MnemonicFaults(form.get()), QStringList());
        QCOMPARE(form->cmdSaveXLS->geometry(), QRect(4, 4, 117, 25));
        QCOMPARE(form->grdList->geometry().top(), 34);
        QCOMPARE(form->grdList->geometry().bottom() + 1, form->StatusBar1->geometry().top());
        QCOMPARE(form->StatusBar1->PanelText(0), QString("Кол-во строк: 5"));
        QCOMPARE(form->StatusBar1->PanelText(1), QString("F6 - сохранить в xls"));

        TdxDBGrid* grid = form->grdList;
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(grid->horizontalHeader()->sectionsMovable());
        QCOMPARE(grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
        QVERIFY(grid->showGrid());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(grid->palette().color(group, QPalette::Highlight), QColor(198, 215, 255));
            QCOMPARE(grid->palette().color(group, QPalette::HighlightedText), QColor(Qt::black));
        }
        QStringList headers;
        for (int v = 0; v < grid->horizontalHeader()->count(); ++v)
            headers << grid->model()->headerData(grid->horizontalHeader()->logicalIndex(v), Qt::Horizontal).toString();
        QCOMPARE(headers, QStringList({"kod", "name", "summa", "born", "note", "cnt"}));
        QCOMPARE(grid->model()->rowCount(), 5);
        for (int r = 0; r < 5; ++r)  // in the result's order until a header is clicked
            QCOMPARE(grid->model()->index(r, 0).data().toInt(), r + 1);
        QVERIFY(!QApplication::overrideCursor());

        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 2));
        form->grab().save(testdb::ScreenshotPath("FExportData"));
    }

    // The panel counts every row of the result: all are loaded, with the
    // hourglass up while they come in.
    void allRowsLoaded() {
        OpenResult("select * from big where kod <= 5000");
        QList<int> cursors;
        const auto connection = connect(source_, &QAbstractItemModel::rowsInserted, this, [&] {
            cursors << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
        });
        const auto form = ShowWindow();
        disconnect(connection);
        QCOMPARE(form->StatusBar1->PanelText(0), QString("Кол-во строк: 5000"));
        QCOMPARE(form->grdList->model()->rowCount(), 5000);
        QVERIFY(!cursors.isEmpty());
        for (int cursor : cursors) QCOMPARE(cursor, int(Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        form->grdList->sortByColumn(0, Qt::DescendingOrder);  // as numbers, not as texts
        QCOMPARE(form->grdList->model()->index(0, 0).data().toString(), QString("5000"));
    }

    void emptyResult() {
        OpenResult("select * from client where kod < 0");
        const auto form = ShowWindow();
        QCOMPARE(form->StatusBar1->PanelText(0), QString("Кол-во строк: 0"));
        const QString path = Path("empty.xls");
        Save(*form, {ChooseFile(path), Press(QMessageBox::No)});
        const QList<TRecord> records = ReadRecords(path);
        int labels = 0;
        for (const TRecord& record : records) {
            if (record.Type == 0x0204) {
                QCOMPARE(U16(record.Data, 0), quint16(0));
                ++labels;
            }
            QVERIFY(record.Type != 0x027E && record.Type != 0x0203);
        }
        QCOMPARE(labels, 6);
        QCOMPARE(records.last().Type, quint16(0x000A));
    }

    // The file holds what the grid shows: rows as sorted by a header click,
    // columns where they were dragged to, each cell by its field's kind.
    void savesWhatIsShown() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        TdxDBGrid* grid = form->grdList;
        QHeaderView* header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
        header->moveSection(header->visualIndex(5), 0);  // cnt first

        const QString path = Path("shown.xls");
        const auto seen = Save(*form, {ChooseFile(path), Press(QMessageBox::No)});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].Text, "Файл \"" + path + "\" сохранен.\nОткрыть сохраненный файл?");
        const QList<TRecord> records = ReadRecords(path);

        QStringList headers;
        for (int c = 0; c < 6; ++c) headers << LabelText(CellAt(records, 0, c));
        QCOMPARE(headers, QStringList({"cnt", "kod", "name", "summa", "born", "note"}));
        QList<double> keys;
        for (int r = 1; r <= 5; ++r) keys << CellNumber(CellAt(records, r, 1));
        QCOMPARE(keys, QList<double>({5, 2, 1, 3, 4}));  // by name, ignoring case; the null last

        // Every cell as the grid shows it.
        for (int r = 0; r < 5; ++r) {
            for (int v = 0; v < 6; ++v) {
                const QModelIndex index = grid->model()->index(r, header->logicalIndex(v));
                const TRecord cell = CellAt(records, r + 1, v);
                QCOMPARE(CellXf(cell), quint16(29 + v));
                if (v <= 1 || v == 3) {
                    QVERIFY(cell.Type == 0x027E || cell.Type == 0x0203);
                    QCOMPARE(CellNumber(cell), index.data(Qt::UserRole).toDouble());  // a null is 0
                } else {
                    QCOMPARE(cell.Type, quint16(0x0204));
                    QCOMPARE(LabelText(cell), index.data().toString().left(255));
                }
            }
        }
        QCOMPARE(CellAt(records, 2, 0).Type, quint16(0x027E));  // иванов: null cnt
        QCOMPARE(CellNumber(CellAt(records, 2, 0)), 0.0);
        QCOMPARE(LabelText(CellAt(records, 2, 4)), QString());          // null date
        QCOMPARE(LabelText(CellAt(records, 2, 5)), Memo300.left(255));  // memo cut
        QCOMPARE(LabelText(CellAt(records, 5, 2)), QString());          // null name

        // Numbers right, texts left.
        const QList<quint8> alignments = {0x23, 0x23, 0x21, 0x23, 0x21, 0x21};
        for (int v = 0; v < 6; ++v) QCOMPARE(XfAlignment(records, quint16(29 + v)), alignments[v]);
    }

    void saveDialog() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        QStringList filters;
        QString suffix;
        QString folder;
        bool asksOverwrite = true;
        const QString typed = Path("typed");
        Save(*form, {[&](QWidget* modal) {
                         auto* dialog = qobject_cast<QFileDialog*>(modal);
                         QVERIFY(dialog);
                         filters = dialog->nameFilters();
                         suffix = dialog->defaultSuffix();
                         folder = dialog->directory().absolutePath();
                         asksOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
                         QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
                         QCOMPARE(modal->parentWidget(), form.get());
                         ChooseFile(typed)(modal);
                     },
                     Press(QMessageBox::No)});
        QCOMPARE(filters, QStringList({"Файлы Microsoft Excel (*.xls)", "Книга Excel (*.xlsx)", "Все файлы (*.*)"}));
        QCOMPARE(suffix, QString("xls"));
        QCOMPARE(folder, QCoreApplication::applicationDirPath());
        QVERIFY(!asksOverwrite);
        QVERIFY(QFile::exists(typed + ".xls"));
        QVERIFY(!QFile::exists(typed));
    }

    // An installed program's folder takes no user's files: the dialog starts
    // in the user's documents folder (XDG), or at home when there is none,
    // and the first export saves there.
    void saveDialogStartsWhereTheUserMayWrite_data() {
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<bool>("hasDocuments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("writable program folder") << true << true << "program";
        QTest::newRow("read-only program folder") << false << true << "documents";
        QTest::newRow("read-only, no documents folder") << false << false << "home";
    }

    void saveDialogStartsWhereTheUserMayWrite() {
        QFETCH(bool, programWritable);
        QFETCH(bool, hasDocuments);
        QFETCH(QString, expected);
        const QString home = Path("home-" + QString(QTest::currentDataTag()).replace(' ', '_').remove(','));
        const QString documents = home + "/Документы";
        QVERIFY(QDir().mkpath(home + "/.config"));
        if (hasDocuments) QVERIFY(QDir().mkpath(documents));
        WriteFile(home + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        const QString oldExePath = ExePath;
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("XDG_CONFIG_HOME", oldConfig);
            ExePath = oldExePath;
        });

        // A folder nobody may write: a read-only file system as root (whom
        // folder rights do not stop), a folder without write rights otherwise.
        QString program = home + "/program";
        QVERIFY(QDir().mkpath(program));
        std::optional<testdb::TSmallDisk> readOnly;
        if (!programWritable && geteuid() == 0) {
            readOnly.emplace(64 * 1024, testdb::TSmallDisk::ReadOnly);
            if (!readOnly->Mounted()) return;
            program = readOnly->Path();
        } else if (!programWritable) {
            QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        }
        const auto unlock = qScopeGuard(
            [&] { QFile::setPermissions(home + "/program", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
        ExePath = program + "/quarnel";

        const QString start = expected == "program" ? program : expected == "documents" ? documents : home;
        OpenResult("select * from client");
        const auto form = ShowWindow();
        QString folder;
        const auto seen = Save(*form, {[&](QWidget* modal) {
                                           auto* dialog = qobject_cast<QFileDialog*>(modal);
                                           QVERIFY(dialog);
                                           folder = dialog->directory().absolutePath();
                                           ChooseFile("out")(modal);
                                       },
                                       Press(QMessageBox::No)});
        QCOMPARE(folder, start);
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].Text, "Файл \"" + start + "/out.xls\" сохранен.\nОткрыть сохраненный файл?");
        QCOMPARE(ReadRecords(start + "/out.xls").first().Type, quint16(0x0409));
    }

    void cancelledDialog() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const QStringList before = QDir(dir_.path()).entryList(QDir::Files);
        const auto seen = Save(*form, {[](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }});
        QCOMPARE(seen.size(), 1);
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), before);
    }

    void existingFile_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void existingFile() {
        QFETCH(bool, replace);
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const QString path = Path(replace ? "replace-yes.xls" : "replace-no.xls");
        WriteFile(path, "old file");
        QList<TModalScript::TStep> steps = {ChooseFile(path), Press(replace ? QMessageBox::Yes : QMessageBox::No)};
        if (replace) steps << Press(QMessageBox::No);
        const auto seen = Save(*form, steps);
        QCOMPARE(seen.size(), replace ? 3 : 2);
        QCOMPARE(seen[1].Title, QString("Подтверждение"));
        QCOMPARE(seen[1].Text, "Файл " + path + " существует. Перезаписать?");
        if (replace)
            QCOMPARE(ReadRecords(path).first().Type, quint16(0x0409));
        else
            QCOMPARE(ReadAll(path), QByteArray("old file"));
    }

    // A file that cannot be deleted: an immutable file as root (whom folder
    // rights do not stop), a file in a read-only folder otherwise.
    void undeletableFile() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const QString folder = Path("locked");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + "/locked.xls";
        WriteFile(path, "old file");
        const bool root = geteuid() == 0;
        const bool locked = root ? QProcess::execute("chattr", {"+i", path}) == 0
                                 : QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
        if (!locked) QSKIP("no way to make a file undeletable here (chattr needs CAP_LINUX_IMMUTABLE and ext4/tmpfs)");
        const auto unlock = qScopeGuard([&] {
            if (root)
                QProcess::execute("chattr", {"-i", path});
            else
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        const auto seen = Save(*form, {ChooseFile(path), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].Title, QString("Критическая ошибка"));
        QCOMPARE(seen[2].Text, "Не удалось заменить файл \"" + path + "\".");
        QCOMPARE(ReadAll(path), QByteArray("old file"));
    }

    // The file cannot be created: the error's text, and no question to open it.
    void unwritableFile() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const QString path = Path("no-such-folder/out.xls");
        const auto seen = Save(*form, {ChooseFile(path), Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[1].ClassName, QString("QMessageBox"));
        QVERIFY(!seen[1].Text.isEmpty());
        QVERIFY(!seen[1].Text.contains("Открыть"));
        QVERIFY(!QFile::exists(path));
    }

    void openSavedFile_data() {
        QTest::addColumn<bool>("open");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void openSavedFile() {
        QFETCH(bool, open);
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const TXdgOpen shell(Path("shell"), true);
        const QString path = Path(open ? "open-yes.xls" : "open-no.xls");
        const auto seen = Save(*form, {ChooseFile(path), Press(open ? QMessageBox::Yes : QMessageBox::No)});
        QCOMPARE(seen.size(), 2);
        QCOMPARE(shell.Opened(), open ? QStringList{path} : QStringList{});
        QVERIFY(QFile::exists(path));
    }

    // When nothing opens the file, the administrator is told why in one
    // line; what xdg-open said is behind the details button.
    void openFails_data() {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reason");
        QString chatter;
        for (int line = 1; line <= 16; ++line) chatter += QString("line %1 of what the openers tried\n").arg(line);
        chatter += "xdg-open: no method available for opening";
        QTest::newRow("no xdg-open") << false << 0 << QString() << "не найдена программа xdg-open (пакет xdg-utils)";
        QTest::newRow("no program for the type")
            << true << 3 << chatter << "не найдена программа для файлов этого типа (код 3)";
        QTest::newRow("silent failure") << true << 4 << QString()
                                        << "программа для файлов этого типа не открыла файл (код 4)";
        QTest::newRow("unknown code") << true << 9 << QString("some trouble") << "xdg-open завершилась с кодом 9";
    }

    void openFails() {
        QFETCH(bool, present);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, reason);
        OpenResult("select * from client");
        const auto form = ShowWindow();
        const TXdgOpen shell(Path("shell"), present, exitCode, output);
        const QString path = Path("open-fails.xls");
        QFile::remove(path);
        const auto seen = Save(*form, {ChooseFile(path), Press(QMessageBox::Yes), Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].Title, QString("Ошибка"));
        QCOMPARE(seen[2].Text, "Не удалось открыть файл \"" + path + "\": " + reason + ".");
        QCOMPARE(seen[2].Details, output);
        QCOMPARE(shell.Opened(), present ? QStringList{path} : QStringList{});
    }

    // Columns as wide as what they show, on screen and so in the files.
    void columnsSizedToContent() {
        OpenResult("select kod, name, note from client order by kod");
        const auto form = ShowWindow();
        const QHeaderView* header = form->grdList->horizontalHeader();
        const QFontMetrics metrics = form->grdList->fontMetrics();
        const int kod = header->sectionSize(0), name = header->sectionSize(1), note = header->sectionSize(2);
        QVERIFY2(kod < name, qPrintable(QString("%1 %2").arg(kod).arg(name)));
        QVERIFY(name >= metrics.horizontalAdvance("Алексеев"));
        QCOMPARE(note, TDBGrid::MaxColumnWidth);  // the 300-character memo, held to the bound

        const QString python = "/usr/bin/python3";
        if (!RequireReader(QProcess::execute(python, {"-c", "import openpyxl"}) == 0, "python3-openpyxl")) return;
        const QString path = Path("widths.xlsx");
        QFile::remove(path);
        Save(*form, {ChooseFilter("Книга Excel (*.xlsx)", path), Press(QMessageBox::No)});
        const char* script = "import sys, openpyxl\n"
                             "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                             "print(' '.join(str(ws.column_dimensions[c].width) for c in 'ABC'))\n";
        QByteArray output;
        QVERIFY(Run(python, {"-c", script, path}, output));
        const QStringList widths = QString::fromUtf8(output).trimmed().split(' ');
        QCOMPARE(widths.size(), 3);
        QVERIFY2(widths[0].toDouble() < widths[1].toDouble() && widths[1].toDouble() < widths[2].toDouble(),
                 output.constData());
    }

    // Ctrl+C copies the chosen cells, with their titles on request.
    void copiesTheSelection() {
        OpenResult("select kod, name from client order by kod");
        const auto form = ShowWindow();
        QAbstractItemModel* model = form->grdList->model();
        form->grdList->selectionModel()->select(QItemSelection(model->index(0, 0), model->index(1, 1)),
                                                QItemSelectionModel::ClearAndSelect);
        form->grdList->setFocus();
        QTest::keyClick(form->grdList, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("kod\tname\n1\tПетров\n2\tиванов\n"));
        QTest::keyClick(form->grdList, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("1\tПетров\n2\tиванов\n"));
    }

    // The .xlsx type: chosen in the dialog, its suffix added, read back by a real reader.
    void savesXlsx() {
        OpenResult("select * from client order by kod desc");
        const auto form = ShowWindow();
        const QString typed = Path("book");
        QFile::remove(typed + ".xlsx");
        const auto seen = Save(*form, {ChooseFilter("Книга Excel (*.xlsx)", typed), Press(QMessageBox::No)});
        QCOMPARE(seen.size(), 2);
        QVERIFY2(seen[1].Text.startsWith("Файл \"" + typed + ".xlsx\" сохранен."), qPrintable(seen[1].Text));
        const QString python = "/usr/bin/python3";
        if (!RequireReader(QProcess::execute(python, {"-c", "import openpyxl"}) == 0, "python3-openpyxl")) return;
        const char* script =
            "import json, sys, openpyxl\n"
            "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
            "print(json.dumps([[c.value for c in row][:2] for row in ws.iter_rows()], ensure_ascii=False))\n";
        QByteArray output;
        QVERIFY(Run(python, {"-c", script, typed + ".xlsx"}, output));
        QCOMPARE(QString::fromUtf8(output).trimmed(),
                 QString(R"([["kod", "name"], [5, "Алексеев"], [4, null], [3, "Сидоров"], [2, "иванов"], )"
                         R"([1, "Петров"]])"));
    }

    // A server's exact numbers, as the console reads them, go as number cells
    // where a double holds them and as their digits where it does not; real
    // readers see the same in both file types.
    void exactNumbersKeepTheirDigits_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "Файлы Microsoft Excel (*.xls)"
                             << "exact.xls";
        QTest::newRow("xlsx") << "Книга Excel (*.xlsx)"
                              << "exact.xlsx";
    }
    void exactNumbersKeepTheirDigits() {
        QUARNEL_REQUIRE_MARIADB();
        QFETCH(QString, filter);
        QFETCH(QString, file);
        db::TADOConnection server;
        server.SetConnectionString(testdb::FreshDatabaseOfTest(testdb::TBackendKind::MariaDb, "texportdata", dir_));
        server.Open();
        server.Execute("create table n (kod int, d decimal(20,2), u bigint unsigned)");
        server.Execute("insert into n values (1, 123456789012345678.91, 18446744073709551615), (2, 10.00, 9), "
                       "(3, 9.50, 10), (4, -0.01, 0), (5, 9007199254740992.00, 9007199254740993)");
        db::TADOQuery query(&server);
        query.SetExactNumbers(true);
        query.SetSQL("select kod, d, u from n order by kod");
        query.Open();
        TDataSource source;
        source.SetDataSet(&query);
        TDBGrid grid(console_);
        grid.SetDataSource(&source);
        auto form = std::make_unique<TfrmExportData>(console_);
        form->SourceGrid = &grid;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        const QString path = Path(file);
        QFile::remove(path);
        const auto seen = Save(*form, {ChooseFilter(filter, path), Press(QMessageBox::No)});
        QCOMPARE(seen.size(), 2);
        form.reset();

        const QString python = "/usr/bin/python3";
        const bool xlsx = file.endsWith(".xlsx");
        if (!RequireReader(QProcess::execute(python, {"-c", xlsx ? "import openpyxl" : "import xlrd"}) == 0,
                           xlsx ? "python3-openpyxl" : "python3-xlrd"))
            return;
        const char* script =
            "import sys\n"
            "f = sys.argv[1]\n"
            "if f.endswith('.xlsx'):\n"
            "    import openpyxl\n"
            "    rows = [[c.value for c in r] for r in openpyxl.load_workbook(f).worksheets[0].iter_rows()]\n"
            "else:\n"
            "    import xlrd\n"
            "    s = xlrd.open_workbook(f).sheet_by_index(0)\n"
            "    rows = [[s.cell_value(r, c) for c in range(s.ncols)] for r in range(s.nrows)]\n"
            "for row in rows[1:]:\n"
            "    print(' '.join('n:%r' % float(v) if isinstance(v, (int, float)) else 't:%s' % v for v in row))\n";
        QByteArray output;
        QVERIFY(Run(python, {"-c", script, path}, output));
        QCOMPARE(QString::fromUtf8(output).trimmed().split('\n'),
                 QStringList({"n:1.0 t:123456789012345678.91 t:18446744073709551615", "n:2.0 n:10.0 n:9.0",
                              "n:3.0 n:9.5 n:10.0", "n:4.0 n:-0.01 n:0.0",
                              "n:5.0 n:9007199254740992.0 t:9007199254740993"}));
    }

    // A long .xlsx write shows the rows written in the status area as it goes, then the panel's own text.
    void progressOfALongWrite() {
        OpenResult("select * from huge");
        const auto form = ShowWindow();
        QLabel* panel = nullptr;
        for (QLabel* label : form->StatusBar1->findChildren<QLabel*>())
            if (label->text() == "F6 - сохранить в xls") panel = label;
        QVERIFY(panel);
        TPaintedTexts painted(panel);
        const QString path = Path("huge.xlsx");
        QFile::remove(path);
        Save(*form, {Press(QMessageBox::Ok), ChooseFile(path), Press(QMessageBox::No)});
        QVERIFY(QFile::exists(path));
        QVERIFY2(painted.Texts.size() >= 2, qPrintable(painted.Texts.join(" | ")));
        QCOMPARE(painted.Texts.first(), QString("Записано строк: 0 из 100001"));
        QCOMPARE(painted.Texts.last(), QString("Записано строк: 100001 из 100001"));
        QCOMPARE(panel->text(), QString("F6 - сохранить в xls"));
    }

    // Results Excel 4.0 cannot hold: the message says so and points to
    // .xlsx, and the dialog opens with .xlsx chosen.
    void limits_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("count");
        QTest::newRow("16384 rows") << "select * from big"
                                    << "16384";
        QString columns = "select kod";
        for (int c = 1; c < 247; ++c) columns += QString(", %1 as c%1").arg(c);
        QTest::newRow("247 columns") << columns + " from client"
                                     << "247";
    }

    void limits() {
        QFETCH(QString, sql);
        QFETCH(QString, count);
        OpenResult(sql);
        const auto form = ShowWindow();
        QString filter;
        QString suffix;
        const QString typed = Path("too-large");
        QFile::remove(typed + ".xlsx");
        const auto seen = Save(*form, {Press(QMessageBox::Ok),
                                       [&](QWidget* modal) {
                                           auto* dialog = qobject_cast<QFileDialog*>(modal);
                                           QVERIFY(dialog);
                                           filter = dialog->selectedNameFilter();
                                           suffix = dialog->defaultSuffix();
                                           ChooseFile(typed)(modal);
                                       },
                                       Press(QMessageBox::No)});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].Title, QString("Сообщение"));
        QVERIFY2(seen[0].Text.contains(count) && seen[0].Text.contains("Книга Excel (*.xlsx)"),
                 qPrintable(seen[0].Text));
        QCOMPARE(filter, QString("Книга Excel (*.xlsx)"));
        QCOMPARE(suffix, QString("xlsx"));
        QCOMPARE(ReadAll(typed + ".xlsx").left(2), QByteArray("PK"));  // a zip, as an .xlsx is
    }

    // Going back to Excel 4.0 for such a result is refused; nothing is written.
    void tooLargeForExcel4() {
        OpenResult("select * from big");
        const auto form = ShowWindow();
        const QString path = Path("too-large.xls");
        const auto seen = Save(*form, {Press(QMessageBox::Ok), ChooseFilter("Файлы Microsoft Excel (*.xls)", path),
                                       Press(QMessageBox::Ok)});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[2].Title, QString("Ошибка"));
        QVERIFY2(seen[2].Text.contains("16384"), qPrintable(seen[2].Text));
        QVERIFY(!QFile::exists(path));
    }

    // The largest result the format holds is saved whole.
    void largestResult() {
        OpenResult("select * from big where kod <= 16383");
        const auto form = ShowWindow();
        const QString path = Path("largest.xls");
        Save(*form, {ChooseFile(path), Press(QMessageBox::No)});
        const QList<TRecord> records = ReadRecords(path);
        QCOMPARE(CellNumber(CellAt(records, 16383, 0)), 16383.0);
        QCOMPARE(LabelText(CellAt(records, 16383, 1)), QString("строка 16383"));
    }

    // F6 saves and Esc closes, whichever control has the focus, with or without modifiers.
    void keys() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        form->grdList->setFocus();
        {
            TModalScript script({[](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); }});
            QTest::keyClick(form->grdList, Qt::Key_F6, Qt::ControlModifier);
            QCOMPARE(script.Seen.size(), 1);
            QCOMPARE(script.Seen[0].ClassName, QString("QFileDialog"));
        }
        QVERIFY(form->isVisible());
        QTest::keyClick(form->cmdSaveXLS, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(!form->isVisible());
    }

    void enterAndTabMoveFromCellToCell() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        TdxDBGrid* grid = form->grdList;
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(0, 4));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 5));
        QTest::keyClick(grid, Qt::Key_Enter);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
        QTest::keyClick(grid, Qt::Key_Tab);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        QVERIFY(form->isVisible());
    }

    // Sorting reorders this grid only; the console's rows stay as they came.
    void sortingLeavesTheConsoleAlone() {
        OpenResult("select * from client");
        const auto form = ShowWindow();
        form->grdList->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(form->grdList->model()->index(0, 0).data().toString(), QString("5"));
        QCOMPARE(sourceGrid_->model()->index(0, 0).data().toString(), QString("1"));
    }
};

QTEST_MAIN(TestFExportData)
#include "tst_FExportData.moc"
