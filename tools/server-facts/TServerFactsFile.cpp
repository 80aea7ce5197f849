#include "TServerFactsFile.h"

#include <QFile>
#include <QTextStream>

TServerFactsFile TServerFactsFile::Read(const QString& path, const QString& prefix) {
    TServerFactsFile facts;
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return facts;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        if (line.startsWith("export ")) line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf('=');
        if (line.startsWith('#') || eq < 0) continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\'')) value = value.mid(1, value.size() - 2);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        if (key == prefix + "HOST") {
            facts.Host = value;
        } else if (key == prefix + "PORT") {
            facts.Port = value.toInt();
        } else if (key == prefix + "PORTS") {
            for (const QString& port : value.split(' ', Qt::SkipEmptyParts)) facts.Ports << port.toInt();
        } else if (key == prefix + "USER") {
            facts.User = value;
        } else if (key == prefix + "PASSWORD") {
            facts.Password = value;
        }
    }
    return facts;
}
