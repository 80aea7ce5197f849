#include "procFolderPath.h"

#include "ShellFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// The three special folders, injected for one test.
class TInjectedFolders {
public:
    TInjectedFolders(const QString& appData, const QString& shared, const QString& programFiles) {
        qputenv("QUARNEL_APPDATA_DIR", appData.toUtf8());
        qputenv("QUARNEL_SHARED_DIR", shared.toUtf8());
        qputenv("QUARNEL_PROGRAMFILES_DIR", programFiles.toUtf8());
    }
    ~TInjectedFolders() {
        qunsetenv("QUARNEL_APPDATA_DIR");
        qunsetenv("QUARNEL_SHARED_DIR");
        qunsetenv("QUARNEL_PROGRAMFILES_DIR");
    }
};

QStringList FoldersUnder(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) found.append(QDir(root).relativeFilePath(it.next()));
    found.sort();
    return found;
}

}  // namespace

class TestProcFolderPath : public QObject {
    Q_OBJECT
private slots:
    void PathBesideCases_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<QString>("result");
        QTest::newRow("same folder") << "/a/b/quarnel" << true << "/a/b/Vostrel.exe";
        QTest::newRow("parent folder") << "/a/b/Vostrel.exe" << false << "/a/Vostrel.exe";
        QTest::newRow("parent of a folder in the root") << "/a/Vostrel.exe" << false << "/Vostrel.exe";
        QTest::newRow("root stays root") << "/Vostrel.exe" << false << "/Vostrel.exe";
        QTest::newRow("file in the root") << "/quarnel" << true << "/Vostrel.exe";
        QTest::newRow("no slash stays whole") << "quarnel" << true << "quarnel/Vostrel.exe";
    }
    void PathBesideCases() {
        QFETCH(QString, path);
        QFETCH(bool, sameFolder);
        QFETCH(QString, result);
        QCOMPARE(PathBeside(path, "Vostrel.exe", sameFolder), result);
    }

    // Vostrel.exe in the executable's folder or up to three folders above it.
    void FindInstallFolderLevels_data() {
        QTest::addColumn<int>("levelsUp");
        QTest::addColumn<bool>("found");
        QTest::newRow("own folder") << 0 << true;
        QTest::newRow("one up") << 1 << true;
        QTest::newRow("two up (grandparent)") << 2 << true;
        QTest::newRow("three up") << 3 << true;
        QTest::newRow("four up is not searched") << 4 << false;
    }
    void FindInstallFolderLevels() {
        QFETCH(int, levelsUp);
        QFETCH(bool, found);
        QTemporaryDir dir;
        const QString exeFolder = dir.path() + "/l4/l3/l2/l1/bin";
        QDir().mkpath(exeFolder);
        QString vostrelFolder = exeFolder;
        for (int i = 0; i < levelsUp; ++i) vostrelFolder = QFileInfo(vostrelFolder).path();
        Touch(vostrelFolder + "/Vostrel.exe");
        QCOMPARE(FindInstallFolder(exeFolder + "/quarnel", "C:/Vostrel/Vostrel.exe"),
                 found ? vostrelFolder : exeFolder);
    }

    void NearestVostrelWins() {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/a/b");
        Touch(dir.path() + "/Vostrel.exe");
        Touch(dir.path() + "/a/Vostrel.exe");
        QCOMPARE(FindInstallFolder(dir.path() + "/a/b/quarnel", "Vostrel.exe"), dir.path() + "/a");
    }

    void FolderNamedVostrelExeIsNoFile() {
        QTemporaryDir dir;
        QDir().mkpath(dir.path() + "/bin");
        QDir().mkpath(dir.path() + "/Vostrel.exe");
        QCOMPARE(FindInstallFolder(dir.path() + "/bin/quarnel", "Vostrel.exe"), dir.path() + "/bin");
    }

    void RootSearchesOnlyTheRoot() {
        QVERIFY(!QFile::exists("/Vostrel-none.exe"));
        QCOMPARE(FindInstallFolder("/quarnel", "Vostrel-none.exe"), QString("/"));
        QCOMPARE(FindInstallFolder("/bin/quarnel", "Vostrel-none.exe"), QString("/bin"));
    }

    // Without win7.ini only Logs is made, and an existing Logs is left as it was.
    void InstallLayout() {
        QTemporaryDir dir;
        const QString install = dir.path() + "/Vostrel";
        QDir().mkpath(install + "/bin");
        Touch(install + "/Vostrel.exe");
        const TInjectedFolders folders(dir.path() + "/appdata", dir.path() + "/shared", dir.path() + "/programs");

        const TFolderPath layout(QCoreApplication::instance(), install + "/bin/quarnel");
        QCOMPARE(layout.InstallPath, install);
        QCOMPARE(layout.OptionsIni, install + "/options.ini");
        QCOMPARE(layout.BaseListIni, install + "/BaseList.ini");
        QCOMPARE(layout.PosIni, install + "/pos.ini");
        QCOMPARE(layout.BasePath, install + "/Base");
        QCOMPARE(layout.ImagePath, install + "/Image");
        QCOMPARE(layout.LogsPath, install + "/Logs");
        QCOMPARE(layout.SettingsPath, install + "/Settings");
        QCOMPARE(layout.BackupPath, install + "/Backup");
        QCOMPARE(layout.ReportPath, install + "/Report");
        QCOMPARE(layout.ReportWhsDocPath, install + "/Report/WhsDoc");
        QCOMPARE(layout.ProductFolderName, QString("Vostrel"));
        QCOMPARE(layout.SharedPath, dir.path() + "/shared/Vostrel");
        QCOMPARE(layout.UserPath, QString());
        QCOMPARE(layout.VirtualStorePath, QString());
        QCOMPARE(layout.ProgramFilesPath, QString());
        QCOMPARE(layout.OwnerApplication, QCoreApplication::instance());
        QCOMPARE(FoldersUnder(install), QStringList({"Logs", "bin"}));
        QVERIFY(!QFileInfo::exists(layout.SharedPath));

        Touch(install + "/Logs/old.log");
        const TFolderPath again(QCoreApplication::instance(), install + "/bin/quarnel");
        QVERIFY(QFile::exists(install + "/Logs/old.log"));
    }

    // With win7.ini every folder of the layout exists after the first start.
    void SharedLayout() {
        QTemporaryDir dir;
        const QString appData = dir.path() + "/home/AppData/Roaming";
        const QString shared = dir.path() + "/Public/Documents";
        const QString programs = dir.path() + "/Program Files";
        const TInjectedFolders folders(appData, shared, programs);
        Touch(shared + "/Vostrel/win7.ini");
        QDir().mkpath(dir.path() + "/bin");

        const TFolderPath layout(QCoreApplication::instance(), dir.path() + "/bin/quarnel");
        const QString sharedPath = shared + "/Vostrel";
        const QString userPath = appData + "/Vostrel";
        QCOMPARE(layout.InstallPath, dir.path() + "/bin");
        QCOMPARE(layout.SharedPath, sharedPath);
        QCOMPARE(layout.UserPath, userPath);
        QCOMPARE(layout.OptionsIni, userPath + "/options.ini");
        QCOMPARE(layout.BaseListIni, userPath + "/BaseList.ini");
        QCOMPARE(layout.PosIni, userPath + "/pos.ini");
        QCOMPARE(layout.BasePath, sharedPath + "/Base");
        QCOMPARE(layout.ImagePath, sharedPath + "/Image");
        QCOMPARE(layout.LogsPath, sharedPath + "/Logs");
        QCOMPARE(layout.SettingsPath, sharedPath + "/Settings");
        QCOMPARE(layout.BackupPath, sharedPath + "/Backup");
        QCOMPARE(layout.ReportPath, sharedPath + "/Report");
        QCOMPARE(layout.ReportWhsDocPath, sharedPath + "/Report/WhsDoc");
        QCOMPARE(layout.VirtualStorePath, dir.path() + "/home/AppData/Local/VirtualStore");
        QCOMPARE(layout.ProgramFilesPath, programs);
        QCOMPARE(FoldersUnder(sharedPath),
                 QStringList({"Backup", "Base", "Image", "Logs", "Report", "Report/WhsDoc", "Settings"}));
        QVERIFY(QFileInfo(userPath).isDir());
        QVERIFY(!QFileInfo::exists(dir.path() + "/home/AppData/Local/VirtualStore"));
        QCOMPARE(FoldersUnder(dir.path() + "/bin"), QStringList());
    }

    void VirtualStoreReplacesTheFirstRoaming_data() {
        QTest::addColumn<QString>("appData");  // below the temporary folder
        QTest::addColumn<QString>("virtualStore");
        QTest::newRow("no Roaming") << "/u/config"
                                    << "/u/config/VirtualStore";
        QTest::newRow("Roaming") << "/u/AppData/Roaming"
                                 << "/u/AppData/Local/VirtualStore";
        QTest::newRow("capital letters") << "/u/AppData/ROAMING"
                                         << "/u/AppData/Local/VirtualStore";
        QTest::newRow("first only") << "/Roaming/x/roaming"
                                    << "/Local/x/roaming/VirtualStore";
        QTest::newRow("part of a name") << "/u/RoamingData"
                                        << "/u/LocalData/VirtualStore";
    }
    void VirtualStoreReplacesTheFirstRoaming() {
        QFETCH(QString, appData);
        QFETCH(QString, virtualStore);
        QTemporaryDir dir;
        // The temporary folder's own name holds no "/Roaming".
        QVERIFY(!dir.path().contains("/roaming", Qt::CaseInsensitive));
        const TInjectedFolders folders(dir.path() + appData, dir.path() + "/shared", dir.path() + "/programs");
        Touch(dir.path() + "/shared/Vostrel/win7.ini");
        const TFolderPath layout(QCoreApplication::instance(), dir.path() + "/quarnel");
        QCOMPARE(layout.VirtualStorePath, dir.path() + virtualStore);
    }

    // A special folder that cannot be made gives empty text, so the paths built on it start at "/".
    void UnavailableSpecialFolder() {
        QTemporaryDir dir;
        Touch(dir.path() + "/file");
        const TInjectedFolders folders(dir.path() + "/file/appdata", dir.path() + "/file/shared", dir.path());
        QCOMPARE(GetSpecialFolder(CSIDL_COMMON_DOCUMENTS), QString());
        QCOMPARE(GetSpecialFolder(0x7777), QString());
        const TFolderPath layout(QCoreApplication::instance(), dir.path() + "/quarnel");
        QCOMPARE(layout.SharedPath, QString("/Vostrel"));
    }

    void SpecialFolderIsCreatedWhenMissing() {
        QTemporaryDir dir;
        const TInjectedFolders folders(dir.path() + "/new/appdata/", dir.path(), dir.path());
        QCOMPARE(GetSpecialFolder(CSIDL_APPDATA), dir.path() + "/new/appdata");
        QVERIFY(QFileInfo(dir.path() + "/new/appdata").isDir());
    }

    void EnsureFolderMakesOneLevel() {
        QTemporaryDir dir;
        EnsureFolder(dir.path() + "/one");
        QVERIFY(QFileInfo(dir.path() + "/one").isDir());
        EnsureFolder(dir.path() + "/missing/two");
        QVERIFY(!QFileInfo::exists(dir.path() + "/missing"));
    }
};

QTEST_GUILESS_MAIN(TestProcFolderPath)
#include "tst_procFolderPath.moc"
