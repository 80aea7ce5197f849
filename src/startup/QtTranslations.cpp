#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

void LoadQtTranslations(QCoreApplication& application) {
    static QTranslator* translator = nullptr;
    if (translator != nullptr) return;
    translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (translator->load("qtbase_ru", folder)) {
        QCoreApplication::installTranslator(translator);
    } else {
        qWarning("Qt's Russian texts (qtbase_ru.qm) are not in %s", qPrintable(folder));
    }
}
