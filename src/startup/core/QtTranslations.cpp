#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Qt 6 moved the file kinds a file dialog lists ("Folder", "Drive", …) into
// the context QAbstractFileIconProvider; qtbase_ru.qm of Qt 6.4 still has
// them only under QFileIconProvider, so the dialog's Type column showed
// English. These few fill the gap, whatever platform note they carry.
class TFileKindTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char*, int) const override {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || sourceText == nullptr) return {};
        static const struct {
            const char* English;
            const char* Russian;
        } texts[] = {{"Folder", "Папка"},
                     {"File Folder", "Папка с файлами"},
                     {"Drive", "Диск"},
                     {"Shortcut", "Ярлык"},
                     {"Alias", "Псевдоним"}};
        for (const auto& text : texts)
            if (qstrcmp(sourceText, text.English) == 0) return QString::fromUtf8(text.Russian);
        return {};
    }
};

}  // namespace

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
    // Asked before qtbase_ru, it answers these few texts alone.
    QCoreApplication::installTranslator(new TFileKindTexts(&application));
}
